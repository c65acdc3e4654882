#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** Saves a MIDI file already rendered into memory to a place the user picks: a save
    dialog, a question before an existing file is replaced, an atomic write, and one
    result for the caller.

    The dialogs are reached only through the Backend, so tests drive every step without
    opening a window. The product passes an empty Backend and gets the default one: the
    system's save dialog (juce::FileChooser::launchAsync; modal loops stay off) and a
    confirmation window. JUCE's own save dialog, shown where the system has none, closes
    with Escape wherever its keyboard focus is.

    Late dialog answers (after a cancel, a new save or a later step) are recognised by
    counters and dropped; nothing reaches a caller whose parent component is gone.

    Thread: message thread only.
*/
class MidiFileSaveController
{
public:
    struct Result
    {
        enum Status { saved = 0, cancelled = 1, failed = 2 };

        int status = cancelled;
        juce::String path;       // the destination's full path when known
        juce::String message;    // the reason of a failure
    };

    /** Passed through to Backend::chooseDestinationStyled only; the default dialog reads
        none of it. An empty title becomes the kind. */
    struct DialogStyle
    {
        juce::String title;
        std::array<juce::Colour, 11> colours {};
    };

    using SelectionCallback = std::function<void (const juce::File&)>;   // empty File: cancelled

    struct Backend
    {
        std::function<void (juce::Component&, const juce::File& initial, const juce::String& title, SelectionCallback)> chooseDestination;
        std::function<void (juce::Component&, const juce::File& existing, std::function<void (bool replace)>)> confirmReplace;
        std::function<void()> dismissDialogs;
        std::function<void (juce::Component&, const juce::File& initial, const DialogStyle&, SelectionCallback)> chooseDestinationStyled;
        std::function<void (const Result&, SelectionCallback)> handleFailure;
        std::function<juce::File()> defaultFolder;
        std::function<void (const juce::File&)> fileWritten;

        /** Usable only with a way to choose, to confirm and to dismiss. */
        bool isComplete() const;
    };

    /** An incomplete backend (the product's empty one) is replaced by defaultBackend(). */
    explicit MidiFileSaveController (Backend backend = {});
    ~MidiFileSaveController();

    /** Starts a save, abandoning one under way (its completion is dropped). onComplete is
        called at most once, on the message thread: later, or at once for empty bytes. kind
        names what is saved in titles and messages ("Pattern"). */
    void save (juce::Component& parent, juce::MemoryBlock bytes, const juce::String& suggestedName,
               const juce::String& kind, DialogStyle style, std::function<void (Result)> onComplete);

    /** Abandons the save under way without calling its completion. */
    void cancel();

    /** The system's save dialog and a themed "Replace MIDI file?" window. */
    static Backend defaultBackend();

    class State;

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MidiFileSaveController)
};

/** The status-line text: empty when cancelled; "<kind> MIDI saved to <path>"; "Could not
    save <kind> MIDI[ to <path>]. <message>". */
juce::String describeMidiSaveResult (const MidiFileSaveController::Result& result, const juce::String& kind);

} // namespace ostrel
