/*
 * Carries out the output profile tools on JSON payloads: list, read, validate, create, update,
 * delete and activate. handleOutputProfileTool refreshes the engines, answers the operations that
 * need no stored profile, then looks the profile up and, for update and delete, checks the factory
 * flag and revision before handing over. Saves and deletions go through patternEngine first, then
 * playbackEngine reloads, the change is marked and the response is filled. Failures go through
 * setOutputProfileToolError, which puts a code and payload beside the failed result.
 */
#include "core/OutputProfileTools.h"

#include "core/KadroAudioProcessor.h"
#include "data/DeviceProfileLibrary.h"

namespace OutputProfileTools
{

bool getProfileIdArgument (const juce::var& payload, juce::String& id)
{
    // A missing property comes back as a void value, so the string test covers both an absent id
    // and one of another type; a number is not converted.
    const auto value = payload.getProperty ("profileId", {});

    if (! value.isString())
        return false;

    id = value.toString().trim();
    return id.isNotEmpty();
}

// The caller passes the active id in, so a list can mark all its entries against one reading of
// it.
juce::var outputProfileSummary (const DeviceProfiles::DeviceProfile& kit, const juce::String& activeId)
{
    auto profile = kit.toJson();

    // The id is left out of the nested profile because the summary carries it as profileId;
    // profileFromToolArguments sets it again on profiles that come in.
    if (auto* object = profile.getDynamicObject())
        object->removeProperty ("id");

    auto summary = std::make_unique<juce::DynamicObject>();
    summary->setProperty ("profileId", kit.id);
    summary->setProperty ("revision", kit.getRevision());
    summary->setProperty ("isFactory", kit.isFactory);
    summary->setProperty ("isActive", kit.id == activeId);
    summary->setProperty ("profile", profile);
    // The var takes a counted reference to the raw pointer, so release hands ownership over; until
    // then the unique_ptr would free the object on an early exit.
    return juce::var (summary.release());
}

// No findings give valid true with an empty errors array, so callers can read both members in
// either case.
juce::var profileValidationResultJson (const std::vector<ProfileValidationIssue>& findings)
{
    juce::Array<juce::var> errors;

    for (const auto& finding : findings)
    {
        auto error = std::make_unique<juce::DynamicObject>();
        error->setProperty ("path", finding.path);
        error->setProperty ("message", finding.message);
        errors.add (juce::var (error.release()));
    }

    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("valid", findings.empty());
    result->setProperty ("errors", errors);
    return juce::var (result.release());
}

DeviceProfiles::DeviceProfile profileFromToolArguments (const juce::String& id, const juce::var& profile)
{
    // A juce::var shares its object by reference, so setting the id without a clone would alter
    // the caller's payload.
    auto copy = profile.clone();

    if (auto* object = copy.getDynamicObject())
        object->setProperty ("id", id);

    auto kit = parseDeviceProfileJson (copy);
    // Set after parsing, so whatever the payload says about its id or factory status, the result
    // is a user profile under the given id.
    kit.id = id;
    kit.isFactory = false;
    kit.legacyFactory = false;
    return kit;
}

// Fills the response and returns the failure in one step, so callers can return it directly. The
// message travels in the Result, the code and details in the response.
juce::Result setOutputProfileToolError (ostrel::McpProductResourceResponse& response, const juce::String& code,
                                        const juce::String& message, const juce::var& payload)
{
    response.errorCode = code;
    response.payload = payload.clone();
    return juce::Result::fail (message);
}

} // namespace OutputProfileTools

//==============================================================================
namespace
{
    using namespace OutputProfileTools;

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto result = std::make_unique<juce::DynamicObject>();

        for (const auto& [key, value] : members)
            result->setProperty (key, value);

