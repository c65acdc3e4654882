/*
 * Calls the assistant's output profile tools on a real processor and checks the answer, the kit
 * files and both engines. A call passes an operation name and a JSON-like payload to
 * handleOutputProfileTool and gets back a result plus a response with an error code, a payload and
 * a change flag. Updates and deletes of user kits must name the revision last read, so the tests
 * fetch it through the get tool just before they need it. The remaining cases cover the undoing of
 * a failed delete and the project description, which also picks up kit files written from outside.
 */
#include <gtest/gtest.h>

#include "core/KadroAudioProcessor.h"
#include "core/OutputProfileTools.h"
#include "data/DeviceProfileLibrary.h"
#include "data/KitTestFolder.h"
#include "kit/platform/NamedLock.h"

// The assistant's kit tools called the way the bridge calls them.

namespace
{
    // Keeps both halves of an answer together: the result carries success or the sentence for the
    // user, the response the error code and data. A key missing from the payload reads as a void
    // var, so a check on it fails instead of crashing.
    struct ToolAnswer
    {
        juce::Result result = juce::Result::ok();
        ostrel::McpProductResourceResponse response;

        juce::var payload (const char* key) const   { return response.payload.getProperty (key, {}); }
    };

    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        // The unique_ptr owns the object while its properties are set; release then hands it to
        // the var, whose reference count frees it.
        auto object = std::make_unique<juce::DynamicObject>();
        for (const auto& [key, value] : members)
            object->setProperty (key, value);
        return juce::var (object.release());
    }

    // Gives every test its own kit folder and processor, with helpers that go through the tools
    // rather than around them, so a helper call changes state just as an assistant's call would.
    class OutputProfileToolTest : public ::testing::Test
    {
    protected:
        ToolAnswer call (const juce::String& operation, const juce::var& payload = makeObject ({}))
        {
            ToolAnswer answer;
            answer.result = processor->handleOutputProfileTool (operation, payload, answer.response);
            return answer;
        }

        /** A valid kit body: the General MIDI kit in the tools' form, renamed. */
        juce::var kitBody (const juce::String& name = "Assistant Kit") const
        {
            // Works on a copy, so the new name never reaches the factory kit inside the engine.
            auto kit = *processor->patternEngine.findProfile ("gm_standard");
            kit.name = name;
            auto json = kit.toJson();
            // Kit bodies travel without an id: a create makes up its own, and an update takes it
            // from profileId.
            json.getDynamicObject()->removeProperty ("id");
            return json;
        }

        juce::String create (const juce::String& name, bool activate)
        {
            const auto answer = call ("kadro_create_output_profile", makeObject ({ { "profile", kitBody (name) }, { "activate", activate } }));
            // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function
            // that returns void. After a failed create the returned id is empty.
            EXPECT_TRUE (answer.result.wasOk()) << answer.result.getErrorMessage();
            return answer.payload ("profile").getProperty ("profileId", {}).toString();
        }

        // Asks the tool each time instead of caching, so the value is current at the moment of the
        // call.
        juce::String revisionOf (const juce::String& id)
        {
            return call ("kadro_get_output_profile", makeObject ({ { "profileId", id } })).payload ("revision").toString();
        }

        // The order of these two members matters: the folder has to be in place before the
        // processor is constructed and reads its kits, and in reverse order of destruction the
        // processor goes first.
        KitTestFolder folder;
        std::unique_ptr<KadroAudioProcessor> processor = std::make_unique<KadroAudioProcessor>();
    };
}

