#include <gtest/gtest.h>

#include "core/model/InstrumentRow.h"
#include "core/KadroAudioProcessor.h"
#include "data/KitTestFolder.h"
#include "editor/RowExportButton.h"
#include "kit/services/MidiExportFolder.h"
#include "support/MessagePump.h"

namespace
{
struct FakeDrag
{
    std::vector<juce::StringArray> starts;

    ostrel::FileDragController::PerformDrag perform()
    {
        return [this] (const juce::StringArray& files, bool, juce::Component*, std::function<void()> end)
        {
            starts.push_back (files);
            end();   // the drop is over at once
            return true;
        };
    }
};

/** One processor with a known section, one export button on the desktop, and mouse input
    injected through the button's own window. */
struct ExportTest : public ::testing::Test
{
    KitTestFolder userFolder;
    juce::File cache = userFolder.base.getChildFile ("cache");
    KadroAudioProcessor processor;
    FakeDrag fake;
    std::vector<juce::String> statuses;
    std::vector<std::pair<juce::File, juce::String>> saveRequests;
    std::vector<juce::String> suggestedNames;
    std::vector<juce::File> copied;
    std::function<void (int)> pendingMenuChoice;
    std::unique_ptr<RowExportButton> button;

    void SetUp() override
    {
        ostrel::setMidiExportCacheForTesting (cache);

        SongMode::Section verse;
        verse.name = "Verse";
        Kadro::PatternData groove;
        groove.name = "Groove";
        groove.instruments = { { BD, "x...x...x...x..." }, { CH, "x.x.x.x.x.x.x.x." } };
        verse.sequence = { groove };
        SongMode::SectionedProject project;
        project.sections = { verse };
        processor.patternEngine.setProject (project);
    }

    void TearDown() override
    {
        button.reset();
        juce::ModifierKeys::currentModifiers = {};
        ostrel::setMidiExportCacheForTesting ({});
    }

    RowExportButton& makeButton (int row)
    {
        button = std::make_unique<RowExportButton> (processor, row, nullptr, fake.perform());
        button->onStatus = [this] (juce::String s) { statuses.push_back (s); };
        button->onSaveRequested = [this] (juce::File f, juce::String d, juce::String n)
        {
            saveRequests.emplace_back (f, d);
            suggestedNames.push_back (n);
        };
        button->showMenu = [this] (juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)> chosen)
        {
            pendingMenuChoice = std::move (chosen);
        };
        button->copyToClipboard = [this] (const juce::File& f, juce::Component*, auto done)
        {
            copied.push_back (f);
            juce::MessageManager::callAsync ([done] { done ({ true, "X11 CLIPBOARD", {} }); });
        };
        button->setBounds (100, 100, 24, 24);
        button->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        button->setVisible (true);
        return *button;
    }

    void mouse (juce::Point<float> where, juce::ModifierKeys mods)
    {
        static juce::int64 time = 1000;
        juce::ModifierKeys::currentModifiers = mods;   // where JUCE reads the keys held
        button->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                             juce::MouseInputSource::defaultPressure, 0.0f, time += 100);
    }

    void press (juce::ModifierKeys mods)    { mouse ({ 12, 12 }, mods); }
    void moveTo (float x, juce::ModifierKeys mods)   { mouse ({ x, 12 }, mods); }
    void release()                          { mouse ({ 12, 12 }, {}); }

    int exportFolders() const
    {
        return cache.getChildFile ("Ostrel MIDI Exports/Kadro").getNumberOfChildFiles (juce::File::findDirectories);
    }
};

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys leftAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys rightAlt { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::altModifier };

/** The note lengths of the one track of a file, in ticks, in order. */
std::vector<int> noteLengths (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    std::vector<int> lengths;

    if (! in.openedOk() || ! midi.readFrom (in))
        return lengths;

    auto track = *midi.getTrack (0);
    track.updateMatchedPairs();

    for (auto* event : track)
        if (event->message.isNoteOn() && event->noteOffObject != nullptr)
            lengths.push_back (juce::roundToInt (event->noteOffObject->message.getTimeStamp() - event->message.getTimeStamp()));

    return lengths;
}

