// Writes a PNG of the editor, for people to look at (not a golden image).
//
//   KadroScreenshot [--state <file> | --project <project.json> | --dense]
//                   [--scale 1.0] [--theme dark|light] [--chance-drag] [--kits | --kit-edit]
//                   [--projects | --projects-confirm | --json | --json-error | --json-applied | --patterns
//                    | --patterns-case-rename | --choose-section | --unsaved | --unsaved-save-as] [--family <id>]
//                   [--welcome | --support [error|sent]] [--help-panel | --help-notices | --display-menu | --theme-picker]
//                   [--chain N] [--playhead SLOT] [--modified SLOT] [--undone-after-write]
//                   [--sections N] [--active S] [--section-progress S] [--section-drag FROM TO]
//                   [--section-drop S | --section-drop-new K] [--auto-advance] [--replace-midi | --save-midi]
//                   [--section-name NAME] [--library-name NAME] [--projects-invalid]
//                   [--replace-user-pattern | --delete-user-pattern | --rename-user-pattern] <out.png>
//
// --state takes a state block as the host stores it (KadroMakeState writes one), --project a
// portable project, --dense the densest grid (six rows of 32 steps with ratchets, accents,
// ghosts and chances). --chance-drag holds an Alt-drag 25 px down on the third step of the kick row so
// the chance bubble shows. --kits opens the MIDI kit library over the editor, --kit-edit the
// active kit in the kit editor. --projects shows the project library panel over the canvas with
// a few saved projects (the current one with unsaved changes), --projects-confirm the same with
// its overwrite question, --json the editor's JSON panel opened with "{}", --json-error the panel
// after a refused apply with the paste hint showing, --json-applied the editor after a pattern was
// applied through the panel, --patterns the editor's pattern browser as the
// song row's add tile opens it (a user pattern saved and two patterns chosen first, so the
// "User" category and the recent list show), --patterns-case-rename the browser on "User" after
// "dup" was renamed to "DUP" beside "Dup" through the row's Rename (the renamed one should stay
// selected and previewed), --choose-section the browser of a section just
// added by the section strip's add command, --unsaved the unsaved-project question over the library
// (--unsaved-save-as its save-as form after a refused name). --welcome shows the first-run card
// (hidden otherwise), --support the support form filled in (with an error or a sent status when
// asked). --family names a colour family ("gruvbox", ...); with --theme it is stored in the
// scratch settings, as a user's choice would be. --help-panel opens Help & Privacy (with an
// update notice and an instance id), --help-notices the same scrolled to its end (the third-party
// notices and the pattern collection's credit), --display-menu the Display popup, --theme-picker the theme
// picker. Run under xvfb-run; the per-user folder is a scratch folder, so only the built-in kits
// and patterns count. --chain puts the first N library patterns (repeat counts 1 to 3) into
// the active section's chain; --playhead shows the play position 40% into a slot; --modified
// edits a step of a slot, so the song row marks it. --sections makes N named sections (chains of
// 1 to 3 library patterns) with section S active (--active); --section-progress shows section S
// playing 60% through; --section-drag holds a drag of tile FROM over the gap before section TO;
// --section-drop shows a song-row pattern dragged over section S's tile (highlight and ghost),
// --section-drop-new the same over the gap before section K (or the add tile for K = count);
// --auto-advance switches the playback mode to Auto-Advance. --replace-midi asks the "Replace MIDI
// file?" question of a MIDI save (a window of its own) and draws it where it opens over the editor;
// --save-midi opens the save dialog of the all-rows export's "Save to Disk" (JUCE's own, a window
// of its own) and writes a picture of that window instead. --section-name names the active
// section; --library-name adds a saved project of that name to --projects (--projects-confirm then
// asks about overwriting it); --projects-invalid
// shows the library after a Save that the project check refused (the first section's name far
// too long), its reason in the status. --pattern-saved clicks the Save Pattern dialog's Save with
// the mouse at the window's peer and shows the status line after it, the pointer left on the grid.
// --replace-user-pattern, --delete-user-pattern and --rename-user-pattern save the first slot's
// pattern as a user pattern and show the question that a Save under its name, the browser row's
// Delete or its Rename asks.
// --undone-after-write clicks open hi-hat steps 3 to 5, writes them and undoes the last click, so
// the grid marks what Revert would change.

