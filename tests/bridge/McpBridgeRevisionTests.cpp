/*
 * Covers how the bridge turns an exported project into comparable text and decides from it whether
 * the project has changed. Canonical JSON comes first: sorted keys, whole numbers as integers, and
 * refusal of what JSON cannot hold. The content revision is then built from that text without the
 * volatile top-level keys, and the revision number rises when this content differs from the last.
 * Candidates go through the same steps, plus an optional normalizer and the replacement of
 * out-of-date volatile values. Some tests call the functions directly, others watch answers and
 * the presence file through a BridgeHarness.
 */
#include "bridge/BridgeHarness.h"
#include "bridge/McpCanonicalJson.h"
#include "bridge/McpProjectState.h"

#include <limits>

namespace ostrel::testing
{

namespace
{
    // A var can hold this, but it is not a DynamicObject, so it has no properties that could be
    // written as JSON.
    struct ForeignObject : juce::ReferenceCountedObject {};

    juce::var parse (const juce::String& text)
    {
        return juce::JSON::parse (text);
    }

    // A failure is returned as text too, so that a failed comparison prints the reason.
    juce::String canonicalText (const juce::var& value)
    {
        juce::var canonical;
        const auto result = canonicalizeJson (value, canonical);
        return result.wasOk() ? juce::JSON::toString (canonical, true) : "FAILED: " + result.getErrorMessage();
    }
}

TEST (McpBridgeCanonicalJson, SortsKeysByBytesAndWritesWholeNumbersAsIntegers)
{
    // Sorting reaches into nested objects, while arrays keep their order; 3.0 becomes 3 and 2.5
    // stays as it is.
    EXPECT_EQ (canonicalText (parse (R"({"b": 1, "a": {"d": 1.0, "c": [2.5, 3.0]}})")),
               R"({"a": {"c": [2.5, 3], "d": 1}, "b": 1})");
    // Byte order puts capitals before small letters and "a" before the longer "ab". The UTF-8 form
    // of é starts with 0xC3, above "z" at 0x7A, so it comes last.
    EXPECT_EQ (canonicalText (parse (juce::String::fromUTF8 (R"({"a": 1, "Z": 2, "é": 3, "z": 4, "ab": 5})"))),
               R"({"Z": 2, "a": 1, "ab": 5, "z": 4, "\u00e9": 3})");

    juce::var canonical;
    // This is 2^63, one more than the largest int64, so it has to stay a double. The negative
    // value below is exactly the smallest int64 and can become an integer.
    ASSERT_TRUE (canonicalizeJson (juce::var (9223372036854775808.0), canonical).wasOk());
    EXPECT_TRUE (canonical.isDouble());
    ASSERT_TRUE (canonicalizeJson (juce::var (-9223372036854775808.0), canonical).wasOk());
    EXPECT_TRUE (canonical.isInt64());
    EXPECT_EQ ((juce::int64) canonical, std::numeric_limits<juce::int64>::min());
}

TEST (McpBridgeCanonicalJson, RefusesWhatJsonCannotHold)
{
    struct Case { const char* label; juce::var value; const char* message; };

    // Puts the value second in a list inside an object, so that it is found only if the check goes
    // through every level.
    auto withInside = [] (juce::var inner)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("list", juce::Array<juce::var> { 1, inner });
        return juce::var (object.release());
    };

