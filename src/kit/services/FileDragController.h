#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** Drags one MIDI file out of the plug-in into the host or a file manager.

    The owning component calls beginGesture on every mouse press and start on a drag; the
    controller writes the file only when a drag may really start, checks that it is
    readable and starts one native drag of it. At most one start is tried per gesture,
    and only one native drag runs in the whole process: a drag of any instance makes the
    others' starts return ignored until it ends. A drag whose end is never reported (a
    drop target that never answers) is taken as ended 30 s after it started, so one
    broken target cannot block every later drag.

    The file goes out as its percent-encoded file:// address: JUCE's X11 drag writes
    "file://" + the raw path otherwise, and export paths hold blanks.

    With the environment variable OSTREL_MIDI_DRAG_TRACE set to exactly "1", each step is
    written to the standard error stream as "[Ostrel MIDI drag] <gesture>: <step>".

    Thread: message thread only, like the native drag's end report.
*/
class FileDragController
{
public:
    enum class Result { ignored, started, fileUnavailable, startFailed };

    /** (addresses or paths, can move, source component, called once when the drag ended)
        -> whether the drag started. */
    using PerformDrag = std::function<bool (const juce::StringArray&, bool, juce::Component*, std::function<void()>)>;

    /** A millisecond counter that may wrap (juce::Time::getMillisecondCounter by default). */
    using Clock = std::function<juce::uint32()>;

    /** An empty performDrag uses juce::DragAndDropContainer::performExternalDragDropOfFiles,
        and then a drag taken as ended after staleDragMs also has its X11 drag selection
        taken away, so that JUCE's window lets a later drag start. */
    explicit FileDragController (PerformDrag performDrag = {}, Clock clock = {});
    ~FileDragController();

    /** Arms the controller for one start: call on every mouse press that may become a drag. */
    void beginGesture();

    /** Starts the drag of the file that makeFile writes (called only when a drag may
        start). onEnded (may be empty) is called when the drag ended, unless a new gesture
        began meanwhile or source or this controller is gone. */
    Result start (juce::Component& source, std::function<juce::File()> makeFile,
                  const juce::String& traceLabel, std::function<void()> onEnded);

    /** How long a drag may go without reporting its end before a new one may start. */
    static constexpr juce::uint32 staleDragMs = 30000;

    struct State;
    struct Operation;

private:
    std::shared_ptr<State> state;
    PerformDrag performDrag;
    Clock clock;
    std::function<void()> releaseStaleDrag;

    JUCE_DECLARE_NON_COPYABLE (FileDragController)
};

/** The status-line text: "<kind> MIDI drag started", "Could not create a readable <kind>
    MIDI file.", "Could not start <kind> MIDI drag. Try again or use Save to Disk.", or the
    empty text for ignored. */
juce::String describeDragResult (FileDragController::Result result, const juce::String& kind);

} // namespace ostrel
