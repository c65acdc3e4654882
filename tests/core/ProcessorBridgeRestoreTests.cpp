#include <gtest/gtest.h>

#include "bridge/BridgeHarness.h"
#include "core/KadroAudioProcessor.h"
#include "core/ProcessorBridge.h"
#include "data/KitTestFolder.h"
#include "data/SectionsJson.h"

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

    juce::var portableSection (const juce::String& name, const juce::String& row = "x...x...x...x...")
    {
        return parse (R"({"name": ")" + name + R"(", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0,
                          "sequence": [{"name": "Beat", "instruments": {"BD": ")" + row + R"("}}]})");
    }

    juce::var portableProject (const juce::StringArray& sectionNames, int activeSectionIndex)
    {
        juce::Array<juce::var> sections;
        for (const auto& name : sectionNames)
            sections.add (portableSection (name));

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("activeSectionIndex", activeSectionIndex);
        object->setProperty ("sectionPlaybackMode", "loopSection");
        object->setProperty ("sections", sections);
        return juce::var (object.release());
    }

    /** The section names, joined by commas. */
    juce::String sectionNamesOf (const juce::var& project)
    {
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
            h.makeConfig = [this] (const juce::File& root)
            {
                auto config = ProcessorBridge::makeConfig (*processor);
                config.rootPath = root;
                return config;
            };
        }

        ~ProcessorBridgeRestoreTest() override
        {
            h.bridge.reset();   // its callbacks reach the processor
        }

        /** The project the user starts with, installed before the bridge starts. */
        void startWith (const juce::var& project)
        {
            ASSERT_TRUE (processor->applyPortableProject (project).wasOk());
            h.start();
        }

        /** A click on a section tile, as either of two open editors makes it. */
        void userSelects (int section)
        {
            ASSERT_TRUE (processor->patternEngine.selectSection (section));
        }

        juce::var liveProject()   { return h.askOperation ("get_json")["project"]; }

        /** The bridge answers every kind of request again: nothing is left holding it. */
        void expectBridgeIsFree()
        {
            EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
            const auto live = liveProject();
            expectOk (h.setJson (portableProject ({ "Section 1", "Free" }, 1)));
            expectOk (h.undo());
            EXPECT_EQ (sectionNamesOf (liveProject()), sectionNamesOf (live));
        }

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
        h.bridge.reset();
        processor = std::make_unique<KadroAudioProcessor>();
        startWith (earlier);

        if (c.restore == Restore::undo)
        {
            expectOk (h.setJson (bigger));
        }
        else
        {
            expectOk (h.prepareSet (bigger, "t1", "c1"));
            expectOk (h.transactionStep ("commit", "t1"));

            if (c.restore == Restore::rollbackFinalized)
                expectOk (h.transactionStep ("finalize", "t1"));
        }

        ASSERT_EQ (processor->patternEngine.getActiveSectionIndex(), 2);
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
        userSelects (2);
        liveProject();   // the assistant reads while the user is on the last section
        userSelects (0);

        const auto sent = portableProject (c.sent, c.sentIndex);
        juce::var response;

        if (c.transaction)
        {
            expectOk (h.prepareSet (sent, "t1", "c1"));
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
    expectError (h.setJson (portableProject ({ "Section 1" }, 4)),
                 "VALIDATION_FAILED", "Portable Kadro activeSectionIndex is invalid");
}

TEST_F (ProcessorBridgeRestoreTest, ARestoreThatTheProjectRefusesStillEndsTheTransaction)
{
    // The user's project holds a 32-step row, which portable projects cannot carry: the
    // assistant's change applies, but the project from before it can never be restored.
    SongMode::SectionedProject wide;
    juce::String error;
    ASSERT_TRUE (parseSectionsJson (wide, R"({"activeSectionIndex": 0, "sections": [{"name": "Wide", "sequence":
        [{"name": "Long", "instruments": {"BD": "x.......x.......x.......x......."}}]}]})", error)) << error;
    processor->patternEngine.setProject (wide);
    h.start();

    expectOk (h.prepareSet (portableProject ({ "Section 1", "Verse" }, 1), "t1", "c1"));
    expectOk (h.transactionStep ("commit", "t1"));
    userSelects (0);
    userSelects (1);

    const auto refusal = "Each Kadro instrument row must contain exactly 16 valid steps";
    expectError (h.transactionStep ("rollback", "t1"), "APPLY_FAILED", refusal);
    EXPECT_EQ (h.status()["phase"].toString(), "COMMITTED");   // the assistant may try again

    // The lease runs out: the automatic rollback fails the same way and is retried for a
    // while, then given up; the committed project stays.
    h.advance (ostrel::McpTransactions::leaseMs);
    EXPECT_EQ (h.status()["phase"].toString(), "COMMITTED");
    EXPECT_EQ (h.status()["lastRecoveryError"].toString(), refusal);

    for (juce::int64 waited = 0; waited < ostrel::McpTransactions::recoveryGiveUpMs; waited += ostrel::McpTransactions::recoveryRetryMs)
        h.advance (ostrel::McpTransactions::recoveryRetryMs);

    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
    EXPECT_EQ (status["lastRecoveryError"].toString(),
               juce::String ("Automatic rollback failed; the transaction was closed without it: ") + refusal);
    EXPECT_EQ (sectionNamesOf (liveProject()), "Section 1,Verse");

    expectError (h.transactionStep ("rollback", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    expectError (h.transactionStep ("finalize", "t1"), "DUPLICATE_TRANSACTION", "transactionId has already completed");
    expectOk (h.setJson (portableProject ({ "Section 1" }, 0)));
    expectOk (h.prepareSet (portableProject ({ "Section 1", "Bridge" }, 0), "t2", "c2"));
}