    const Case cases[] = {
        { "undefined", withInside (juce::var::undefined()), "Project contains a non-JSON value" },
        { "binary", withInside (juce::var (juce::MemoryBlock (4, true))), "Project contains a non-JSON value" },
        { "infinity", withInside (std::numeric_limits<double>::infinity()), "Project contains a non-finite number" },
        { "NaN", withInside (std::numeric_limits<double>::quiet_NaN()), "Project contains a non-finite number" },
        { "foreign object", withInside (juce::var (new ForeignObject())), "Project contains an unsupported object" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Filled beforehand to show that a refusal leaves the caller's output as it was.
        juce::var output ("untouched");
        const auto result = canonicalizeJson (c.value, output);
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_EQ (output.toString(), "untouched");
    }
}

TEST (McpBridgeRevisions, VolatileKeysAreNotContent)
{
    const juce::StringArray keys { "activeSectionIndex" };
    const auto a = FakeBridgeProduct::makeProject (3, 0);
    const auto b = FakeBridgeProduct::makeProject (3, 1);

    // The projects differ in their section index alone: the content text leaves that key out, the
    // full text keeps it.
    EXPECT_EQ (contentRevisionText (a, keys), contentRevisionText (b, keys));
    EXPECT_NE (mcpJsonText (a), mcpJsonText (b));
    EXPECT_EQ (sha256HexOfText ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Only top-level keys are volatile.
    const auto nestedA = parse (R"({"x": {"activeSectionIndex": 1}})");
    const auto nestedB = parse (R"({"x": {"activeSectionIndex": 2}})");
    EXPECT_NE (contentRevisionText (nestedA, keys), contentRevisionText (nestedB, keys));
}

TEST (McpBridgeRevisions, RevisionCountsContentChanges)
{
    BridgeHarness h;
    EXPECT_EQ (h.revision(), 1);

    h.tick();
    EXPECT_EQ (h.revision(), 1);   // same project exported again

    h.product.project = FakeBridgeProduct::makeProject (2);
    // An edit made outside the bridge raises no event here; it is noticed when the project is next
    // exported.
    h.advance (5000);
    EXPECT_EQ (h.revision(), 2);

    // A volatile change alone moves neither revision, but the live text follows it.
    const auto contentBefore = h.contentRevision();
    h.product.project = FakeBridgeProduct::makeProject (2, 1);
    // No time has passed since the edit, so the new section in the answer shows that the request
    // exports the project afresh.
    const auto response = h.askOperation ("get_json");
    EXPECT_EQ ((juce::int64) response["revision"], 2);
    EXPECT_EQ (response["contentRevision"].toString(), contentBefore);
    EXPECT_EQ ((int) response["project"]["activeSectionIndex"], 1);

    const auto presence = juce::JSON::parse (h.get().getFolders().getPresenceFile());
    EXPECT_EQ (presence["activeSectionName"].toString(), "Intro");   // presence not yet due
    h.advance (5000);
    EXPECT_EQ (juce::JSON::parse (h.get().getFolders().getPresenceFile())["activeSectionName"].toString(), "Verse");
}

TEST (McpBridgeRevisions, ExportFailureKeepsTheLastSnapshot)
{
    BridgeHarness h;
    h.product.exportNonObject = true;
    expectError (h.askOperation ("get_json"), "EXPORT_FAILED", "exportJson must return a JSON object");
    // An export that fails is not taken for a change.
    EXPECT_EQ (h.revision(), 1);
}

TEST (McpBridgeRevisions, OversizedExportIsMessageTooLarge)
{
    BridgeHarness h;
    h.product.project.getDynamicObject()->setProperty ("blob", juce::String::repeatedString ("x", 4190208));
    // The message begins with "Exported project", unlike the one for a candidate that is too
    // large, so the two can be told apart.
    expectError (h.askOperation ("get_json"), "MESSAGE_TOO_LARGE", "Exported project exceeds the 4 MB limit");
}

TEST (McpBridgeRevisions, CandidateSizeLimitIsExact)
{
    McpBridgeConfig config;
    McpProjectState state (config);

    // The canonical text of {"blob": "..."} is 18 bytes of frame plus the blob.
    auto projectOfSize = [] (int totalBytes)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("blob", juce::String::repeatedString ("x", totalBytes - 18));
        return juce::var (object.release());
    };

    McpProjectSnapshot snapshot;
    const auto atLimit = projectOfSize (McpProjectState::maxSnapshotBytes);
    // Guards the 18 used above: if the text layout changed, the test would stop here and not check
    // the limit at a wrong size.
    ASSERT_EQ (mcpJsonText (atLimit).getNumBytesAsUTF8(), (size_t) McpProjectState::maxSnapshotBytes);
    EXPECT_TRUE (state.makeSnapshot (atLimit, snapshot).wasOk());
    // One byte more is refused, so the limit itself is still allowed.
    EXPECT_EQ (state.makeSnapshot (projectOfSize (McpProjectState::maxSnapshotBytes + 1), snapshot).getErrorMessage(),
               "Project exceeds the 4 MB limit");
    EXPECT_EQ (state.makeSnapshot (juce::var (juce::Array<juce::var>()), snapshot).getErrorMessage(),
               "Project must be a JSON object");
}

TEST (McpBridgeRevisions, StaleVolatileValuesComeFromTheLiveProject)
{
    BridgeHarness h;

    // The user moves between sections; the assistant then writes back what it read at first.
    h.product.project = FakeBridgeProduct::makeProject (1, 1);
    // The bridge has to see section 1 live; together with section 0 from the start it now knows
    // both values.
    h.tick();

    // Section 0 was live once and is not any more, so it counts as old and the live 1 replaces it,
    // while the 4 steps are applied as sent.
    auto stale = FakeBridgeProduct::makeProject (4, 0);
    expectOk (h.setJson (stale));
    EXPECT_EQ ((int) h.product.project["activeSectionIndex"], 1);
    EXPECT_EQ ((int) h.product.project["steps"], 4);

    // A value never shown live is the assistant's own choice and is kept.
    auto chosen = FakeBridgeProduct::makeProject (5, 3);
    expectOk (h.setJson (chosen));
    EXPECT_EQ ((int) h.product.project["activeSectionIndex"], 3);
}

TEST (McpBridgeRevisions, StaleKeysFunction)
{
    juce::NamedValueSet history;
    // For each key, the values that have been live, held as JSON text: the number 2 in a project
    // matches "2" here.
    history.set ("activeSectionIndex", juce::Array<juce::var> { "0", "2" });
    const juce::StringArray keys { "activeSectionIndex", "other" };

    // "other" has no history and is not in the project, so it is not reported.
    EXPECT_EQ (staleVolatileKeys (FakeBridgeProduct::makeProject (1, 2), keys, history), juce::StringArray { "activeSectionIndex" });
    EXPECT_TRUE (staleVolatileKeys (FakeBridgeProduct::makeProject (1, 1), keys, history).isEmpty());
    EXPECT_TRUE (staleVolatileKeys (juce::var ("not an object"), keys, history).isEmpty());
}

TEST (McpBridgeRevisions, NormalizerRewritesCandidates)
{
    BridgeHarness h (false);
    auto config = h.product.makeConfig (h.root);
    config.normalizeJson = [] (const juce::var& input, juce::var& output)
    {
        if (input["steps"].isString())
            return juce::Result::fail ("steps must be a number");

        // Copying a var shares its DynamicObject, so a clone is needed to add a property without
        // changing the input.
        output = input.clone();
        output.getDynamicObject()->setProperty ("normalised", true);
        return juce::Result::ok();
    };

    h.bridge = std::make_unique<McpPluginBridge> (config);
    auto good = FakeBridgeProduct::makeProject (2);
    expectOk (h.setJson (good));
    // What reaches the product is the normalizer's output, not the project as sent.
    EXPECT_TRUE ((bool) h.product.project["normalised"]);

    auto bad = FakeBridgeProduct::makeProject (2);
    bad.getDynamicObject()->setProperty ("steps", "two");
    // A normalizer that fails is reported under the same code as a validator that refuses.
    expectError (h.setJson (bad), "VALIDATION_FAILED", "steps must be a number");
}

} // namespace ostrel::testing
