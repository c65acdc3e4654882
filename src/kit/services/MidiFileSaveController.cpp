#include "kit/services/MidiFileSaveController.h"

#include "kit/platform/AtomicFile.h"
#include "kit/platform/SafeFileName.h"
#include "kit/theme/PaletteColours.h"
#include "kit/theme/RoundedShapes.h"

namespace ostrel
{

bool MidiFileSaveController::Backend::isComplete() const
{
    return (chooseDestination != nullptr || chooseDestinationStyled != nullptr)
        && confirmReplace != nullptr && dismissDialogs != nullptr;
}

//==============================================================================
class MidiFileSaveController::State : public juce::ComponentListener,
                                      public std::enable_shared_from_this<State>
{
public:
    explicit State (Backend backendToUse) : backend (std::move (backendToUse)) {}

    ~State() override
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);
    }

    void start (juce::Component& parentComponent, juce::MemoryBlock newBytes, const juce::String& suggestedName,
                const juce::String& kind, DialogStyle style, std::function<void (Result)> completion)
    {
        const auto self = shared_from_this();
        cancel();

        parent = &parentComponent;
        parentComponent.addComponentListener (this);
        active = true;
        bytes = std::move (newBytes);
        onComplete = std::move (completion);

        if (bytes.getSize() == 0)
        {
            complete ({ Result::failed, {}, "The prepared MIDI file is empty." });
            return;
        }

        auto folder = backend.defaultFolder != nullptr ? backend.defaultFolder()
                                                       : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

        if (! folder.isDirectory())
            folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        // The name stays inside the folder whatever it holds ("..", a leading "~"), and its
        // extension becomes ".mid" within a file name's bytes. A name its maker already
        // fitted is kept whole: cutting its end would cut what tells it apart (a row's name).
        const auto stem = suggestedName.endsWith (".mid") && isLegalFileName (suggestedName)
                              ? suggestedName.dropLastCharacters (4)
                              : legalFileNameStem (suggestedName.upToLastOccurrenceOf (".", false, false), ".mid");
        const auto initial = (childFileFor (folder, stem).has_value() ? childFileFor (folder, stem + ".mid") : std::nullopt)
                                 .value_or (folder.getChildFile ("Export.mid"));

        if (style.title.isEmpty())
            style.title = kind;

        auto callback = selectionCallback();

        if (backend.chooseDestinationStyled != nullptr)
            backend.chooseDestinationStyled (parentComponent, initial, style, std::move (callback));
        else
            backend.chooseDestination (parentComponent, initial, "Save " + kind + " MIDI", std::move (callback));
    }

    /** Ends the save under way without a completion; also when the parent goes away. */
    void cancel()
    {
        const auto self = shared_from_this();
        active = false;
        ++generation;
        ++attempt;
        onComplete = nullptr;

        if (parent != nullptr)
            parent->removeComponentListener (this);

        parent = nullptr;

        if (backend.dismissDialogs != nullptr)
            backend.dismissDialogs();

        bytes.reset();
    }