TEST_F (OutputProfileToolTest, RefusalsAnswerWithTheirCodeAndSentence)
{
    // Created without being activated, so gm_standard stays active and the delete cases below are
    // refused for their arguments, not for deleting the active kit.
    const auto user = create ("Mine", false);
    auto invalid = kitBody();
    invalid.getDynamicObject()->removeProperty ("name");

    struct Case { const char* operation; juce::var payload; const char* code; const char* message; };
    // The payloads, including each revisionOf call, are evaluated while this array is built,
    // before any case runs. They stay valid because a refused call must leave the kit as it was.
    // The cases also fix the order of the checks: a factory kit is refused although no revision
    // was sent, and a bad revision is reported although the update has no profile. A revision cut
    // to 63 characters fails the format check, while one of 64 gets as far as the comparison. The
    // replacement id with a leading space still counts as the same kit, so ids are trimmed before
    // they are compared.
    const Case cases[] = {
        { "kadro_get_output_profile", makeObject ({ { "profileId", 7 } }), "INVALID_REQUEST", "profileId is required" },
        { "kadro_get_output_profile", makeObject ({ { "profileId", "  " } }), "INVALID_REQUEST", "profileId is required" },
        { "kadro_get_output_profile", makeObject ({ { "profileId", "nope" } }), "OUTPUT_PROFILE_NOT_FOUND", "Output profile does not exist" },
        { "kadro_create_output_profile", makeObject ({ { "profile", kitBody() }, { "activate", "yes" } }), "INVALID_REQUEST", "activate must be a boolean" },
        { "kadro_update_output_profile", makeObject ({ { "profileId", "gm_standard" }, { "profile", kitBody() } }), "FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be changed" },
        { "kadro_delete_output_profile", makeObject ({ { "profileId", "gm_standard" } }), "FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be deleted" },
        { "kadro_update_output_profile", makeObject ({ { "profileId", user }, { "expectedRevision", revisionOf (user).dropLastCharacters (1) } }),
          "EXPECTED_REVISION_REQUIRED", "expectedRevision must be a SHA-256 revision" },
        { "kadro_update_output_profile", makeObject ({ { "profileId", user }, { "expectedRevision", juce::String::repeatedString ("0", 64) } }),
          "REVISION_CONFLICT", "Output profile changed after it was read" },
        { "kadro_delete_output_profile", makeObject ({ { "profileId", user }, { "expectedRevision", revisionOf (user) }, { "replacementProfileId", 3 } }),
          "INVALID_REQUEST", "replacementProfileId must be a string" },
        { "kadro_delete_output_profile", makeObject ({ { "profileId", user }, { "expectedRevision", revisionOf (user) }, { "replacementProfileId", " " + user } }),
          "INVALID_REPLACEMENT_PROFILE", "Replacement profile must differ from the deleted profile" },
        { "kadro_delete_output_profile", makeObject ({ { "profileId", user }, { "expectedRevision", revisionOf (user) }, { "replacementProfileId", "gone" } }),
          "OUTPUT_PROFILE_NOT_FOUND", "Replacement output profile does not exist" },
        { "kadro_set_active_output_profile", makeObject ({ { "profileId", user }, { "preserveForRollback", 1 } }),
          "INVALID_REQUEST", "profile activation flags must be booleans" },
        { "kadro_rename_output_profile", makeObject ({}), "UNSUPPORTED_OPERATION", "Unsupported Kadro output profile operation" },
    };

    for (const auto& c : cases)
    {
        // Names the operation and payload in a failure message, since several cases share an
        // operation and even an error code.
        SCOPED_TRACE (juce::String (c.operation) + " " + juce::JSON::toString (c.payload, true));
        const auto answer = call (c.operation, c.payload);
        EXPECT_TRUE (answer.result.failed());
        EXPECT_EQ (answer.response.errorCode, c.code);
        EXPECT_EQ (answer.result.getErrorMessage(), c.message);
        // A refusal carries no payload at all, unlike the failed validation further down, which
        // returns its findings.
        EXPECT_TRUE (answer.response.payload.isVoid());
        EXPECT_FALSE (answer.response.contentChanged);
    }

    // an invalid kit: "valid" false from the check, the findings with a failed create
    const auto checked = call ("kadro_validate_output_profile", makeObject ({ { "profile", invalid } }));
    // An invalid kit is a successful check with a negative answer, so the result is ok and the
    // verdict is in the payload.
    EXPECT_TRUE (checked.result.wasOk());
    EXPECT_FALSE ((bool) checked.payload ("valid"));
    EXPECT_GT (checked.payload ("errors").size(), 0);

    // Both the kit and the activate flag are wrong here, and the answer is about the kit, so the
    // kit is validated before the flag is looked at. With a valid kit the same flag gave
    // INVALID_REQUEST above.
    const auto refused = call ("kadro_create_output_profile", makeObject ({ { "profile", invalid }, { "activate", "yes" } }));
    EXPECT_EQ (refused.response.errorCode, "VALIDATION_FAILED");
    EXPECT_FALSE ((bool) refused.payload ("valid"));
    // The sentence of the failed create is the message of the first finding, so the two must not
    // be worded separately.
    EXPECT_EQ (refused.result.getErrorMessage(), refused.payload ("errors")[0].getProperty ("message", {}).toString());
}

