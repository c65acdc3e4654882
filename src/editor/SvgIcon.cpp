#include "editor/SvgIcon.h"

std::unique_ptr<juce::Drawable> makeIconFromSvg (const char* svgTemplate, juce::Colour fill)
{
    const auto svg = juce::String (svgTemplate).replace ("{fill}", "#" + fill.toDisplayString (false).toUpperCase());

    if (const auto xml = juce::XmlDocument::parse (svg))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}
