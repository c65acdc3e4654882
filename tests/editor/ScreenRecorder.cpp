/*
 * Shows a component tree in a window that exists only as an image, so that what repaints left on
 * the screen can be compared with a full paint. The peer's repaint() puts each clipped area into
 * the recorder's region lists; flush() empties one of them, paints those areas through the peer's
 * handlePaint and copies them into the kept picture. freshPicture() takes the same paint path into
 * a new image, and differenceBounds() says where two pictures disagree.
 */
#include "ScreenRecorder.h"

#include <cstring>

/** The in-memory display window: no native window, no timer, no input of its own. */
class ScreenRecorder::Peer : public juce::ComponentPeer
{
public:
    Peer (ScreenRecorder& owner, int flags) : juce::ComponentPeer (owner, flags), recorder (owner) {}

    void callVBlankListeners()   { vBlankListeners.call ([] (auto& l) { l.onVBlank(); }); }

    void* getNativeHandle() const override                            { return nullptr; }
    void setVisible (bool) override                                   {}
    void setTitle (const juce::String&) override                      {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override   { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override                   { return bounds; }

    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;
    // With the window at (10, 20), local (3, 4) becomes (13, 24); globalToLocal takes the same
    // offset off again.
    juce::Point<float> localToGlobal (juce::Point<float> p) override  { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override  { return p - bounds.getPosition().toFloat(); }

    void setMinimised (bool) override                                 {}
    bool isMinimised() const override                                 { return false; }
    void setFullScreen (bool) override                                {}
    bool isFullScreen() const override                                { return false; }
    void setIcon (const juce::Image&) override                        {}
    bool contains (juce::Point<int> p, bool) const override           { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override         { return OptionalBorderSize { juce::BorderSize<int>() }; }
    juce::BorderSize<int> getFrameSize() const override               { return {}; }
    bool setAlwaysOnTop (bool) override                               { return false; }
    void toFront (bool takeFocus) override                            { if (takeFocus) grabFocus(); }
    void toBehind (juce::ComponentPeer*) override                     {}
    bool isFocused() const override                                   { return focused; }
    void setAlpha (float) override                                    {}
    juce::StringArray getAvailableRenderingEngines() override         { return { "Software Renderer" }; }

    void grabFocus() override
    {
        if (! focused)
        {
            // Set before the callback, so a focus request made during it does not come back in
            // here.
            focused = true;
            handleFocusGain();
        }
    }

    void repaint (const juce::Rectangle<int>& area) override
    {
        // flush() copies rows straight from these areas, so they must lie inside the image: in a
        // 100 x 50 window, (90, 40, 20, 20) is kept as (90, 40, 10, 10).
        const auto inside = area.getIntersection (bounds.withZeroOrigin());
        if (inside.isEmpty())
            return;

        recorder.pending.add (inside);
        recorder.asked.add (inside);
    }

    void performAnyPendingRepaintsNow() override   { recorder.flush(); }

private:
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    ScreenRecorder& recorder;
    juce::Rectangle<int> bounds;
    bool focused = false;
};

//==============================================================================
ScreenRecorder::ScreenRecorder (juce::Component& c)
    : content (c)
{
    // The order matters: sizing calls resized(), which makes the image and queues the whole
    // window, and flush() needs the peer that addToDesktop() creates. The content must have its
    // size before, as the window takes it over.
    setBounds (c.getLocalBounds().withPosition (0, 0));
    addAndMakeVisible (content);
    addToDesktop (0);
    setVisible (true);
    // what the screen shows from the start: everything, painted once
    flush();
    forgetRepaints();
}

ScreenRecorder::~ScreenRecorder()
{
    // The peer refers to the recorder's members, so it goes while they still exist; the content
    // belongs to the caller and is only detached.
    removeFromDesktop();
    removeChildComponent (&content);
}

juce::ComponentPeer* ScreenRecorder::createNewPeer (int styleFlags, void*)
{
    return new Peer (*this, styleFlags);
}

juce::ComponentPeer& ScreenRecorder::peer() const
{
    auto* p = getPeer();
    jassert (p != nullptr);
    return *p;
}

void ScreenRecorder::resized()
{
    content.setBounds (getLocalBounds());

    if (shown.getWidth() != getWidth() || shown.getHeight() != getHeight())
    {
        // JUCE images need at least one pixel each way. The new image is blank, so the whole
        // window is queued for the next flush.
        shown = juce::Image (juce::Image::ARGB, std::max (getWidth(), 1), std::max (getHeight(), 1), true);
        pending.add (getLocalBounds());
    }
}

void ScreenRecorder::paintInto (juce::Image& image, const juce::RectangleList<int>& region)
{
    // Painting blends over what is there, so old pixels would show through translucent content.
    for (const auto& r : region)
        image.clear (r);

    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
    peer().handlePaint (context);
}

void ScreenRecorder::flush()
{
    if (pending.isEmpty())
        return;

    // Taken and cleared before painting, so a repaint() called from paint code waits for the next
    // flush and is not lost.
    const auto region = pending;
    pending.clear();

    // JUCE's path rasteriser clamps an edge beyond the clip's right side to just inside it
    // (EdgeTable: x = rightLimit - 1), so a shape that goes on past a repaint's right edge
    // leaves that column one level short of full: a repaint of unchanged content shifts it.
    // The areas are painted with a margin and only the areas themselves are taken, so the
    // picture keeps stale pixels where nothing was asked but not that artefact.
    juce::RectangleList<int> widened;
    // With a margin of 2, (10, 10, 20, 5) is painted as (8, 8, 24, 9); at the corner, (0, 0, 4, 4)
    // becomes (0, 0, 6, 6).
    for (const auto& r : region)
        widened.add (r.expanded (margin).getIntersection (shown.getBounds()));

    if (scratch.getBounds() != shown.getBounds())
        scratch = juce::Image (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
    paintInto (scratch, widened);

    // Both images are ARGB and equally large, so a row can be copied as plain bytes.
    const juce::Image::BitmapData from (scratch, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (shown, juce::Image::BitmapData::writeOnly);
    for (const auto& r : region)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX(), y), (size_t) (r.getWidth() * from.pixelStride));
}

juce::Image ScreenRecorder::freshPicture()
{
    juce::Image image (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
    paintInto (image, juce::RectangleList<int> (image.getBounds()));
    return image;
}

void ScreenRecorder::vblank()
{
    if (auto* p = dynamic_cast<Peer*> (getPeer()))
        p->callVBlankListeners();
}

//==============================================================================
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getBounds().getUnion (b.getBounds());

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> differing;

    // Differing pixels at (3, 4) and (10, 6) give (3, 4, 8, 3).
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                differing = differing.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                : differing.getUnion ({ x, y, 1, 1 });

    return differing;
}
