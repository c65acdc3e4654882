/*
 * Keeps a link's address as plain text beside the juce::URL handed to the base class, so that a
 * click opens the stored text and not the parsed URL.
 */
#include "kit/ui/LinkButton.h"

#include "kit/platform/Launcher.h"

namespace ostrel
{

LinkButton::LinkButton (const juce::String& label, const juce::String& addressToOpen)
    : juce::HyperlinkButton (label, juce::URL())
{
    setAddress (addressToOpen);
}

void LinkButton::setAddress (const juce::String& newAddress)
{
    address = newAddress;
    setURL (newAddress.isNotEmpty() ? juce::URL (newAddress) : juce::URL());
    setTooltip (newAddress);
}

void LinkButton::clicked()
{
    if (address.isNotEmpty())
        Launcher::openUrlInBrowser (address);
}

} // namespace ostrel