std::set<int> notesIn (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    std::set<int> notes;

    if (in.openedOk() && midi.readFrom (in))
        for (auto* event : *midi.getTrack (0))
            if (event->message.isNoteOn())
                notes.insert (event->message.getNoteNumber());

    return notes;
}
} // namespace

TEST_F (ExportTest, AClickWithoutMovementExportsNothing)
{
    makeButton (BD);
    press (left);
    release();

    EXPECT_TRUE (fake.starts.empty());
    EXPECT_TRUE (statuses.empty());
    EXPECT_EQ (exportFolders(), 0);
}

TEST_F (ExportTest, OneDragAndOneStatusPerGesture)
{
    makeButton (BD);
    press (left);
    moveTo (16, left);
    moveTo (30, left);
    moveTo (60, left);
    release();

    ASSERT_EQ (fake.starts.size(), 1u);
    EXPECT_EQ (statuses, std::vector<juce::String> { "Status: Pattern MIDI drag started" });
    EXPECT_EQ (exportFolders(), 1);

    const auto address = fake.starts[0][0];
    EXPECT_TRUE (address.startsWith ("file://"));
    EXPECT_TRUE (address.endsWith ("/Verse%20-%20Kick%20Drum.mid")) << address;

    // The next press is a new gesture.
    press (left);
    moveTo (20, left);
    release();
    EXPECT_EQ (fake.starts.size(), 2u);
}

TEST_F (ExportTest, AltAtTheDragWritesHeldGates)
{
    makeButton (BD);

    for (const bool held : { false, true })
    {
        SCOPED_TRACE (held ? "held" : "plain");
        fake.starts.clear();
        press (held ? leftAlt : left);
        moveTo (20, held ? leftAlt : left);
        release();

        ASSERT_EQ (fake.starts.size(), 1u);
        const juce::File file (juce::URL::removeEscapeChars (fake.starts[0][0].fromFirstOccurrenceOf ("file://", false, false)));
        const std::vector<int> expected (4, held ? 960 : 239);
        EXPECT_EQ (noteLengths (file), expected);
    }
}

TEST_F (ExportTest, AltAtTheRightPressDecidesHeldGatesForBothItems)
{
    makeButton (BD);

    for (const auto mods : { right, rightAlt })
    {
        const bool held = mods.isAltDown();
        SCOPED_TRACE (held ? "held" : "plain");
        statuses.clear();
        copied.clear();
        saveRequests.clear();

        press (mods);
        ASSERT_NE (pendingMenuChoice, nullptr);
        auto chooseCopy = pendingMenuChoice;
        release();
        chooseCopy (RowExportButton::copyItem);   // chosen later, keys released
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! statuses.empty(); }));
        EXPECT_EQ (statuses.back(), "Status: Pattern MIDI file copied to clipboard.");
        ASSERT_EQ (copied.size(), 1u);
        EXPECT_EQ (noteLengths (copied[0]).front(), held ? 960 : 239);

        press (mods);
        auto chooseSave = pendingMenuChoice;
        release();
        chooseSave (RowExportButton::saveItem);
        ASSERT_EQ (saveRequests.size(), 1u);
        EXPECT_EQ (saveRequests[0].second, held ? "Kick Drum row / Held gates" : "Kick Drum row");
        EXPECT_EQ (noteLengths (saveRequests[0].first).front(), held ? 960 : 239);
        EXPECT_TRUE (fake.starts.empty());   // a right press never drags
    }
}