        return juce::var (result.release());
    }

    juce::String newUserProfileId()
    {
        return "user_" + juce::Uuid().toString().toLowerCase();   // 32 hexadecimal digits, no dashes
    }

    /** The revision rule of the update and delete tools: exactly 64 hexadecimal digits. */
    bool readExpectedRevision (const juce::var& payload, juce::String& revision)
    {
        const auto value = payload.getProperty ("expectedRevision", {});

        if (! value.isString() || ! isWellFormedProfileRevision (value.toString()))
            return false;

        revision = value.toString();
        return true;
    }

    // The return value says whether the payload is acceptable, not what the flag is. A missing key
    // leaves flag at the caller's default, a boolean is copied, and a value such as 1 or "true" is
    // refused.
    bool readFlag (const juce::var& payload, const char* key, bool& flag)
    {
        const auto value = payload.getProperty (key, {});

        if (value.isVoid())
            return true;

        if (! value.isBool())
            return false;

        flag = (bool) value;
        return true;
    }
}

juce::Result KadroAudioProcessor::handleOutputProfileTool (const juce::String& operation, const juce::var& payload,
                                                           ostrel::McpProductResourceResponse& response)
{
    // Must come before the lookups below, so that the existence, active and revision checks work
    // on reloaded profiles.
    refreshMcpProfileState();

    const auto fail = [&response] (const char* code, const char* message, const juce::var& failurePayload = {})
    {
        return setOutputProfileToolError (response, code, message, failurePayload);
    };

    const auto activeId = [this] { return patternEngine.getActiveProfileId(); };

    if (operation == "kadro_list_output_profiles")
    {
        // Read once, so the isActive marks and activeProfileId in the answer agree.
        const auto active = activeId();
        juce::Array<juce::var> profiles;

        for (const auto& kit : patternEngine.getProfiles())
            profiles.add (outputProfileSummary (kit, active));

        response.payload = object ({ { "activeProfileId", active }, { "profiles", profiles } });
        return juce::Result::ok();
    }

    if (operation == "kadro_validate_output_profile")
    {
        // Finding errors in the profile is still a successful call; the verdict is in the
        // payload's valid member.
        response.payload = profileValidationResultJson (validateDeviceProfileJson (payload.getProperty ("profile", {})));
        return juce::Result::ok();
    }

    if (operation == "kadro_create_output_profile")
        return createOutputProfile (payload, response);

    // The name is checked before the id, so an unknown operation is reported as unsupported even
    // when profileId is missing too.
    const bool known = operation == "kadro_get_output_profile" || operation == "kadro_update_output_profile"
                    || operation == "kadro_delete_output_profile" || operation == "kadro_set_active_output_profile";

    if (! known)
        return fail ("UNSUPPORTED_OPERATION", "Unsupported Kadro output profile operation");

    juce::String id;

    if (! getProfileIdArgument (payload, id))
        return fail ("INVALID_REQUEST", "profileId is required");

    const auto stored = patternEngine.findProfile (id);

    if (! stored.has_value())
        return fail ("OUTPUT_PROFILE_NOT_FOUND", "Output profile does not exist");

    if (operation == "kadro_get_output_profile")
    {
        response.payload = outputProfileSummary (*stored, activeId());
        return juce::Result::ok();
    }

    if (operation == "kadro_set_active_output_profile")
    {
        bool preserve = false, restore = false;

        if (! readFlag (payload, "preserveForRollback", preserve) || ! readFlag (payload, "restoreSavedNoteLayers", restore))
            return fail ("INVALID_REQUEST", "profile activation flags must be booleans");

        // Choosing the profile that is already active succeeds without applying it again or
        // marking a change; the flags are still checked but have no effect.
        const bool changes = activeId() != id;

        if (changes && ! applyDeviceProfile (id, preserve, restore))
            return fail ("OUTPUT_PROFILE_ACTIVATION_FAILED", "Could not activate the output profile");

        if (changes)
            markMcpChange (true);

        response.contentChanged = changes;
        response.payload = object ({ { "activeProfileId", id }, { "contentChanged", changes } });
        return juce::Result::ok();
    }

    const bool updating = operation == "kadro_update_output_profile";

    // Comes before the revision checks, so a factory profile is refused whatever revision was
    // sent.
    if (stored->isFactory)
        return updating ? fail ("FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be changed")
                        : fail ("FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be deleted");

    juce::String expectedRevision;

    if (! readExpectedRevision (payload, expectedRevision))
        return fail ("EXPECTED_REVISION_REQUIRED", "expectedRevision must be a SHA-256 revision");

    // The revision is hexadecimal text, so letter case does not matter. The same value is passed
    // on to the engine's save or delete, which can still report a conflict if the profile changes
    // after this check.
    if (! stored->getRevision().equalsIgnoreCase (expectedRevision))
        return fail ("REVISION_CONFLICT", "Output profile changed after it was read");

    if (updating)
        return updateOutputProfile (*stored, expectedRevision, payload, response);

    return deleteOutputProfile (*stored, expectedRevision, payload, response);
}