#include <iostream>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/KadroAudioProcessor.h"
#include "editor/KadroAudioProcessorEditor.h"
#include "kit/platform/NamedLock.h"
#include "kit/services/MidiFileSaveController.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserAppData.h"
#include "kit/platform/AtomicFile.h"
#include "kit/theme/ThemeAttachment.h"
#include "data/ProjectLibraryFiles.h"
#include "overlays/ProjectLibraryOverlay.h"
#include "overlays/SongJsonOverlay.h"
#include "editor/EditorProjectLibrary.h"
#include "editor/PatternBrowserLists.h"
#include "data/UserPatternFile.h"
#include "core/model/StepRowNotation.h"
#include "kit/settings/SettingsStore.h"
#include "kit/theme/SystemDarkMode.h"
#include "kit/theme/Theme.h"
#include "kit/theme/ThemeAttachment.h"

#include <X11/Xlib.h>

namespace
{

// Without a window manager, Xvfb answers some of JUCE's window requests with errors whose
// default handler ends the process.
int ignoreXError (Display*, XErrorEvent*)   { return 0; }

void pumpFor (int milliseconds);

/** A few saved projects in the scratch folder; the file of the second is returned. */
juce::File writeSampleProjects (KadroAudioProcessor& processor)
{
    const auto folder = projectsFolder();
    folder.createDirectory();
    const char* names[][2] { { "Night Drive", "Half-time groove, ghost notes on the snare" },
                             { "Beat 2", "" },
                             { "beat 10", "Fills every fourth bar" },
                             { "A rather long project name that will not fit in its row", "" } };
    juce::File second;

    for (int i = 0; i < 4; ++i)
    {
        const auto file = *projectFileFor (folder, names[i][0]);
        const auto envelope = makeProjectEnvelope (makeProjectId(), names[i][0], names[i][1], processor.getPortableProject());
        SafeFile::replaceFileContent (file, SafeJson::toJsonText (envelope, false));
        if (i == 0)
            second = file;
    }

    return second;
}

/** The editor's JSON panel opened with its "{}" button; --json-error after a refused apply with
    the paste hint showing, --json-applied the editor after a pattern was applied. */
void showJsonPanel (KadroAudioProcessorEditor& editor, const juce::String& which)
{
    editor.showProjectJson();
    auto& panel = editor.getSongJsonOverlay();

    if (which == "--json-error")
    {
        panel.getEditor().setText ("{\"sections\": [ {\"name\": \"Verse\", \"sequence\": 7} ]}");
        panel.apply();
        panel.getPasteHint().setVisible (true);
    }
    else if (which == "--json-applied")
    {
        panel.getEditor().setText (R"({"name": "Two Step", "section": "Verse", "instruments": )"
                                   R"({"BD": "x.....x...x.....", "SN": "....x.......x...", "CH": "x.x.x.x.x.x.x.x."}})");
        panel.apply();
    }
}

/** The editor's own status line and dialogs as a user meets them. */
void showEditorDialog (KadroAudioProcessorEditor& editor, KadroAudioProcessor& processor, const juce::String& which)
{
    if (which == "--undone-after-write")
    {
        // open hi-hat steps 3, 4 and 5 clicked one by one, written, then Ctrl+Z
        for (const int step : { 2, 3, 4 })
        {
            processor.patternEngine.setStepVelocity (OH, step, 110);
            editor.recordGridEdit();
        }
        editor.writeProjectChanges();
        editor.undo();
        editor.updateStatusLine();
    }
    else if (which == "--edited" || which == "--written")
    {
        processor.patternEngine.setStepVelocity (BD, 2, 110);
        editor.recordGridEdit();
        if (which == "--written")
            editor.writeProjectChanges();
        editor.updateStatusLine();
    }
    else if (which == "--rename-too-long" || which == "--rename-init" || which == "--save-pattern-too-long")
    {
        // the editor's own commands, answered with a name the project cannot hold
        auto& dialog = editor.getChainNameOverlay();
        if (which == "--save-pattern-too-long")
            editor.getSongRow().onSaveSlotPattern (0);
        else
            editor.getSectionStrip().onRenameSection (0);
        dialog.getNameEditor().setText (which == "--rename-init" ? juce::String ("Init") : juce::String::repeatedString ("x", 300));
        dialog.submit();
    }
    else if (which.endsWith ("-user-pattern"))
    {
        // the browser row's commands on a saved user pattern, and a Save over its name
        auto& engine = processor.patternEngine;
        auto& commands = editor.getChainCommands();
        Kadro::PatternData mine;
        engine.getActiveSectionPattern (0, mine);
        mine.name = "Late Night Shuffle";
        mine.section = "User";
        const int index = engine.saveUserPattern (mine);
        const auto row = PatternBrowserLists::makeEntry (engine, index, "User");

        if (which == "--replace-user-pattern")
            commands.saveUserPattern (0, mine.name, mine.section);
        else if (which == "--delete-user-pattern")
            commands.confirmDeleteUserPattern (row, ChainCommands::appendTarget, {});
        else
            commands.showRenameUserPatternDialog (row, ChainCommands::appendTarget, {});
    }
    else if (which.startsWith ("--rename"))
    {
        editor.getChainNameOverlay().showForName ("Rename Section", "Rename", "SECTION NAME", which == "--rename" ? "Verse" : "   ");
        if (which == "--rename-error")
            editor.getChainNameOverlay().submit();
    }
    else if (which == "--save-pattern")
    {
        editor.getChainNameOverlay().showForNameAndCategory ("Save Pattern", "Save", "Groove 2", "Funk", { "Funk", "Rock", "User" });
    }
    else if (which == "--pattern-saved")
    {
        // Save clicked with the mouse: the dialog closes and leaves the pointer over the grid
        auto& dialog = editor.getChainNameOverlay();
        editor.getSongRow().onSaveSlotPattern (0);
        dialog.getNameEditor().setText ("Groove 2");
        auto& save = dialog.getConfirmButton();
        auto* peer = editor.getPeer();
        const auto at = editor.getLocalPoint (&save, save.getLocalBounds().getCentre().toFloat());
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto send = [peer, at] (juce::ModifierKeys mods, juce::int64 time)
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 0.0f, 0.0f, time);
        };