TEST_F (OutputProfileToolTest, CreateListGetUpdateAndActivate)
{
    const auto countersBefore = processor->kitChangeCounter.load();
    const auto id = create ("Mine", false);
    // The wildcard fixes the prefix and the length, and the next line the alphabet. Both are
    // needed, as containsOnly would also accept an empty or shorter rest.
    EXPECT_TRUE (id.matchesWildcard ("user_????????????????????????????????", false));
    EXPECT_TRUE (id.substring (5).containsOnly ("0123456789abcdef"));
    EXPECT_TRUE (folder.profiles().getChildFile (id + ".json").existsAsFile());
    // One create must count as one kit change, even though it both writes a file and updates the
    // engines.
    EXPECT_EQ (processor->kitChangeCounter.load(), countersBefore + 1);
    EXPECT_NE (processor->lastMcpChangeMs.load(), 0u);

    const auto list = call ("kadro_list_output_profiles");
    EXPECT_EQ (list.payload ("activeProfileId").toString(), "gm_standard");
    EXPECT_EQ (list.payload ("profiles").size(), (int) processor->patternEngine.getProfiles().size());
    // gm_standard is first in the list and still active, because the new kit was created with
    // activate set to false.
    EXPECT_EQ (list.payload ("profiles")[0].getProperty ("profileId", {}).toString(), "gm_standard");
    EXPECT_TRUE ((bool) list.payload ("profiles")[0].getProperty ("isActive", {}));

    // The spaces around the id are trimmed, so this finds the factory kit instead of answering
    // OUTPUT_PROFILE_NOT_FOUND.
    const auto padded = call ("kadro_get_output_profile", makeObject ({ { "profileId", "  gm_standard " } }));
    EXPECT_TRUE (padded.result.wasOk());
    EXPECT_TRUE ((bool) padded.payload ("isFactory"));
    EXPECT_FALSE (padded.payload ("profile").hasProperty ("id"));
    EXPECT_EQ (padded.payload ("revision").toString(), processor->patternEngine.findProfile ("gm_standard")->getRevision());

    // the same kit under an upper-case revision: accepted, nothing written
    const auto revision = revisionOf (id);
    const auto same = call ("kadro_update_output_profile",
                            makeObject ({ { "profileId", id }, { "expectedRevision", revision.toUpperCase() }, { "profile", kitBody ("Mine") } }));
    EXPECT_TRUE (same.result.wasOk()) << same.result.getErrorMessage();
    EXPECT_FALSE ((bool) same.payload ("contentChanged"));
    EXPECT_FALSE (same.response.contentChanged);

    // The revision read earlier is still good, because the identical update before this one wrote
    // nothing. This update does change the kit, which makes that same revision stale for the next
    // call.
    const auto renamed = call ("kadro_update_output_profile",
                               makeObject ({ { "profileId", id }, { "expectedRevision", revision }, { "profile", kitBody ("Renamed") } }));
    EXPECT_TRUE (renamed.result.wasOk()) << renamed.result.getErrorMessage();
    EXPECT_TRUE (renamed.response.contentChanged);
    EXPECT_NE (revisionOf (id), revision);
    EXPECT_EQ (processor->patternEngine.findProfile (id)->name, "Renamed");

    // The same revision that was just accepted is now refused, so a second writer cannot overwrite
    // a change it has not read.
    const auto stale = call ("kadro_update_output_profile",
                             makeObject ({ { "profileId", id }, { "expectedRevision", revision }, { "profile", kitBody ("Again") } }));
    EXPECT_EQ (stale.response.errorCode, "REVISION_CONFLICT");

    const auto counters = processor->kitChangeCounter.load();
    // Activating the kit that is already active succeeds but reports no change and leaves the
    // counter alone.
    const auto unchanged = call ("kadro_set_active_output_profile", makeObject ({ { "profileId", "gm_standard" } }));
    EXPECT_TRUE (unchanged.result.wasOk());
    EXPECT_FALSE ((bool) unchanged.payload ("contentChanged"));
    EXPECT_EQ (processor->kitChangeCounter.load(), counters);

    const auto activated = call ("kadro_set_active_output_profile", makeObject ({ { "profileId", id } }));
    EXPECT_TRUE ((bool) activated.payload ("contentChanged"));
    // The pattern engine and the playback engine each keep an active profile id, so an activation
    // has to reach both.
    EXPECT_EQ (processor->patternEngine.getActiveProfileId(), id);
    EXPECT_EQ (processor->playbackEngine.getActiveProfileId(), id);
}

