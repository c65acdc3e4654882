#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

/** A window whose screen is an image in memory, for tests of what a display shows.

    Its peer records every area the component tree asks to repaint. flush() paints just
    the areas asked for since the last flush into the kept picture, as a display's repaint
    does, so a change that was never repainted leaves stale pixels there; freshPicture()
    paints the whole window anew for comparison. (Each area is painted with a small margin
    and then taken alone: the software renderer's coverage at a clip's right edge would
    otherwise differ by one level from a whole-window paint, stale or not.) Nothing paints on its own: only flush()
    paints, and the vertical blank comes only from vblank().

    The content fills the window. Thread: message only.
*/
class ScreenRecorder : public juce::Component
{
public:
    explicit ScreenRecorder (juce::Component& content);
    ~ScreenRecorder() override;

    juce::ComponentPeer& peer() const;

    /** Paints the areas asked for since the last flush into the picture. */
    void flush();
    /** What the screen shows: the picture as the flushed repaints left it. */
    const juce::Image& picture() const noexcept        { return shown; }
    /** The whole window painted afresh now. */
    juce::Image freshPicture();

    /** The areas asked to repaint since forgetRepaints, flushed or not. */
    const juce::RectangleList<int>& repaintsAsked() const noexcept   { return asked; }
    void forgetRepaints()                                            { asked.clear(); }

    /** The display's vertical blank: calls the window's vertical-blank listeners. */
    void vblank();

    void resized() override;

private:
    class Peer;
    friend class Peer;

    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindow) override;
    void paintInto (juce::Image& image, const juce::RectangleList<int>& region);

    static constexpr int margin = 2;

    juce::Component& content;
    juce::Image shown, scratch;
    juce::RectangleList<int> pending, asked;
};

/** Where two pictures differ: the bounds of the differing pixels (empty when none; the
    larger picture's bounds when the sizes differ). */
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b);