        juce::Desktop::setMousePosition (peer->localToGlobal (at).roundToInt());   // the button asks on release
        send ({}, 1000);
        send (left, 2000);
        send ({}, 3000);

        pumpFor (300);   // the pointer's entry into the grid comes as a message
    }
    else if (which.startsWith ("--confirm"))
    {
        editor.getConfirmationOverlay().showConfirmation ("Delete Section", "Delete the section \"Verse\" and its 4 patterns?", "Delete",
                                                          [] {}, which == "--confirm-second" ? "Write & Continue" : "",
                                                          [] {});
    }
    else if (which == "--message-box")
    {
        editor.showMessageBox (juce::MessageBoxOptions().withTitle ("Unsaved Kit").withMessage ("Discard the changes to \"My Kit\"?")
                                                        .withButton ("Discard Changes").withButton ("Keep Editing"),
                               [] (int) {});
    }
}

/** The editor's own project library: "Night Drive" loaded and then edited, so the panel
    marks it with the unsaved dot; --projects-confirm adds the overwrite question of a Save
    under its name (or under extraName), --unsaved the question a Load of "Beat 2" asks, --unsaved-save-as its
    save-as form after the copy name was refused. */
void showProjectLibrary (const juce::String& which, KadroAudioProcessorEditor& editor, KadroAudioProcessor& processor,
                         const juce::String& extraName)
{
    auto& library = editor.getProjectLibrary();
    auto& controller = library.getController();
    const auto nightDrive = writeSampleProjects (processor);

    if (extraName.isNotEmpty())
        SafeFile::replaceFileContent (*projectFileFor (projectsFolder(), extraName),
                                      SafeJson::toJsonText (makeProjectEnvelope (makeProjectId(), extraName, {}, processor.getPortableProject()), false));

    controller.loadProjectFile (nightDrive);
    processor.patternEngine.setStepVelocity (BD, 2, 110);
    editor.recordGridEdit();
    library.openProjectLibrary();

    if (which == "--projects")
        editor.showStatus ("Status: Project loaded - Night Drive", KadroAudioProcessorEditor::statusColour ("green"), false);
    else if (which == "--projects-confirm")
        controller.saveProjectAs (extraName.isNotEmpty() ? extraName : juce::String ("Night Drive"), "Half-time groove, ghost notes on the snare");
    else if (which == "--projects-invalid")
    {
        auto project = processor.patternEngine.getProject();
        project.sections[0].name = juce::String::repeatedString ("Chorus ", 40).trim();
        processor.patternEngine.setProject (project);
        controller.saveProjectAs ("Night Drive 2", {});
    }
    else if (which.startsWith ("--unsaved"))
    {
        controller.requestLoadProject (*projectFileFor (projectsFolder(), "Beat 2"));

        if (which == "--unsaved-save-as")
        {
            auto& prompt = library.getDirtyOverlay();
            prompt.enterSaveAs();
            prompt.getNameEditor().setText ("Night Drive");
            prompt.submitSaveAs();
        }
    }
}