TEST_F (OutputProfileToolTest, DeletingTheActiveKitNeedsAReplacement)
{
    const auto id = create ("Active", true);
    ASSERT_EQ (processor->patternEngine.getActiveProfileId(), id);

    // The revision is correct here, so the missing replacement is the one thing left to refuse.
    const auto withoutReplacement = call ("kadro_delete_output_profile", makeObject ({ { "profileId", id }, { "expectedRevision", revisionOf (id) } }));
    EXPECT_EQ (withoutReplacement.response.errorCode, "OUTPUT_PROFILE_REPLACEMENT_REQUIRED");
    EXPECT_EQ (withoutReplacement.result.getErrorMessage(), "This output profile is active; select a replacement before deleting it");

    // The refused delete left the kit and its revision alone, so the same request goes through
    // once a replacement is named. The replacement becomes active in both engines, and the deleted
    // kit disappears from disk and from the pattern engine.
    const auto deleted = call ("kadro_delete_output_profile",
                               makeObject ({ { "profileId", id }, { "expectedRevision", revisionOf (id) }, { "replacementProfileId", "tr8s" } }));
    EXPECT_TRUE (deleted.result.wasOk()) << deleted.result.getErrorMessage();
    EXPECT_EQ (deleted.payload ("activeProfileId").toString(), "tr8s");
    EXPECT_TRUE ((bool) deleted.payload ("deleted"));
    EXPECT_EQ (processor->playbackEngine.getActiveProfileId(), "tr8s");
    EXPECT_FALSE (folder.profiles().getChildFile (id + ".json").exists());
    EXPECT_FALSE (processor->patternEngine.findProfile (id).has_value());
}