private:
    SelectionCallback selectionCallback()
    {
        return [weak = weak_from_this(), heldGeneration = generation, heldAttempt = attempt] (const juce::File& file)
        {
            const auto self = weak.lock();

            if (self == nullptr || ! self->active || self->parent == nullptr || self->attempt != heldAttempt)
                return;

            // A cancel is always welcome; a file only answers the dialog that is still current.
            const bool cancelled = file.getFullPathName().isEmpty();

            if (cancelled || self->generation == heldGeneration)
                self->select (file);
        };
    }

    void select (juce::File file)
    {
        ++generation;

        if (file.getFullPathName().isEmpty())
        {
            complete ({ Result::cancelled, {}, {} });
            return;
        }

        if (file.isDirectory())
        {
            fail ({ Result::failed, file.getFullPathName(), "The destination is a directory." });
            return;
        }

        file = file.withFileExtension (".mid");

        if (file.isDirectory())
        {
            fail ({ Result::failed, file.getFullPathName(), "The destination is a directory." });
            return;
        }

        if (! file.exists())
        {
            write (file);
            return;
        }

        auto answer = [weak = weak_from_this(), heldGeneration = generation, file] (bool replace)
        {
            const auto self = weak.lock();

            if (self == nullptr || ! self->active || self->generation != heldGeneration || self->parent == nullptr)
                return;

            ++self->generation;

            if (replace)
                self->write (file);
            else
                self->fail ({ Result::cancelled, {}, {} });
        };

        backend.confirmReplace (*parent, file, std::move (answer));
    }

    void write (const juce::File& destination)
    {
        // Through a hidden temporary beside it, renamed over it: the old content stays
        // whole whenever the new one could not be written completely.
        const auto written = SafeFile::replaceFileContent (destination, bytes.getData(), bytes.getSize());

        if (written.failed())
        {
            fail ({ Result::failed, destination.getFullPathName(), describeWriteError (written.getErrorMessage()) });
            return;
        }

        if (backend.fileWritten != nullptr)
            backend.fileWritten (destination);

        complete ({ Result::saved, destination.getFullPathName(), {} });
    }

    /** The writer's message names the file, which the result already carries: keep the
        system's reason only, or the advice when the final rename failed. */
    static juce::String describeWriteError (const juce::String& error)
    {
        if (error.startsWith ("Could not replace"))
            return "Could not replace the destination file. Check folder permissions.";

        auto reason = error.fromLastOccurrenceOf ("\": ", false, false).trim();

        if (reason.isEmpty())
            return "Incomplete file write.";

        return reason.endsWithChar ('.') ? reason : reason + ".";
    }

    void fail (Result result)
    {
        if (backend.handleFailure != nullptr)
        {
            backend.handleFailure (result, selectionCallback());
            return;
        }

        complete (std::move (result));
    }

    void complete (Result result)
    {
        const auto self = shared_from_this();   // the completion may delete the controller
        auto completion = std::move (onComplete);
        onComplete = nullptr;
        const bool parentExists = parent != nullptr;

        cancel();

        if (parentExists && completion != nullptr)
            completion (std::move (result));
    }

    void componentBeingDeleted (juce::Component&) override
    {
        cancel();
    }

    Backend backend;
    juce::Component::SafePointer<juce::Component> parent;
    juce::MemoryBlock bytes;
    std::function<void (Result)> onComplete;
    juce::uint64 generation = 0;   // moves at every step: a stale dialog answer is recognised
    juce::uint64 attempt = 0;      // moves when a save ends: answers of an earlier save are recognised
    bool active = false;
};

//==============================================================================
MidiFileSaveController::MidiFileSaveController (Backend backend)
    : state (std::make_shared<State> (backend.isComplete() ? std::move (backend) : defaultBackend()))
{
}

MidiFileSaveController::~MidiFileSaveController()
{
    cancel();
}

void MidiFileSaveController::save (juce::Component& parent, juce::MemoryBlock bytes, const juce::String& suggestedName,
                                   const juce::String& kind, DialogStyle style, std::function<void (Result)> onComplete)
{
    JUCE_ASSERT_MESSAGE_THREAD
    state->start (parent, std::move (bytes), suggestedName, kind, std::move (style), std::move (onComplete));
}

void MidiFileSaveController::cancel()
{
    state->cancel();
}

//==============================================================================
namespace
{
/** Escape cancels JUCE's own save dialog (the one used where the system has none) as it
    cancels every other dialog. Its Cancel button's Escape shortcut acts on the keyboard's
    state alone, so it misses a key press that comes without one, and never sees an Escape
    that the focused name field has taken. Listening on the dialog and on its text fields
    (a key listener hears a key before the component it listens to), this cancels as the
    button does and keeps the key. */
class EscapeCancelsDialog : public juce::KeyListener
{
public:
    /** Listens on the dialog and every text field in it now. */
    void attachTo (juce::Component& newDialog)
    {
        dialog = &newDialog;
        listenOn (newDialog);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key != juce::KeyPress::escapeKey || dialog == nullptr || ! dialog->isCurrentlyModal (true))
            return false;