/** A user file edited by hand holding "Dup" and "dup" in one category; the add tile's browser
    on "User", then "dup" renamed to "DUP" as its row's Rename does it. */
void renameCaseTwin (KadroAudioProcessorEditor& editor)
{
    userPatternsFile().getParentDirectory().createDirectory();
    userPatternsFile().replaceWithText (R"([{"name": "Dup", "section": "User", "instruments": {"BD": "x...x...x...x...", "SN": "....x.......x..."}},)"
                                        R"({"name": "dup", "section": "User", "instruments": {"BD": "x.x...x.x.x.....", "CH": "x.x.x.x.x.x.x.x."}}])");

    editor.getChainCommands().openBrowserToAppend();
    auto& browser = editor.getPatternBrowser().getOverlay();
    browser.selectCategory ("User");

    for (int i = 0; i < browser.getNumRows(); ++i)
        if (browser.getRow (i).entry.name == "dup")
        {
            browser.handleUserPatternMenuResult (1, browser.getRow (i).entry);
            auto& names = editor.getChainNameOverlay();
            names.getNameEditor().setText ("DUP", true);
            names.submit();
            break;
        }

    pumpFor (200);   // the rows each rebuild retired are deleted by a message
}

/** The editor's own pattern browser, opened as its commands open it: a user pattern saved
    from a slot, two recent choices, then the add tile's browser, or with "--choose-section"
    a section added through the strip's add command waiting for its pattern. */
void openPatternBrowser (KadroAudioProcessorEditor& editor, KadroAudioProcessor& processor, const juce::String& which)
{
    auto& commands = editor.getChainCommands();
    auto& engine = processor.patternEngine;

    if (which == "--patterns-case-rename")
    {
        renameCaseTwin (editor);
        return;
    }

    Kadro::PatternData mine;
    if (engine.getActiveSectionPattern (0, mine))
    {
        mine.name = "Late Night Shuffle";
        mine.section = "User";
        engine.saveUserPattern (mine);
    }

    for (const int index : { 7, 2 })
        if (index < engine.getLibrarySize())
            commands.applyBrowserPattern (index, ChainCommands::appendTarget);

    if (which == "--choose-section")
        commands.showChooseOnePatternDialog();
    else
        commands.openBrowserToAppend();
}

int fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return 1;
}

/** Six rows of 32 steps: every velocity class, ratchets of 2 to 9, chances below 100. */
Kadro::PatternData densePattern()
{
    Kadro::PatternData pattern;
    pattern.name = "Dense";
    pattern.section = "Tools";
    const char* rows[] {
        "a.x.g.3.x.[gxa]x.a.x.g.9.x.x.4.",
        "xgxgaxgx2gxg5gxgxgaxgx3gxgxgaxgx",
        "a3x3g3a3x3g3a3x3g3a3x3g3a3x3g3a3",
        "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.",
        "ggggaaaaxxxx2222ggggaaaaxxxx6666",
        "..a...a...a...a...a...a...a...a.",
    };
    for (int row = 0; row < numInstrumentRows; ++row)
        pattern.instruments[row] = rows[row];
    return pattern;
}

juce::Result loadDense (KadroAudioProcessor& processor)
{
    auto& engine = processor.patternEngine;
    engine.loadPattern (densePattern());

    for (int row = 0; row < numInstrumentRows; ++row)
        for (int step = 0; step < 32; step += 3)
            engine.setStepChance (row, step, 25 + (step * 5) % 75);

    // a few marks against the reference: a removed, an added and a changed step
    engine.setStepVelocity (BD, 0, 0);
    engine.setStepVelocity (BD, 1, 110);
    engine.adjustStepHits (SN, 1, 1);
    engine.setActiveSectionChain ({ engine.getLivePattern() });
    return juce::Result::ok();
}

juce::Result loadState (KadroAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return juce::Result::fail ("cannot read " + file.getFullPathName());
    processor.setStateInformation (block.getData(), (int) block.getSize());
    return juce::Result::ok();
}

juce::Result loadChain (KadroAudioProcessor& processor, int count)
{
    auto& engine = processor.patternEngine;
    SongMode::Section section;
    section.name = "Verse";

    for (int i = 0; i < count && i < engine.getLibrarySize(); ++i)
    {
        auto pattern = *engine.getLibraryPattern (i);
        pattern.repeatCount = 1 + i % 3;
        section.sequence.push_back (pattern);
    }

    SongMode::SectionedProject project;
    project.sections = { section };
    engine.setProject (project);
    engine.loadPattern (section.sequence.front());
    processor.selectedSongSlotIndex = 0;
    return juce::Result::ok();
}