juce::Result KadroAudioProcessor::createOutputProfile (const juce::var& payload, ostrel::McpProductResourceResponse& response)
{
    const auto profile = payload.getProperty ("profile", {});
    const auto findings = validateDeviceProfileJson (profile);

    if (! findings.empty())
        return setOutputProfileToolError (response, "VALIDATION_FAILED", findings.front().message,
                                          profileValidationResultJson (findings));

    // Read before anything is saved, so a malformed flag leaves no new profile behind.
    bool activate = false;

    if (! readFlag (payload, "activate", activate))
        return setOutputProfileToolError (response, "INVALID_REQUEST", "activate must be a boolean");

    // The store creates the file only when it does not exist yet, so a kit another process
    // wrote under the same id meanwhile is never overwritten: the next id is tried instead.
    juce::String createdId;

    for (int attempt = 0; attempt < 4 && createdId.isEmpty(); ++attempt)
    {
        const auto candidate = newUserProfileId();

        if (patternEngine.findProfile (candidate).has_value())
            continue;

        const auto kit = profileFromToolArguments (candidate, profile);

        if (patternEngine.saveUserProfile (kit, {}, nullptr, true))
        {
            createdId = candidate;
            break;
        }

        // A failed save with no file of that name is not an id clash, so another id would not help
        // and the loop gives up. When the file exists, the next attempt draws a new id.
        if (! DeviceProfileLibrary::profilesFolder().getChildFile (candidate + ".json").exists())
            return setOutputProfileToolError (response, "OUTPUT_PROFILE_WRITE_FAILED", "Could not save the output profile");
    }

    // Reached with an empty id only when all four candidates were taken.
    if (createdId.isEmpty())
        return setOutputProfileToolError (response, "OUTPUT_PROFILE_ID_CONFLICT", "Could not generate a unique output profile ID");

    // Lets playbackEngine pick up the new profile before applyDeviceProfile may switch to it.
    playbackEngine.reloadProfiles (nullptr, true);

    if (activate && ! applyDeviceProfile (createdId, false, false))
    {
        // Undoes the creation in both engines, and returns without marking a change or setting
        // contentChanged.
        patternEngine.deleteUserProfile (createdId, {});
        playbackEngine.reloadProfiles (nullptr, true);
        return setOutputProfileToolError (response, "OUTPUT_PROFILE_ACTIVATION_FAILED", "Profile was created but could not be activated");
    }

    // The counter and stamp move for any creation, but the host is told only when the new profile
    // also became active.
    markMcpChange (activate);
    // Answers with the profile as the engine now holds it, or with one rebuilt from the arguments
    // if the lookup finds nothing.
    const auto created = patternEngine.findProfile (createdId).value_or (profileFromToolArguments (createdId, profile));
    const auto active = patternEngine.getActiveProfileId();
    response.contentChanged = true;
    response.payload = object ({ { "activeProfileId", active },
                                 { "profile", outputProfileSummary (created, active) },
                                 { "contentChanged", true } });
    return juce::Result::ok();
}