        dialog->exitModalState (0);
        return true;
    }

private:
    void listenOn (juce::Component& component)
    {
        if (&component == dialog.getComponent() || dynamic_cast<juce::TextEditor*> (&component) != nullptr)
            component.addKeyListener (this);

        for (auto* child : component.getChildren())
            listenOn (*child);
    }

    juce::Component::SafePointer<juce::Component> dialog;
};

/** The dialogs the default backend has open; a new dialog replaces the previous set. */
struct NativeDialogs
{
    ~NativeDialogs()
    {
        if (confirmation != nullptr)
            confirmation->setLookAndFeel (nullptr);
    }

    EscapeCancelsDialog escapeCancels;   // outlives the dialog it listens on
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> confirmation;
    theme::RoundedShapes<juce::LookAndFeel_V4> lookAndFeel;   // the theme's colours as the question opens
};

using DialogSlot = std::shared_ptr<std::unique_ptr<NativeDialogs>>;

/** Never destroys a dialog inside its own callback: the last reference goes with a
    message posted to the message thread. */
void releaseLater (std::unique_ptr<NativeDialogs> dialogs)
{
    if (dialogs == nullptr)
        return;

    if (dialogs->confirmation != nullptr)
    {
        dialogs->confirmation->exitModalState (0);
        dialogs->confirmation->setVisible (false);
    }

    juce::MessageManager::callAsync ([released = std::shared_ptr<NativeDialogs> (std::move (dialogs))] {});
}
} // namespace

MidiFileSaveController::Backend MidiFileSaveController::defaultBackend()
{
    auto slot = std::make_shared<std::unique_ptr<NativeDialogs>>();
    Backend backend;

    backend.chooseDestination = [slot] (juce::Component&, const juce::File& initial, const juce::String& title,
                                        SelectionCallback onChosen)
    {
        releaseLater (std::move (*slot));
        auto dialogs = std::make_unique<NativeDialogs>();
        dialogs->chooser = std::make_unique<juce::FileChooser> (title, initial, "*.mid", true, false, nullptr);
        auto& chooser = *dialogs->chooser;
        auto& escapeCancels = dialogs->escapeCancels;
        *slot = std::move (dialogs);

        chooser.launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                             [onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
                             {
                                 onChosen (finished.getResult());
                             });

        // JUCE's own dialog is modal as soon as it is launched; the system's is no component
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
            escapeCancels.attachTo (*dialog);
    };

    backend.dismissDialogs = [slot]
    {
        releaseLater (std::move (*slot));
    };

    backend.confirmReplace = [slot] (juce::Component& parent, const juce::File& existing, std::function<void (bool)> onAnswer)
    {
        releaseLater (std::move (*slot));
        auto dialogs = std::make_unique<NativeDialogs>();
        dialogs->confirmation = std::make_unique<juce::AlertWindow> ("Replace MIDI file?",
                                                                     "A file already exists at:\n" + existing.getFullPathName(),
                                                                     juce::MessageBoxIconType::QuestionIcon, nullptr);
        auto& window = *dialogs->confirmation;
        theme::applyPaletteToLookAndFeel (dialogs->lookAndFeel);
        window.setLookAndFeel (&dialogs->lookAndFeel);
        window.addButton ("Replace", 1);
        window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        window.centreAroundComponent (&parent, window.getWidth(), window.getHeight());
        window.setAlwaysOnTop (true);
        *slot = std::move (dialogs);

        window.enterModalState (true, juce::ModalCallbackFunction::create ([onAnswer = std::move (onAnswer)] (int choice)
                                                                           {
                                                                               onAnswer (choice == 1);
                                                                           }),
                                false);
    };

    return backend;
}

//==============================================================================
juce::String describeMidiSaveResult (const MidiFileSaveController::Result& result, const juce::String& kind)
{
    switch (result.status)
    {
        case MidiFileSaveController::Result::saved:
            return kind + " MIDI saved to " + result.path;

        case MidiFileSaveController::Result::failed:
            return "Could not save " + kind + " MIDI" + (result.path.isNotEmpty() ? " to " + result.path : juce::String())
                   + ". " + result.message;

        default:
            return {};
    }
}

} // namespace ostrel
