#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** A hyperlink whose address is opened through the kit's Launcher (xdg-open with the
    address as its one argument, refused unless it is a safe web address) instead of
    JUCE's launcher, which hands the text to a shell. With an empty address a click does
    only what onClick says. Thread: message thread only. */
class LinkButton : public juce::HyperlinkButton
{
public:
    LinkButton (const juce::String& label, const juce::String& address);

    /** The address exactly as given (juce::URL would rebuild it from its parts). */
    void setAddress (const juce::String& newAddress);
    const juce::String& getAddress() const noexcept   { return address; }

private:
    juce::String address;

    void clicked() override;
};

} // namespace ostrel