TEST_F (OutputProfileToolTest, AFailedDeleteGivesTheKitAndItsNoteChoicesBack)
{
    const auto id = create ("Chosen", true);

    // a row with more than one variant, set to its second note
    int row = -1, note = -1;
    // The row < 0 test keeps the first suitable row. Its second note is taken so that the choice
    // differs from the first candidate.
    for (const auto& [candidateRow, notes] : processor->patternEngine.getRowCandidateNotes())
        if (notes.size() > 1 && row < 0)
            row = candidateRow, note = notes[1];

    // Stops the test if no row offers a choice, since selecting row -1 would prove nothing.
    ASSERT_GE (row, 0);
    processor->patternEngine.selectRowNote (row, note);
    // Taken before the delete, because switching to the replacement kit and back must end with
    // exactly this selection.
    const auto chosen = processor->patternEngine.getVariantSelection();

    // The store cannot take its lock, so the delete fails after the replacement was activated.
    const auto blocker = folder.base.getChildFile ("not-a-lock-folder");
    // A plain file stands where the lock folder's parent would have to be, so the folder below it
    // cannot be created.
    blocker.replaceWithText ("x");
    ostrel::NamedLock::setLockFolderForTesting (blocker.getChildFile ("locks"));

    // The revision is read with the lock already blocked, and the answer is still a failed delete
    // rather than a revision error, so reading a kit does not need the lock.
    const auto failed = call ("kadro_delete_output_profile",
                              makeObject ({ { "profileId", id }, { "expectedRevision", revisionOf (id) }, { "replacementProfileId", "tr8s" } }));
    // The lock folder is a static setting that outlives this test, so it is put back straight
    // after the call, before any check runs.
    ostrel::NamedLock::setLockFolderForTesting (folder.base.getChildFile ("locks"));

    EXPECT_EQ (failed.response.errorCode, "OUTPUT_PROFILE_DELETE_FAILED");
    EXPECT_EQ (failed.result.getErrorMessage(), "Could not delete the output profile");
    // Restoring the active kit alone is not enough: the note choices made for it have to come back
    // as well, and the kit file must still be there.
    EXPECT_EQ (processor->patternEngine.getActiveProfileId(), id);
    EXPECT_EQ (processor->patternEngine.getVariantSelection(), chosen);
    EXPECT_TRUE (folder.profiles().getChildFile (id + ".json").existsAsFile());
}

TEST_F (OutputProfileToolTest, PresenceDescribesTheProjectAndTheClockNeverStampsZero)
{
    const auto description = processor->makeMcpDescription();
    EXPECT_EQ (description.product, "Kadro");
    // A literal, so it has to be changed together with the plug-in's version.
    EXPECT_EQ (description.pluginVersion, "1.3.8");
    EXPECT_TRUE (description.writable);
    EXPECT_EQ (description.sectionCount, 1);
    EXPECT_EQ (description.activeSectionName, "Section 1");
    EXPECT_TRUE (description.displayName.isEmpty());
    EXPECT_EQ (processor->getMcpInstanceId().length(), 36);

    // a kit file written by someone else is picked up before the next description
    const auto counters = processor->kitChangeCounter.load();
    // Starts from a copy of a valid kit and gives it an id that matches its file name and a
    // cleared factory flag, so it loads as a user kit.
    auto kit = *processor->patternEngine.findProfile ("gm_standard");
    kit.id = "user_elsewhere";
    kit.name = "Elsewhere";
    kit.isFactory = false;
    folder.writeProfileFile ("user_elsewhere.json", kit.toCanonicalText());
    // Called for its side effect: the description is thrown away, but making it rescans the kit
    // folder. One new file raises the counter by one and reaches both engines.
    processor->makeMcpDescription();
    EXPECT_EQ (processor->kitChangeCounter.load(), counters + 1);
    EXPECT_TRUE (processor->patternEngine.findProfile ("user_elsewhere").has_value());
    EXPECT_TRUE (processor->playbackEngine.findProfile ("user_elsewhere").has_value());

    // the assistant's project change stamps the time but is no kit change
    processor->lastMcpChangeMs.store (0);
    // The stamp was set to 0 just before, so a nonzero value afterwards can only come from this
    // call.
    processor->noteMcpChange ("c1");
    EXPECT_NE (processor->lastMcpChangeMs.load(), 0u);
    EXPECT_EQ (processor->kitChangeCounter.load(), counters + 1);
}