juce::Result loadSections (KadroAudioProcessor& processor, int count, int active)
{
    auto& engine = processor.patternEngine;
    const char* names[] { "Intro", "Verse", "Chorus", "Bridge", "Drop", "Breakdown with a long name", "Outro", "Coda" };
    SongMode::SectionedProject project;

    for (int s = 0; s < count; ++s)
    {
        SongMode::Section section;
        section.name = names[s % 8];
        section.repeatCount = 1 + s % 2;
        for (int i = 0; i <= s % 3 && i < engine.getLibrarySize(); ++i)
            section.sequence.push_back (*engine.getLibraryPattern ((s * 3 + i) % engine.getLibrarySize()));
        project.sections.push_back (section);
    }

    project.activeSectionIndex = juce::jlimit (0, std::max (count - 1, 0), active);
    engine.setProject (project);
    engine.selectSection (project.activeSectionIndex);
    processor.selectedSongSlotIndex = 0;
    return juce::Result::ok();
}

/** The section strip's states that only show during playback or a gesture. */
/** A section command run as the user would: "delete:N" (its question), "queue:N" (picked while
    the host plays in loop mode), "duplicate:N", "auto-advance" (the button clicked). */
void runSectionCommand (KadroAudioProcessorEditor& editor, KadroAudioProcessor& processor, const juce::String& command)
{
    auto& commands = editor.getSectionCommands();
    const int section = command.fromFirstOccurrenceOf (":", false, false).getIntValue();

    if (command.startsWith ("delete:"))
        commands.confirmDeleteSection (section);
    else if (command.startsWith ("duplicate:"))
        commands.duplicateSection (section);
    else if (command.startsWith ("queue:"))
    {
        processor.playing = true;
        processor.sequencer.playingSection = processor.patternEngine.getActiveSectionIndex();
        commands.selectSectionFromStrip (section);
    }
    else if (command == "auto-advance")
    {
        commands.setAutoAdvance (! processor.isAutoAdvance());
        editor.getAutoAdvanceButton().setToggleState (processor.isAutoAdvance(), juce::dontSendNotification);
    }
}

void showStripView (KadroAudioProcessorEditor& editor, int progressSection, int dragFrom, int dragTo,
                    int dropSection, int dropNewIndex)
{
    auto& strip = editor.getSectionStrip();

    if (progressSection >= 0)
        strip.setPlaybackProgress (progressSection, 0.6f);

    if (dragFrom >= 0)
    {
        // a real drag through the window, held before the release
        auto* peer = editor.getPeer();
        const auto start = editor.getLocalPoint (&strip, strip.sectionTileBounds (dragFrom).getCentre());
        const auto end = editor.getLocalPoint (&strip, strip.sectionTileBounds (dragTo).getPosition().translated (-2.0f, 15.0f));
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start, {}, 0.0f, 0.0f, 1000);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start, left, 0.0f, 0.0f, 2000);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, end, left, 0.0f, 0.0f, 3000);
    }

    if (dropSection >= 0 || dropNewIndex >= 0)
    {
        const auto target = dropSection >= 0 ? SectionDropTarget { SectionDropTarget::existingSection, dropSection, -1 }
                                             : SectionDropTarget { SectionDropTarget::newSection, -1, dropNewIndex };
        const auto centre = strip.dropIndicatorBounds (target).getCentre();
        editor.getSongRow().setDragOverSectionStrip (true);
        strip.setPatternDrop (target);
        const auto& chain = editor.getSongRow().getChain();
        editor.positionDragGhost (chain.empty() ? Kadro::PatternData {} : chain.front(), strip.localPointToGlobal (centre), target);
    }
}

juce::Result loadProject (KadroAudioProcessor& processor, const juce::File& file)
{
    juce::var json;
    if (const auto parsed = SafeJson::parse (file.loadFileAsString(), json); parsed.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + parsed.getErrorMessage());
    return processor.applyPortableProject (json);
}

} // namespace

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
/** Runs the message loop for a while (popups open asynchronously). */
void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while ((juce::int32) (juce::Time::getMillisecondCounter() - end) < 0)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Asks the MIDI save's "Replace MIDI file?" question over the editor, as the product's save
    does for an existing file, and draws its window into the editor's picture where it opened. */
