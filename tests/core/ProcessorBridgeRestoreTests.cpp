/*
 * Runs a real processor behind the bridge and replaces or restores its project while the user
 * switches sections in between. A test installs a starting project, starts the bridge, sends
 * requests through the harness and makes the user's clicks directly on the engine. The point at
 * issue is which section is active afterwards: the live index stays if the resulting project has
 * such a section, otherwise that project's own index counts. Results are checked in the bridge's
 * answer and in the engine, and then the bridge must take new requests again. The bridge's
 * callbacks use the processor, so the bridge has to go first whenever the processor is replaced or
 * destroyed.
 */
#include <gtest/gtest.h>

#include "bridge/BridgeHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/ProcessorBridge.h"
#include "data/KitTestFolder.h"
#include "data/SectionsJson.h"
#include "support/BlockDriver.h"

// The assistant's restores (undo, rollback, the lease's automatic rollback) and replacements
// through a bridge over the real processor, while the user moves between sections.

namespace
{
    using ostrel::testing::expectError;
    using ostrel::testing::expectOk;

    juce::var parse (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }

    // Builds a section with one pattern that has a BD row alone. Name and row are pasted into the
    // JSON as they are, so they must not contain quotes or backslashes.
    juce::var portableSection (const juce::String& name, const juce::String& row = "x...x...x...x...")
    {
        return parse (R"({"name": ")" + name + R"(", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0,
                          "sequence": [{"name": "Beat", "instruments": {"BD": ")" + row + R"("}}]})");
    }

    // The index is not compared with the number of sections, which lets a test send one that is
    // out of range, such as 4 with a single section.
    juce::var portableProject (const juce::StringArray& sectionNames, int activeSectionIndex)
    {
        juce::Array<juce::var> sections;
        for (const auto& name : sectionNames)
            sections.add (portableSection (name));

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("activeSectionIndex", activeSectionIndex);
        object->setProperty ("sectionPlaybackMode", "loopSection");
        object->setProperty ("sections", sections);
        // The var takes over the object by reference counting, so the unique_ptr must let go of it
        // here.
        return juce::var (object.release());
    }

    /** What the processor plays in the first bar from beat 0 (120 BPM, quarter-beat blocks). */
    std::vector<DecodedMidi> firstBarOf (KadroAudioProcessor& processor)
    {
        // At 120 BPM a beat lasts half a second, 24000 samples, so a quarter beat is 6000. Sixteen
        // such blocks make the four beats of the bar; changing the rate, tempo or block size alone
        // would break the match with the position set below.
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 6000;
        FakePlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<DecodedMidi> notes;

        for (int block = 0; block < 16; ++block)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setPpqPosition (block * 0.25);
            playHead.position = info;
            // The same buffer is used for every block, so notes from the last one must not be
            // counted twice.
            midi.clear();
            processor.processBlock (audio, midi);

            for (auto event : decodeMidi (midi))
            {
                // Offsets count from the start of their block. An event at 10 in block 3 becomes
                // 18010, so two runs compare by place in the bar.
                event.offset += block * blockSize;
                notes.push_back (event);
            }
        }

        processor.releaseResources();
        // The play head is a local object, and the processor must not keep a pointer to it after
        // the return.
        processor.setPlayHead (nullptr);
        return notes;
    }

    /** The section names, joined by commas. */
    juce::String sectionNamesOf (const juce::var& project)
    {
        // A project without a sections array gives an empty string, which then fails the
        // comparison instead of stopping the test.
        juce::StringArray names;
        if (const auto* sections = project["sections"].getArray())
            for (const auto& section : *sections)
                names.add (section["name"].toString());
        return names.joinIntoString (",");
    }

    class ProcessorBridgeRestoreTest : public ::testing::Test
    {
    protected:
        ProcessorBridgeRestoreTest()
        {
            // The lambda looks up the processor when it is called, not now. A test can therefore
            // swap in a new processor and start the bridge again without setting this anew.
            h.makeConfig = [this] (const juce::File& root)
            {
                auto config = ProcessorBridge::makeConfig (*processor);
                config.rootPath = root;
                return config;
            };
        }

        ~ProcessorBridgeRestoreTest() override
        {
            // Members are destroyed in reverse order, the processor before the harness, so without
            // this line the bridge would outlive the processor.
            h.bridge.reset();   // its callbacks reach the processor
        }

        /** The project the user starts with, installed before the bridge starts. */
        void startWith (const juce::var& project)
        {
            // If the project is refused, the assert leaves this helper and the bridge is not
            // started.
            ASSERT_TRUE (processor->applyPortableProject (project).wasOk());
            h.start();
        }

        /** A click on a section tile, as either of two open editors makes it. */
        void userSelects (int section)
        {
            // Goes to the engine directly, without a request, so the bridge gets no word of the
            // click from the test.
            ASSERT_TRUE (processor->patternEngine.selectSection (section));
        }

        juce::var liveProject()   { return h.askOperation ("get_json")["project"]; }

        /** The bridge answers every kind of request again: nothing is left holding it. */
        void expectBridgeIsFree()
        {
            // Being idle is not enough: a whole replacement and its undo must also succeed. The
            // undo puts the earlier sections back, so the names before and after are compared.
            EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
            const auto live = liveProject();
            expectOk (h.setJson (portableProject ({ "Section 1", "Free" }, 1)));
            expectOk (h.undo());
            EXPECT_EQ (sectionNamesOf (liveProject()), sectionNamesOf (live));
        }

        // Declared first, so it exists before the processor is made and goes after it.
        KitTestFolder folder;
        ostrel::testing::BridgeHarness h { false };
        std::unique_ptr<KadroAudioProcessor> processor = std::make_unique<KadroAudioProcessor>();
    };
}