TEST_F (ExportTest, TheAllRowsFileHoldsEveryRowAndARowFileOnlyItsOwn)
{
    struct Case { int row; const char* fileName; std::set<int> notes; const char* description; };
    const Case cases[] = {
        { BD, "Verse - Kick Drum.mid",     { 36 },     "Kick Drum row" },
        { CH, "Verse - Closed Hi-Hat.mid", { 42 },     "Closed Hi-Hat row" },
        { -2, "Verse.mid",                 { 36, 42 }, "All rows" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        saveRequests.clear();
        makeButton (c.row);
        EXPECT_EQ (button->getName(), c.row == -2 ? "ExportAll" : "ExportRow");

        press (right);
        release();
        pendingMenuChoice (RowExportButton::saveItem);
        ASSERT_EQ (saveRequests.size(), 1u);
        EXPECT_EQ (saveRequests[0].first.getFileName(), c.fileName);
        EXPECT_EQ (notesIn (saveRequests[0].first), c.notes);
        EXPECT_EQ (saveRequests[0].second, c.description);
        EXPECT_EQ (suggestedNames.back(), "Kadro-" + juce::String (c.fileName)) << "a name that fits is the export's own";
    }
}

TEST_F (ExportTest, FailuresAndLateAnswers)
{
    makeButton (BD);

    // The export folder cannot be made: a plain file sits where it would go.
    ASSERT_TRUE (cache.getParentDirectory().createDirectory());
    ASSERT_TRUE (cache.replaceWithText ("in the way"));
    press (right);
    release();
    pendingMenuChoice (RowExportButton::copyItem);
    EXPECT_EQ (statuses, std::vector<juce::String> { "Status: Could not create MIDI file." });

    press (left);
    moveTo (20, left);
    release();
    EXPECT_EQ (statuses.back(), "Status: Could not create a readable Pattern MIDI file.");
    ASSERT_TRUE (cache.deleteFile());

    // A menu answer or a clipboard answer after the button is gone changes nothing.
    statuses.clear();
    press (right);
    release();
    auto lateChoice = pendingMenuChoice;
    button.reset();
    lateChoice (RowExportButton::copyItem);
    EXPECT_TRUE (copied.empty());

    makeButton (BD);
    press (right);
    release();
    pendingMenuChoice (RowExportButton::copyItem);
    ASSERT_EQ (copied.size(), 1u);
    button.reset();
    pumpPendingMessages();
    EXPECT_TRUE (statuses.empty());
}

TEST (RowExportButtonText, DescribesTheExport)
{
    EXPECT_EQ (RowExportButton::describeExport (SN, false), "Snare row");
    EXPECT_EQ (RowExportButton::describeExport (OH, true), "Open Hi-Hat row / Held gates");
    EXPECT_EQ (RowExportButton::describeExport (-2, true), "All rows / Held gates");
}

// Every name the section dialog takes gives a file to drag, copy and save: before, names
// over 128 characters or near 256 bytes made "Could not create MIDI file.".
TEST_F (ExportTest, LongSectionNamesExportByEveryGesture)
{
    const auto times = [] (const char* utf8, int count) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), count); };
    const juce::String names[] = {
        times ("\xf0\x9f\x8e\xb5", 64),                                   // 256 bytes
        times ("\xe3\x81\x82", 80),
        times ("\xe3\x81\x82", 75),
        juce::String::repeatedString ("a", 255),
        times ("\xd0\x96\xe3\x81\x82\xf0\x9f\xa5\x81 x", 23),             // mixed scripts, 253 bytes
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        auto project = processor.patternEngine.getProject();
        project.sections[0].name = name;
        processor.patternEngine.setProject (project);

        for (const int row : { (int) BD, -2 })
        {
            SCOPED_TRACE (row);
            makeButton (row);
            statuses.clear();
            copied.clear();
            saveRequests.clear();
            fake.starts.clear();

            press (left);
            moveTo (20, left);
            release();
            ASSERT_EQ (fake.starts.size(), 1u);
            const juce::File dragged (juce::URL::removeEscapeChars (fake.starts[0][0].fromFirstOccurrenceOf ("file://", false, false)));

            press (right);
            release();
            pendingMenuChoice (RowExportButton::copyItem);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return statuses.size() == 2; }));

            press (right);
            release();
            pendingMenuChoice (RowExportButton::saveItem);

            EXPECT_EQ (statuses, (std::vector<juce::String> { "Status: Pattern MIDI drag started",
                                                               "Status: Pattern MIDI file copied to clipboard." }));
            ASSERT_EQ (copied.size(), 1u);
            ASSERT_EQ (saveRequests.size(), 1u);

            for (const auto& file : { dragged, copied[0], saveRequests[0].first })
            {
                EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
                EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
                EXPECT_TRUE (name.startsWith (file.getFileName().upToFirstOccurrenceOf (row == -2 ? ".mid" : " - ", false, false)));
                EXPECT_FALSE (notesIn (file).empty());
            }
        }
    }
}