void drawReplaceMidiQuestion (KadroAudioProcessorEditor& editor, const juce::File& scratch, juce::Image& image)
{
    const auto existing = scratch.getChildFile ("Exports/Kadro-Verse.mid");
    existing.getParentDirectory().createDirectory();
    existing.replaceWithText ("MThd");

    auto backend = ostrel::MidiFileSaveController::defaultBackend();
    backend.confirmReplace (editor, existing, [] (bool) {});
    pumpFor (400);

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* question = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); question != nullptr && question->isVisible())
        {
            juce::Graphics g (image);
            g.drawImageAt (question->createComponentSnapshot (question->getLocalBounds()),
                           question->getScreenX() - editor.getScreenX(), question->getScreenY() - editor.getScreenY());
        }
    }

    backend.dismissDialogs();
    pumpFor (100);
}

/** "Save to Disk" of the all-rows export, as its menu item runs it: JUCE's save dialog (where
    the system has none) opens in a window of its own, larger than the editor, and becomes the
    picture. */
void drawSaveMidiDialog (KadroAudioProcessorEditor& editor, juce::Image& image)
{
    auto& button = editor.getAllRowsExportButton();
    button.showMenu = [] (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)> chosen) { chosen (RowExportButton::saveItem); };
    button.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::rightButtonModifier,
                                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, juce::Time::getCurrentTime(), {},
                                        juce::Time::getCurrentTime(), 1, false));
    pumpFor (400);

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); dialog != nullptr && dialog->isVisible())
        {
            image = dialog->createComponentSnapshot (dialog->getLocalBounds());
            dialog->exitModalState (0);
        }
    }

    pumpFor (100);
}