TEST_F (ProcessorBridgeRestoreTest, EarlierProjectsComeBackWhicheverSectionTheUserIsOn)
{
    // The assistant adds a third section and makes it active; the user then clicks twice.
    // The earlier project has two sections: a live index it holds stays, one it lacks gives
    // way to the earlier project's own index.
    enum class Restore { undo, rollbackCommitted, rollbackFinalized, leaseRunsOut };
    // The earlier project has sections 0 and 1 and its own index is 0. A user on 2 therefore ends
    // on 0, while a user on 1 stays on 1 although the earlier project was saved with 0.
    struct Case { const char* name; Restore restore; int firstClick, secondClick, expectedIndex; };
    const Case cases[] = {
        { "undo, user on the new section", Restore::undo, 1, 2, 0 },
        { "undo, user on a kept section", Restore::undo, 2, 1, 1 },
        { "rollback of a commit, user on the new section", Restore::rollbackCommitted, 1, 2, 0 },
        { "rollback of a commit, user on a kept section", Restore::rollbackCommitted, 2, 1, 1 },
        { "rollback after finalize, user on the new section", Restore::rollbackFinalized, 1, 2, 0 },
        { "lease runs out, user on the new section", Restore::leaseRunsOut, 1, 2, 0 },
        { "lease runs out, user on a kept section", Restore::leaseRunsOut, 2, 1, 1 },
    };

    const auto earlier = portableProject ({ "Section 1", "Verse" }, 0);
    const auto bigger = portableProject ({ "Section 1", "Verse", "Chorus" }, 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The bridge goes before the processor it calls into is replaced. A fresh pair for each
        // case keeps undo steps and transactions of one case out of the next.
        h.bridge.reset();
        processor = std::make_unique<KadroAudioProcessor>();
        startWith (earlier);

        if (c.restore == Restore::undo)
        {
            expectOk (h.setJson (bigger));
        }
        else
        {
            // The rollbacks and the lease need a transaction: prepare, then commit, which puts the
            // bigger project live. The lease case stops there, because an unfinished commit is
            // what running out takes back.
            expectOk (h.prepareSet (bigger, "t1", "c1"));
            expectOk (h.transactionStep ("commit", "t1"));

            if (c.restore == Restore::rollbackFinalized)
                expectOk (h.transactionStep ("finalize", "t1"));
        }

        ASSERT_EQ (processor->patternEngine.getActiveSectionIndex(), 2);
        // The new project left section 2 active. Clicks 1 then 2 leave it and come back; 2 then 1
        // end on a section the earlier project has too.
        userSelects (c.firstClick);
        userSelects (c.secondClick);

        juce::var restored;

        if (c.restore == Restore::undo)
        {
            const auto response = h.undo();
            expectOk (response);
            restored = response["project"];
        }
        else if (c.restore == Restore::leaseRunsOut)
        {
            // The test's clock moves on by the full length of the lease without a finalize. Nobody
            // asks for this rollback, so there is no answer with a project in it: the status names
            // the transaction, and the project is read separately.
            h.advance (ostrel::McpTransactions::leaseMs);
            const auto status = h.status();
            EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
            EXPECT_EQ (status["lastRecoveryError"].toString(), "");
            restored = liveProject();
        }
        else
        {
            const auto response = h.transactionStep ("rollback", "t1");
            expectOk (response);
            EXPECT_TRUE ((bool) response["contentChanged"]);
            restored = response["project"];
        }

        EXPECT_EQ (sectionNamesOf (restored), "Section 1,Verse");
        EXPECT_EQ ((int) restored["activeSectionIndex"], c.expectedIndex);
        // The engine is asked as well, since the answer alone would not show what is really
        // installed.
        EXPECT_EQ (processor->patternEngine.getSectionCount(), 2);
        EXPECT_EQ (processor->patternEngine.getActiveSectionIndex(), c.expectedIndex);
        expectBridgeIsFree();
    }
}

