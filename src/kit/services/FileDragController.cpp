#include "kit/services/FileDragController.h"

#include "kit/platform/FileUri.h"
#include "kit/platform/X11SelectionOwner.h"

#include <cstdio>

// Source revisions, fixed when the plug-in is configured (cmake/BuildRevisions.cmake).
#ifndef OSTREL_PLUGIN_REVISION
 #define OSTREL_PLUGIN_REVISION "unknown"
#endif
#ifndef OSTREL_KIT_REVISION
 #define OSTREL_KIT_REVISION "unknown"
#endif
#ifndef OSTREL_JUCE_REVISION
 #define OSTREL_JUCE_REVISION "unknown"
#endif

namespace ostrel
{

struct FileDragController::State
{
    bool dragStarted = true;        // nothing starts before the first gesture
    juce::int64 gestureCount = 0;
};

struct FileDragController::Operation
{
    bool running = true;
    juce::uint32 startedAtMs = 0;
};

namespace
{
// The drag most recently started by any controller of any instance in this process.
// Message thread only; never keeps an operation alive by itself.
std::weak_ptr<FileDragController::Operation> currentDragOperation;

void trace (const juce::String& traceName, const juce::String& message)
{
    if (juce::SystemStats::getEnvironmentVariable ("OSTREL_MIDI_DRAG_TRACE", {}) != "1")
        return;

    std::fprintf (stderr, "[Ostrel MIDI drag] %s: %s\n", traceName.toRawUTF8(), message.toRawUTF8());
    std::fflush (stderr);
}

bool isReadable (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() < 1)
        return false;

    juce::FileInputStream stream (file);
    return stream.openedOk();
}

} // namespace

FileDragController::FileDragController (PerformDrag performDragToUse, Clock clockToUse)
    : state (std::make_shared<State>()),
      performDrag (std::move (performDragToUse)),
      clock (std::move (clockToUse))
{
    if (performDrag == nullptr)
    {
        performDrag = [] (const juce::StringArray& files, bool canMove, juce::Component* source, std::function<void()> onEnd)
        {
            return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMove, source, std::move (onEnd));
        };

        // JUCE's window keeps refusing drags while it waits for a target's answer; losing
        // the drag selection makes it give up.
        releaseStaleDrag = [] { X11SelectionOwner::takeDragSelection(); };
    }

    if (clock == nullptr)
        clock = [] { return juce::Time::getMillisecondCounter(); };
}

FileDragController::~FileDragController() = default;

void FileDragController::beginGesture()
{
    state->dragStarted = false;
    ++state->gestureCount;
}

FileDragController::Result FileDragController::start (juce::Component& source, std::function<juce::File()> makeFile,
                                                      const juce::String& traceLabel, std::function<void()> onEnded)
{
    if (state->dragStarted)
        return Result::ignored;

    state->dragStarted = true;
    const auto traceName = traceLabel + " gesture=" + juce::String (state->gestureCount);
    const auto now = clock();

    if (auto running = currentDragOperation.lock(); running != nullptr && running->running)
    {
        // Compared by difference: the counter wraps.
        if (now - running->startedAtMs < staleDragMs)
        {
            trace (traceName, "ignored: another native drag is active");
            return Result::ignored;
        }

        running->running = false;
        trace (traceName, "previous native drag never reported its end; taken as ended");

        if (releaseStaleDrag != nullptr)
            releaseStaleDrag();
    }

    const auto file = makeFile != nullptr ? makeFile() : juce::File();

    trace (traceName, juce::String ("build=plugin:") + OSTREL_PLUGIN_REVISION + ",kit:" + OSTREL_KIT_REVISION
                        + ",juce:" + OSTREL_JUCE_REVISION + " " + juce::SystemStats::getJUCEVersion()
                        + " peer=" + (source.getPeer() != nullptr ? "present" : "missing")
                        + " file=" + file.getFullPathName()
                        + " bytes=" + juce::String (file.existsAsFile() ? file.getSize() : (juce::int64) 0));

    if (! isReadable (file))
    {
        trace (traceName, "invalid or unreadable file");
        return Result::fileUnavailable;
    }

    const auto address = fileUriFor (file);
    trace (traceName, "argument=" + address);

    auto operation = std::make_shared<Operation>();
    operation->startedAtMs = now;
    currentDragOperation = operation;

    auto onDragEnded = [operation, weakState = std::weak_ptr<State> (state), gesture = state->gestureCount,
                        weakSource = juce::Component::SafePointer<juce::Component> (&source),
                        traceName, onEnded = std::move (onEnded)]
    {
        if (! operation->running)
            return;

        operation->running = false;
        trace (traceName, "native operation ended (import outcome unknown)");

        if (auto owner = weakState.lock(); owner != nullptr && owner->gestureCount == gesture
                                           && weakSource != nullptr && onEnded != nullptr)
            onEnded();
    };

    // Copied, never moved: the host must not take the file away from under us.
    const bool started = performDrag (juce::StringArray (address), false, &source, std::move (onDragEnded));
    trace (traceName, started ? "native start=true" : "native start=false");

    if (! started)
    {
        operation->running = false;
        return Result::startFailed;
    }

    return Result::started;
}

juce::String describeDragResult (FileDragController::Result result, const juce::String& kind)
{
    switch (result)
    {
        case FileDragController::Result::started:         return kind + " MIDI drag started";
        case FileDragController::Result::fileUnavailable: return "Could not create a readable " + kind + " MIDI file.";
        case FileDragController::Result::startFailed:     return "Could not start " + kind + " MIDI drag. Try again or use Save to Disk.";
        case FileDragController::Result::ignored:         break;
    }

    return {};
}

} // namespace ostrel