juce::Result KadroAudioProcessor::updateOutputProfile (const DeviceProfiles::DeviceProfile& stored, const juce::String& expectedRevision,
                                                       const juce::var& payload, ostrel::McpProductResourceResponse& response)
{
    const auto profile = payload.getProperty ("profile", {});
    const auto findings = validateDeviceProfileJson (profile);

    if (! findings.empty())
        return setOutputProfileToolError (response, "VALIDATION_FAILED", findings.front().message,
                                          profileValidationResultJson (findings));

    // Built under the stored id, so an id inside the payload cannot rename the profile or redirect
    // the write.
    const auto updated = profileFromToolArguments (stored.id, profile);

    // Equal revisions mean there is nothing to write, so the save, the reload and the change mark
    // are skipped and the stored profile is returned.
    if (updated.getRevision() == stored.getRevision())
    {
        const auto active = patternEngine.getActiveProfileId();
        response.payload = object ({ { "activeProfileId", active },
                                     { "profile", outputProfileSummary (stored, active) },
                                     { "contentChanged", false } });
        return juce::Result::ok();
    }

    bool conflict = false;

    // conflict separates a profile that changed since the revision was read from a plain write
    // failure. Both return before playbackEngine reloads, so it is not touched by a failed update.
    if (! patternEngine.saveUserProfile (updated, expectedRevision, &conflict, false))
        return conflict ? setOutputProfileToolError (response, "REVISION_CONFLICT", "Output profile changed after it was read")
                        : setOutputProfileToolError (response, "OUTPUT_PROFILE_WRITE_FAILED", "Could not update the output profile");

    playbackEngine.reloadProfiles (nullptr, false);   // the updated kit's channels take effect

    const auto active = patternEngine.getActiveProfileId();
    // Updating a profile that is not active still counts as a change for the bridge, but the host
    // is not told.
    markMcpChange (stored.id == active);
    const auto saved = patternEngine.findProfile (stored.id).value_or (updated);
    response.contentChanged = true;
    response.payload = object ({ { "activeProfileId", active },
                                 { "profile", outputProfileSummary (saved, active) },
                                 { "contentChanged", true } });
    return juce::Result::ok();
}

juce::Result KadroAudioProcessor::deleteOutputProfile (const DeviceProfiles::DeviceProfile& stored, const juce::String& expectedRevision,
                                                       const juce::var& payload, ostrel::McpProductResourceResponse& response)
{
    const auto replacementValue = payload.getProperty ("replacementProfileId", {});
    juce::String replacement;

    // Trimming makes a blank string count as no replacement, the same as a missing one; other
    // types are refused.
    if (replacementValue.isString())
        replacement = replacementValue.toString().trim();
    else if (! replacementValue.isVoid())
        return setOutputProfileToolError (response, "INVALID_REQUEST", "replacementProfileId must be a string");

    if (replacement == stored.id)
        return setOutputProfileToolError (response, "INVALID_REPLACEMENT_PROFILE", "Replacement profile must differ from the deleted profile");

    // A replacement that is named must exist even when the deleted profile is not active, although
    // it is applied only when it is.
    if (replacement.isNotEmpty() && ! patternEngine.findProfile (replacement).has_value())
        return setOutputProfileToolError (response, "OUTPUT_PROFILE_NOT_FOUND", "Replacement output profile does not exist");

    // Noted before the switch below, because afterwards the active id is the replacement's and the
    // rollback and host notice could no longer be decided.
    const bool wasActive = patternEngine.getActiveProfileId() == stored.id;

    if (wasActive && replacement.isEmpty())
        return setOutputProfileToolError (response, "OUTPUT_PROFILE_REPLACEMENT_REQUIRED",
                                          "This output profile is active; select a replacement before deleting it");

    // The replacement keeps the deleted kit's note choices parked, so a failed delete can
    // give them back when it makes the kit active again.
    if (wasActive && ! applyDeviceProfile (replacement, true, false))
        return setOutputProfileToolError (response, "OUTPUT_PROFILE_ACTIVATION_FAILED", "Could not activate the replacement output profile");

    bool conflict = false;

    if (! patternEngine.deleteUserProfile (stored.id, expectedRevision, &conflict))
    {
        // The flags mirror the switch above: that one preserved the note choices, this one asks
        // for them back.
        if (wasActive)
            applyDeviceProfile (stored.id, false, true);

        return conflict ? setOutputProfileToolError (response, "REVISION_CONFLICT", "Output profile changed after it was read")
                        : setOutputProfileToolError (response, "OUTPUT_PROFILE_DELETE_FAILED", "Could not delete the output profile");
    }

    playbackEngine.reloadProfiles (nullptr, true);
    markMcpChange (wasActive);
    response.contentChanged = true;
    // Read after the deletion, so it names the replacement when one took over.
    response.payload = object ({ { "activeProfileId", patternEngine.getActiveProfileId() },
                                 { "profileId", stored.id },
                                 { "deleted", true },
                                 { "contentChanged", true } });
    return juce::Result::ok();
}
