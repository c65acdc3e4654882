#include "editor/PatternDragGhost.h"

#include <algorithm>

#include "editor/EmbeddedFonts.h"
#include "kit/theme/Contrast.h"
#include "kit/theme/Theme.h"

PatternDragGhost::PatternDragGhost()
{
    setInterceptsMouseClicks (false, false);
}

juce::String PatternDragGhost::labelFor (const Kadro::PatternData& p)
{
    const auto name = p.name.trim();
    return name.isNotEmpty() ? name : juce::String ("Pattern");
}

void PatternDragGhost::paint (juce::Graphics& g)
{
    const auto& theme = ostrel::theme::current();
    const juce::Rectangle<float> inner (0.5f, 0.5f, std::max ((float) getWidth() - 1.0f, 0.0f), std::max ((float) getHeight() - 1.0f, 0.0f));

    g.setColour (theme.mantle.withAlpha (0.92f));
    g.fillRoundedRectangle (inner, 4.0f);

    const auto c = ostrel::theme::readableTextColour (theme.accent);
    g.setColour (c.withAlpha (0.62f));
    g.drawRoundedRectangle (inner, 4.0f, 1.0f);

    g.setColour (c.withAlpha (0.95f));
    g.fillRoundedRectangle (inner.getCentreX() - 12.0f, inner.getBottom() - 4.0f, 24.0f, 2.0f, 1.0f);

    g.setColour (c);
    g.setFont (EmbeddedFonts::font (inner.getWidth() < 64.0f ? 10.5f : 13.0f, true));
    g.drawFittedText (labelFor (pattern), inner.reduced (5.0f, 3.0f).toNearestInt(), juce::Justification::centred, 1, 0.45f);
}