TEST_F (ProcessorBridgeRestoreTest, ReplacementsThatDropTheSectionTheUserIsOnTakeTheirOwnIndex)
{
    // The assistant read the project on section 0 and sends back one that lacks the section
    // the user has clicked since; the index it sent is one it read, so the live one is
    // carried over only where the new project has it. An index the project lacks and never
    // showed is the assistant's own mistake and is still refused.
    struct Case { const char* name; bool transaction; juce::StringArray sent; int sentIndex; int expectedIndex; };
    // The user ends on section 2, which none of the sent projects has, so the sent index counts: 0
    // stays 0, and 2 in a project of two sections comes down to 1.
    const Case cases[] = {
        { "set_json back to one section", false, { "Section 1" }, 0, 0 },
        { "set_json drops the last section", false, { "Section 1", "Verse" }, 0, 0 },
        { "a stale index beyond the new end is clamped", false, { "Section 1", "Verse" }, 2, 1 },
        { "prepare_set and commit back to one section", true, { "Section 1" }, 0, 0 },
        { "prepare_set and commit drop the last section", true, { "Section 1", "Verse" }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        h.bridge.reset();
        processor = std::make_unique<KadroAudioProcessor>();
        startWith (portableProject ({ "Section 1", "Verse", "Chorus" }, 0));
        // The read has to happen while section 2 is active, so that 2 is an index the assistant
        // has been shown. That is what lets the stale index 2 be clamped and not refused. The user
        // then goes back to 0 before the request is made.
        userSelects (2);
        liveProject();   // the assistant reads while the user is on the last section
        userSelects (0);

        const auto sent = portableProject (c.sent, c.sentIndex);
        juce::var response;

        if (c.transaction)
        {
            expectOk (h.prepareSet (sent, "t1", "c1"));
            // The clicks fall between prepare and commit, so an index settled at prepare time
            // would be out of date by the commit.
            userSelects (1);
            userSelects (2);   // between the steps, the user moves on again
            response = h.transactionStep ("commit", "t1");
            expectOk (response);
            expectOk (h.transactionStep ("finalize", "t1"));
        }
        else
        {
            userSelects (1);
            userSelects (2);
            response = h.setJson (sent);
            expectOk (response);
        }

        EXPECT_EQ (sectionNamesOf (response["project"]), c.sent.joinIntoString (","));
        EXPECT_EQ ((int) response["project"]["activeSectionIndex"], c.expectedIndex);
        EXPECT_EQ (processor->patternEngine.getActiveSectionIndex(), c.expectedIndex);
        expectBridgeIsFree();
    }

    h.bridge.reset();
    processor = std::make_unique<KadroAudioProcessor>();
    startWith (portableProject ({ "Section 1", "Verse", "Chorus" }, 0));
    // Index 4 is beyond the single section sent and was not active at any time on this new
    // processor, so the request fails instead of being clamped.
    expectError (h.setJson (portableProject ({ "Section 1" }, 4)),
                 "VALIDATION_FAILED", "Portable Kadro activeSectionIndex is invalid");
}

TEST_F (ProcessorBridgeRestoreTest, ASongTheCheckRefusesComesBackWhole)
{
    // The user's song was let through by the editor or a stored state, but the check that a
    // project from the assistant passes refuses it. It was live once, so every restore puts
    // it back as it was, and it plays as before.
    enum class Restore { undo, rollbackCommitted, rollbackFinalized, leaseRunsOut };
    struct Song { const char* name; juce::String sectionName, patternName, row; };
    struct Way { const char* name; Restore restore; };
    // Each song breaks the check in one way. The second name has 100 characters of three bytes
    // each, 300 bytes in all, so it shows that the bytes matter and not just the number of
    // characters.
    const Song songs[] = {
        { "a section name of 300 characters", juce::String::repeatedString ("n", 300), "Beat", "x...x...x...x..." },
        { "a section name of 300 UTF-8 bytes in 100 characters",
          juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xb5")), 100), "Beat", "x...x...x...x..." },
        { "a pattern name of 300 characters", "Verse", juce::String::repeatedString ("p", 300), "x...x...x...x..." },
        { "a row of 32 steps", "Verse", "Beat", "x.......x.......x.......x......." },
    };
    const Way ways[] = {
        { "undo", Restore::undo },
        { "rollback of a commit", Restore::rollbackCommitted },
        { "rollback after finalize", Restore::rollbackFinalized },
        { "lease runs out", Restore::leaseRunsOut },
    };

    for (const auto& song : songs)
    {
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (song.name) + ", " + way.name);
            h.bridge.reset();
            processor = std::make_unique<KadroAudioProcessor>();

            auto section = portableSection ("Section", song.row);
            section.getDynamicObject()->setProperty ("name", song.sectionName);
            section["sequence"][0].getDynamicObject()->setProperty ("name", song.patternName);
            // Starts from a project without sections and puts in the altered one with an ordinary
            // second section, so there are two and index 0 is active.
            auto refused = portableProject ({}, 0);
            refused.getDynamicObject()->setProperty ("sections", juce::Array<juce::var> { section, portableSection ("Outro") });

            SongMode::SectionedProject stored;
            juce::String error;
            ASSERT_TRUE (parseSectionsJson (stored, juce::JSON::toString (refused), error)) << error;
            // The song goes straight into the engine, since applyPortableProject would be the
            // wrong door for one that does not pass the check.
            processor->patternEngine.setProject (stored);
            // If the check accepted this song, the test would pass without showing anything.
            ASSERT_TRUE (processor->validatePortableProject (processor->getPortableProject()).failed());
            h.start();

            // Three records are taken: what the bridge reports, what the engine stores and what is
            // played. The bar covers 16 steps, so for the row of 32 its second half is compared by
            // the two texts alone.
            const auto before = ostrel::mcpJsonText (liveProject());
            const auto songBefore = processor->patternEngine.getProject().toJsonText (false);
            const auto notesBefore = firstBarOf (*processor);
            // Two silent bars would compare as equal, so there must be notes to begin with.
            ASSERT_FALSE (notesBefore.empty());

            const auto assistants = portableProject ({ "Section 1", "Verse", "Chorus" }, 2);
            juce::var response;

            if (way.restore == Restore::undo)
            {
                expectOk (h.setJson (assistants));
                response = h.undo();
            }
            else
            {
                expectOk (h.prepareSet (assistants, "t1", "c1"));
                expectOk (h.transactionStep ("commit", "t1"));

                if (way.restore == Restore::rollbackFinalized)
                    expectOk (h.transactionStep ("finalize", "t1"));

                if (way.restore == Restore::leaseRunsOut)
                {
                    h.advance (ostrel::McpTransactions::leaseMs);
                    const auto status = h.status();
                    EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
                    EXPECT_EQ (status["lastRecoveryError"].toString(), "");
                }
                else
                {
                    response = h.transactionStep ("rollback", "t1");
                }
            }

            // A lease that runs out leaves no response to look at; that case is covered by the
            // live project read below.
            if (way.restore != Restore::leaseRunsOut)
            {
                expectOk (response);
                EXPECT_TRUE ((bool) response["contentChanged"]);
                // The whole text must match, active index included. The assistant's project left
                // section 2 active, which this song of two sections lacks, so its own index 0
                // comes back.
                EXPECT_EQ (ostrel::mcpJsonText (response["project"]), before);
            }

            EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
            EXPECT_EQ (ostrel::mcpJsonText (liveProject()), before);
            EXPECT_EQ (processor->patternEngine.getProject().toJsonText (false), songBefore);
            EXPECT_EQ (firstBarOf (*processor), notesBefore);
            // Comes last because it replaces the project itself. Its undo also brings the refused
            // song back once more, this time after the restore under test.
            expectBridgeIsFree();
        }
    }
}
