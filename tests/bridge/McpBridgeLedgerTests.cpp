/*
 * Tests the small building blocks behind message handling: the id and operation checks, the
 * bounded list of used change ids and the bounded store of answers. The ledger and the cache are
 * mostly driven directly; one test goes through a BridgeHarness to show that the ledger's limit
 * also decides when a change id is accepted again. Both containers hold 256 entries and drop the
 * oldest first.
 */
#include "bridge/BridgeHarness.h"
#include "bridge/McpIdLedger.h"
#include "bridge/McpIds.h"
#include "bridge/McpResponseCache.h"

namespace ostrel::testing
{

TEST (McpBridgeIds, ValidIds)
{
    struct Case { juce::String id; bool valid; };
    // The edges of the rule: 128 characters pass and 129 fail, a dot may end an id but not begin
    // it, and a letter outside ASCII is refused.
    const Case cases[] = {
        { "a", true },
        { "Req-1_2.x", true },
        { juce::String::repeatedString ("a", 128), true },
        { juce::String::repeatedString ("a", 129), false },
        { "", false },
        { ".hidden", false },
        { "a.", true },
        { "with space", false },
        { "slash/inside", false },
        { "tilde~", false },
        { juce::String::fromUTF8 ("caf\xc3\xa9"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (isValidMcpId (c.id), c.valid);
    }
}

TEST (McpBridgeIds, RandomUuidsAreVersion4AndDistinct)
{
    juce::StringArray seen;

    for (int i = 0; i < 100; ++i)
    {
        const auto id = makeRandomMcpUuid();
        ASSERT_EQ (id.length(), 36);
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef-"));
        EXPECT_EQ (id[8], '-');
        // Index 14 of the 36-character form holds the version digit, and index 19 the variant,
        // whose fixed top bits 10 leave just 8, 9, a or b.
        EXPECT_EQ (id[14], '4');
        EXPECT_TRUE (juce::String ("89ab").containsChar (id[19]));
        EXPECT_FALSE (seen.contains (id));
        seen.add (id);
    }
}

TEST (McpBridgeIds, Operations)
{
    EXPECT_TRUE (isMcpOperation ("get_json"));
    EXPECT_TRUE (isMcpOperation ("abort_transaction"));
    EXPECT_TRUE (isMcpOperation ("kadro_set_active_output_profile"));
    EXPECT_FALSE (isMcpOperation ("GET_JSON"));
    EXPECT_TRUE (isProductResourceOperation ("kadro_delete_output_profile"));
    EXPECT_FALSE (isProductResourceOperation ("get_json"));
}

TEST (McpBridgeLedgers, The257thIdPushesTheFirstOut)
{
    McpIdLedger ledger;
    ledger.remember ("");
    EXPECT_EQ (ledger.size(), 0u);

    for (int i = 0; i < 256; ++i)
        ledger.remember ("id" + juce::String (i));

    ledger.remember ("id0");   // already there: no effect
    EXPECT_TRUE (ledger.contains ("id0"));

    // Repeating id0 did not renew its place, so it is still the oldest and makes room here; id1 to
    // id256 remain.
    ledger.remember ("id256");
    EXPECT_FALSE (ledger.contains ("id0"));
    EXPECT_TRUE (ledger.contains ("id1"));
    EXPECT_EQ (ledger.size(), 256u);
}

TEST (McpBridgeLedgers, ForgottenChangeIdMayBeUsedAgain)
{
    BridgeHarness h;
    expectOk (h.setJson (FakeBridgeProduct::makeProject (2), 0, "first"));

    for (int i = 0; i < 256; ++i)
        expectOk (h.setJson (FakeBridgeProduct::makeProject (i % 2 == 0 ? 3 : 2), 0, "c" + juce::String (i)));

    expectOk (h.setJson (FakeBridgeProduct::makeProject (5), 0, "first"));
}

TEST (McpBridgeLedgers, ResponseCacheKeepsCountAndByteBudget)
{
    McpResponseCache cache;
    const juce::var response (new juce::DynamicObject());

    // 300 entries of 10 bytes reach the count limit alone: 300 - 256 = 44 go, which are r0 to r43.
    for (int i = 0; i < 300; ++i)
        cache.add ("r" + juce::String (i), response, 10);

    EXPECT_EQ (cache.size(), 256u);
    EXPECT_EQ (cache.find ("r43"), nullptr);
    EXPECT_NE (cache.find ("r44"), nullptr);

    // A first answer stays: a later one under the same id is not cached.
    auto other = std::make_unique<juce::DynamicObject>();
    other->setProperty ("x", 1);
    cache.add ("r299", juce::var (other.release()), 10);
    EXPECT_TRUE (cache.find ("r299")->getDynamicObject()->getProperties().isEmpty());

    McpResponseCache budget;
    // Here the byte budget acts: four answers of 8 MiB fit, the fifth pushes out the first.
    for (int i = 0; i < 5; ++i)
        budget.add ("big" + juce::String (i), response, 8 * 1024 * 1024);

    EXPECT_EQ (budget.size(), 4u);
    EXPECT_LE (budget.totalBytes(), McpResponseCache::maxTotalBytes);

    // An answer larger than the whole budget is still kept, at the cost of everything older.
    budget.add ("huge", response, McpResponseCache::maxTotalBytes * 2);
    EXPECT_EQ (budget.size(), 1u);
    EXPECT_NE (budget.find ("huge"), nullptr);
}

} // namespace ostrel::testing