/** Opens one of the display and help views over the editor. */
void showDisplayView (const juce::String& which, KadroAudioProcessorEditor& editor)
{
    if (which == "--help-panel" || which == "--help-notices")
    {
        auto& help = editor.getHelp();
        help.showHelpDialog();
        help.getHelpComponent().setUpdateNotice ("1.4.0", "https://example.org/kadro/download/");
        if (help.getHelpComponent().getContent().instanceId.isEmpty())
            help.getHelpComponent().setInstanceId ("kadro-7f3e2a91");
        if (which == "--help-notices")
            help.getHelpComponent().getViewport().setViewPosition (0, help.getHelpComponent().getContent().getHeight());
    }
    else if (which == "--display-menu")
    {
        // JUCE closes a popup at once while none of its windows has the keyboard focus.
        editor.toFront (true);
        editor.grabKeyboardFocus();
        pumpFor (200);
        editor.getDisplay().getDisplayMenu().showMenu();
    }
    else if (which == "--theme-picker")
    {
        editor.getDisplay().getDisplayMenu().getThemeButton().showPicker();
    }

    pumpFor (400);
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    XSetErrorHandler (ignoreXError);
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return fail ("usage: KadroScreenshot [--state f | --project f | --dense] [--scale s] [--theme dark|light] [--chance-drag] [--kits | --kit-edit] [--projects | --projects-confirm | --json | --json-error | --json-applied | --patterns | --patterns-case-rename | --choose-section | --unsaved | --unsaved-save-as] [--family id] [--welcome | --support [error|sent]] [--help-panel | --help-notices | --display-menu | --theme-picker] [--edited | --written | --undone-after-write | --rename | --rename-error | --rename-too-long | --rename-init | --save-pattern | --save-pattern-too-long | --pattern-saved | --confirm | --confirm-second | --message-box | --replace-user-pattern | --delete-user-pattern | --rename-user-pattern] [--chain n] [--playhead slot] [--modified slot] [--sections n] [--active s] [--section-progress s] [--section-drag from to] [--section-drop s | --section-drop-new k] [--auto-advance] [--replace-midi | --save-midi] [--section-name name] [--library-name name] [--projects-invalid] [--section-command delete:N|queue:N|duplicate:N|auto-advance] out.png");

    const auto scratch = juce::File::createTempFile ("kadro-screenshot");
    scratch.createDirectory();
    ostrel::setUserAppDataBaseForTesting (scratch);
    ostrel::NamedLock::setLockFolderForTesting (scratch.getChildFile ("locks"));

    float scale = 1.0f;
    bool chanceDrag = false;
    juce::String kitView, overlayView;
    juce::String dialog, supportState, editorDialog;
    juce::String displayView, family;
    bool light = false;
    juce::String source, sourceKind;
    int patterns = 0, playheadSlot = -1, modifiedSlot = -1;
    int sections = 0, activeSection = 0, progressSection = -1, dragFrom = -1, dragTo = -1, dropSection = -1, dropNewIndex = -1;
    bool autoAdvance = false, replaceMidi = false, saveMidi = false;
    juce::String sectionName, libraryName;
    juce::String sectionCommand;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (args[args.size() - 1]);

    for (int i = 0; i < args.size() - 1; ++i)
    {
        if (args[i] == "--scale")             scale = args[++i].getFloatValue();
        else if (args[i] == "--theme")
        {
            // the kit's theme is stored below, as a user's choice, and applied by the editor
            light = args[++i] == "light";
        }
        else if (args[i] == "--family")       family = args[++i];
        else if (args[i] == "--help-panel" || args[i] == "--help-notices" || args[i] == "--display-menu" || args[i] == "--theme-picker")  displayView = args[i];
        else if (args[i] == "--chance-drag")  chanceDrag = true;
        else if (args[i] == "--kits" || args[i] == "--kit-edit")  kitView = args[i];
        else if (args[i] == "--welcome")      dialog = args[i];
        else if (args[i] == "--edited" || args[i] == "--written" || args[i] == "--undone-after-write" || args[i] == "--rename" || args[i] == "--rename-error" || args[i] == "--save-pattern"
                 || args[i] == "--pattern-saved"
                 || args[i] == "--rename-too-long" || args[i] == "--rename-init" || args[i] == "--save-pattern-too-long"
                 || args[i] == "--confirm" || args[i] == "--confirm-second" || args[i] == "--message-box"
                 || args[i] == "--replace-user-pattern" || args[i] == "--delete-user-pattern" || args[i] == "--rename-user-pattern")
            editorDialog = args[i];
        else if (args[i] == "--support")
        {
            dialog = args[i];
            if (i + 1 < args.size() - 1 && ! args[i + 1].startsWith ("--"))
                supportState = args[++i];
        }
        else if (args[i] == "--dense")        sourceKind = "dense";
        else if (args[i].startsWith ("--projects") || args[i].startsWith ("--json") || args[i].startsWith ("--patterns") || args[i] == "--choose-section"
                 || args[i].startsWith ("--unsaved"))  overlayView = args[i];
        else if (args[i] == "--chain")        patterns = args[++i].getIntValue();
        else if (args[i] == "--playhead")     playheadSlot = args[++i].getIntValue();
        else if (args[i] == "--modified")     modifiedSlot = args[++i].getIntValue();
        else if (args[i] == "--sections")     sections = args[++i].getIntValue();
        else if (args[i] == "--active")       activeSection = args[++i].getIntValue();
        else if (args[i] == "--section-progress")  progressSection = args[++i].getIntValue();
        else if (args[i] == "--section-drag")
        {
            dragFrom = args[++i].getIntValue();
            dragTo = args[++i].getIntValue();
        }
        else if (args[i] == "--section-drop")      dropSection = args[++i].getIntValue();
        else if (args[i] == "--section-drop-new")  dropNewIndex = args[++i].getIntValue();
        else if (args[i] == "--auto-advance") autoAdvance = true;
        else if (args[i] == "--replace-midi") replaceMidi = true;
        else if (args[i] == "--save-midi")    saveMidi = true;
        else if (args[i] == "--section-name") sectionName = args[++i];
        else if (args[i] == "--library-name") libraryName = args[++i];
        else if (args[i] == "--section-command")  sectionCommand = args[++i];
        else if (args[i] == "--state" || args[i] == "--project")
        {
            sourceKind = args[i].substring (2);
            source = args[++i];
        }
    }

    // The theme as a stored choice, so the editor's own theme attachment applies it.
    {
        ostrel::theme::setSystemIsDarkForTesting (! light);
        const ostrel::theme::ThemeChoice choice { ostrel::theme::familyFromId (family), light ? ostrel::theme::ThemeMode::light : ostrel::theme::ThemeMode::dark };
        ostrel::SettingsStore store ("OSTREL/Kadro");
        ostrel::saveThemeChoice (store, choice);
        ostrel::theme::setCurrent (choice, ! light);
    }

    int status = 0;
    {
        KadroAudioProcessor processor;
        juce::Result loaded = juce::Result::ok();

        if (sourceKind == "dense")         loaded = loadDense (processor);
        else if (sourceKind == "state")    loaded = loadState (processor, juce::File::getCurrentWorkingDirectory().getChildFile (source));
        else if (sourceKind == "project")  loaded = loadProject (processor, juce::File::getCurrentWorkingDirectory().getChildFile (source));

        if (loaded.ok() && patterns > 0)
            loaded = loadChain (processor, patterns);

        if (loaded.ok() && sections > 0)
            loaded = loadSections (processor, sections, activeSection);

        if (autoAdvance)
            processor.setSectionPlaybackMode (1);

        if (sectionName.isNotEmpty())
        {
            auto project = processor.patternEngine.getProject();
            project.sections[(size_t) project.activeSectionIndex].name = sectionName;
            processor.patternEngine.setProject (project);
        }

        if (loaded.failed())
            return fail (loaded.getErrorMessage());

        if (dialog != "--welcome")
            processor.telemetryClient.markWelcomeSeen();

        std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<KadroAudioProcessorEditor*> (base.get());
        editor->setSize (juce::roundToInt (960.0f * scale), juce::roundToInt (518.0f * scale));
        editor->addToDesktop (0);
        editor->setVisible (true);

        if (chanceDrag)
        {
            auto& grid = editor->getGrid();
            auto* peer = editor->getPeer();
            const auto start = editor->getLocalPoint (&grid, grid.getCellCentre (BD, 2));
            const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start, {}, 0.0f, 0.0f, 1000);
            juce::ModifierKeys::currentModifiers = alt;   // JUCE reads the keys from here, the buttons from the event
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start, alt, 0.0f, 0.0f, 2000);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, start.translated (0.0f, 25.0f * scale),
                                    alt, 0.0f, 0.0f, 3000);
        }

        if (modifiedSlot >= 0)
        {
            // one step more in that slot, recorded as the grid records a click
            editor->getChainCommands().selectChainSlot (modifiedSlot, false, false, true, false);
            processor.patternEngine.setStepVelocity (SN, 3, 110);
            editor->recordGridEdit();
        }

        if (playheadSlot >= 0)
            editor->getSongRow().setPlayhead (playheadSlot, 0.4f);

        if (sections > 0)
            editor->refreshAfterProjectChange();   // the row shows the active section's chain

        editor->getAutoAdvanceButton().setToggleState (processor.isAutoAdvance(), juce::dontSendNotification);
        showStripView (*editor, progressSection, dragFrom, dragTo, dropSection, dropNewIndex);
        if (sectionCommand.isNotEmpty())
            runSectionCommand (*editor, processor, sectionCommand);

        if (kitView.isNotEmpty())
        {
            editor->openKitLibrary();
            if (kitView == "--kit-edit")
                editor->getKitOverlay().requestKitSwitch (processor.patternEngine.getActiveProfileId(), true);
        }

        if (editorDialog.isNotEmpty())
            showEditorDialog (*editor, processor, editorDialog);

        if (dialog == "--support")
        {
            editor->openSupportDialog();
            auto& form = editor->getSupportDialog();
            form.getReplyEmailEditor().setText ("drummer@example.org");
            form.getDescriptionEditor().setText ("The open hat keeps ringing after I stop the transport in bar 17.");
            form.getIncludeProjectToggle().setToggleState (true, juce::dontSendNotification);
            if (supportState == "error")
                form.handleResponse ({ false, 503, "OSTREL support is temporarily unavailable. Please try again.", {} });
            else if (supportState == "sent")
                form.handleResponse ({ true, 201, "Message sent.", "r-1042" });
        }

        if (overlayView.startsWith ("--projects") || overlayView.startsWith ("--unsaved"))
            showProjectLibrary (overlayView, *editor, processor, libraryName);
        if (overlayView.startsWith ("--patterns") || overlayView == "--choose-section")
            openPatternBrowser (*editor, processor, overlayView);

        if (overlayView.startsWith ("--json"))
            showJsonPanel (*editor, overlayView);
        if (displayView.isNotEmpty())
            showDisplayView (displayView, *editor);
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        if (replaceMidi)
            drawReplaceMidiQuestion (*editor, scratch, image);
        if (saveMidi)
            drawSaveMidiDialog (*editor, image);
        output.deleteFile();
        juce::FileOutputStream stream (output);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            status = fail ("cannot write " + output.getFullPathName());

        editor->removeFromDesktop();
        processor.editorBeingDeleted (editor);
    }

    ostrel::setUserAppDataBaseForTesting ({});
    ostrel::NamedLock::setLockFolderForTesting ({});
    scratch.deleteRecursively();
    return status;
}
