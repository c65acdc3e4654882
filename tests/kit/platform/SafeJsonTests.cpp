/*
 * Tests SafeJson, a layer around JUCE's JSON reader and writer. On the way in, parse applies
 * limits on nesting, members and distinct keys and corrects how some numbers and escapes are read,
 * while ordinary text must give JUCE's own results and error messages. The getters then turn a
 * parsed value into an integer, double or text, or fall back when it does not fit. On the way out,
 * toJsonText must keep JUCE's layout but write valid JSON. Many tests are tables of cases, and
 * several feed written text back through the parser.
 */
#include <gtest/gtest.h>

#include "kit/platform/SafeJson.h"

#include <cmath>
#include <limits>

namespace
{
// Parses with the default limits and records a failure without stopping the test, so the caller
// still gets whatever parse left in result.
juce::var parseOk (const juce::String& text)
{
    juce::var result;
    const auto parsed = SafeJson::parse (text, result);
    EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    return result;
}

juce::String repeated (const juce::String& piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

// Brackets nested to exactly this depth: 2 gives "[[]]".
juce::String nested (int depth)
{
    return repeated ("[", depth) + repeated ("]", depth);
}

// JUCE's parser wants an object or array at the top, so the value is wrapped in an array and taken
// out again as item 0. Despite the parameter's name, any JSON value can be passed.
juce::var valueOf (const juce::String& jsonNumber)
{
    return parseOk ("[" + jsonNumber + "]")[0];
}

} // namespace

TEST (SafeJson, RefusesDeepNestingWithoutCrashing)
{
    // Starts with a value so that the check for void below proves that a failed parse clears the
    // result.
    juce::var result { 5 };
    const auto oneMegabyte = repeated ("[", 1 << 20);
    const auto parsed = SafeJson::parse (oneMegabyte, result);

    EXPECT_TRUE (parsed.failed());
    EXPECT_TRUE (parsed.getErrorMessage().startsWith ("1:65: error: ")) << parsed.getErrorMessage();
    EXPECT_TRUE (result.isVoid());

    // Objects must count as levels as well; here 262,144 of them are opened inside one another.
    const auto objects = repeated ("{\"a\":", 1 << 18);
    EXPECT_TRUE (SafeJson::parse (objects, result).failed());
}

TEST (SafeJson, MeasuresNestingAsJuceWillParseIt)
{
    struct Case { const char* label; juce::String text; int maxDepth; bool ok; };
    // Only brackets that are open at the same time count, and only those the parser would see as
    // structure. So 32 pairs of object and array make 64 levels, and one more array inside makes
    // 65. Brackets within strings, or after the end of the first value, add nothing. In the last
    // case the outer array, an item and the array inside it make 3 levels, however many such items
    // follow.
    const Case cases[] = {
        { "64 levels",                    nested (64),                                          64, true },
        { "65 levels",                    nested (65),                                          64, false },
        { "mixed objects and arrays",     repeated ("{\"k\":[", 32) + repeated ("]}", 32),     64, true },
        { "one too many, mixed",          repeated ("{\"k\":[", 32) + "[]" + repeated ("]}", 32), 64, false },
        { "brackets inside strings",      "[\"" + repeated ("[{", 500) + "\"]",                 64, true },
        { "single-quoted strings",        "['" + repeated ("[", 500) + "']",                   64, true },
        { "escaped quote in a string",    "[\"\\\"" + repeated ("[", 500) + "\"]",             64, true },
        { "deep text after the value",    "[1] " + repeated ("[", 500),                        64, true },
        { "a lower limit",                nested (4),                                           3, false },
        { "siblings do not add up",       "[" + repeated ("[[]],", 100) + "[]]",                3, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::var result;
        // The limits are, in order, nesting depth, members per object and distinct keys. A 0 for
        // the members sets no limit.
        const auto parsed = SafeJson::parse (c.text, result, { c.maxDepth, 0 });
        EXPECT_EQ (parsed.wasOk(), c.ok) << parsed.getErrorMessage();
    }
}

TEST (SafeJson, RefusesObjectsWithTooManyMembersOnlyWhenAsked)
{
    // Builds an object of count members m0, m1 and so on. Each value is an array with commas of
    // its own, which must not be taken for further members.
    const auto members = [] (int count)
    {
        juce::StringArray pairs;
        for (int i = 0; i < count; ++i)
            pairs.add ("\"m" + juce::String (i) + "\": [1, 2, 3]");
        return "{" + pairs.joinIntoString (", ") + "}";
    };

    juce::var result;
    EXPECT_TRUE (SafeJson::parse (members (1000), result).wasOk());
    // The limit itself is still allowed: 3 members pass and 4 are refused.
    EXPECT_TRUE (SafeJson::parse (members (3), result, { 64, 3 }).wasOk());

    const auto refused = SafeJson::parse (members (4), result, { 64, 3 });
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("members")) << refused.getErrorMessage();

    // Members of inner objects count for their own object; array items never count.
    EXPECT_TRUE (SafeJson::parse ("{\"a\": {\"x\":1, \"y\":2}, \"b\": [1,2,3,4,5], \"c\": \"d:e:f:g\"}", result, { 64, 3 }).wasOk());
}

TEST (SafeJson, RefusesTextOfTooManyDistinctKeysOnlyWhenAsked)
{
    // Keys of all objects count together, each spelling once; values and array items never.
    const juce::String threeKeys = "[{\"a\": 1, \"b\": \"x:y\"}, {\"a\": 2, \"c\": {\"b\": [\"d\", \"e\"]}}]";
    juce::var result;
    EXPECT_TRUE (SafeJson::parse (threeKeys, result, { 64, 0, 3 }).wasOk());

    // Adds f as the fourth spelling, one more than allowed.
    const auto refused = SafeJson::parse (threeKeys.replace ("\"c\"", "\"f\": 0, \"c\""), result, { 64, 0, 3 });
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("distinct keys")) << refused.getErrorMessage();
    EXPECT_TRUE (result.isVoid());

    // 100,000 objects of one fresh key each: refused before JUCE's parser, which would pool them all.
    juce::StringArray objects;
    for (int i = 0; i < 100000; ++i)
        objects.add ("{\"k" + juce::String (i) + "\": 0}");
    const auto many = "[" + objects.joinIntoString (",") + "]";
    // Each object has a single member and the nesting is shallow, so only the limit on distinct
    // keys can catch this text.
    EXPECT_TRUE (SafeJson::parse (many, result, { 64, 0, 256 }).failed());
}

TEST (SafeJson, KeepsJuceResultsForOrdinaryText)
{
    const juce::String texts[] = {
        "", "   ", "{}", "[]", "[1, -2, 3.5, \"x\", true, false, null]",
        "{\"a\": {\"b\": [1, {\"c\": \"d\"}]}, \"e\": -0.25e-3}",
        "[- 5]",          // JUCE allows space after the minus
        "[1] trailing",   // and ignores what follows the value
        "{\"a\" 1}", "[1,", "nonsense", "[\"\\u12\"]",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        juce::var ours, juces;
        const auto ourResult = SafeJson::parse (text, ours);
        const auto juceResult = juce::JSON::parse (text, juces);

        // Both messages are empty when parsing succeeds, so this compares success as well as the
        // wording of errors.
        EXPECT_EQ (ourResult.getErrorMessage(), juceResult.getErrorMessage());
        // Compared as text, because objects from two separate parses are different instances and
        // would not be equal as values.
        EXPECT_EQ (juce::JSON::toString (ours), juce::JSON::toString (juces));
    }
}

// The number JUCE made of "[-]" follows from the character codes: ']' is 93 and '0' is 48, and 93
// - 48 = 45. Such text must be an error and not a made-up value.
TEST (SafeJson, RefusesAMinusSignWithoutDigits)
{
    // JUCE read "[-]" as [-45]: the character after the minus taken as a digit.
    for (const juce::String text : { "[-]", "[1, -x]", "{\"a\": -}", "[--1]", "[-.5]" })
    {
        SCOPED_TRACE (text);
        juce::var result;
        const auto parsed = SafeJson::parse (text, result);
        EXPECT_TRUE (parsed.failed());
        EXPECT_TRUE (parsed.getErrorMessage().contains ("Syntax error in number")) << parsed.getErrorMessage();
    }
}

TEST (SafeJson, ReadsIntegersIn64BitsAndNeverAsASmallWrongNumber)
{
    constexpr auto none = std::optional<juce::int64>();
    // Lies outside 0 to 15, so a fallback cannot be mistaken for a clamped result.
    constexpr int defaultValue = -1;

    struct Case
    {
        const char* json;
        // The first is filled only for numbers written as integers that fit 64 bits. The second
        // also accepts a decimal or exponent form without a fraction, so "2.0" gives nothing for
        // the first and 2 for the second. Neither takes a number from quoted text.
        std::optional<juce::int64> integer, wholeNumber;
        // Fractions are cut off, so 15.9 gives 15, and values outside the range move to its nearer
        // end, so 1e2 gives 15. A size beyond 64 bits gives the default instead of an end of the
        // range. Quoted text is accepted when all of it is a number, blanks around it allowed; a
        // leading plus or trailing letters make it fall back.
        int clampedTo0To15;
    };

    const Case cases[] = {
        { "7",                          7, 7, 7 },
        { "-3",                         -3, -3, 0 },
        { "4294967297",                 4294967297LL, 4294967297LL, 15 },           // 2^32 + 1, not 1
        { "-4294967297",                -4294967297LL, -4294967297LL, 0 },
        { "9223372036854775807",        std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::max(), 15 },
        { "18446744073709551617",       none, none, defaultValue },                 // 2^64 + 1, not 1
        { "-18446744073709551617",      none, none, defaultValue },
        { "00000000000000000000000012", 12, 12, 12 },                              // leading zeros are no overflow
        { "123456789012345678901234567890.5", none, none, defaultValue },
        { "2.0",                        none, 2, 2 },
        { "2.5",                        none, none, 2 },
        { "15.9",                       none, none, 15 },
        { "-0.5",                       none, none, 0 },
        { "1e2",                        none, 100, 15 },
        { "1e300",                      none, none, defaultValue },
        { "1e999",                      none, none, defaultValue },                 // infinity
        { "1e99999999999",              none, none, defaultValue },
        { "1e-99999999999",             none, 0, 0 },
        { "true",                       none, none, defaultValue },
        { "\"12\"",                     none, none, 12 },                          // numeric text: its number
        { "\" 2.5 \"",                  none, none, 2 },
        { "\"1e2\"",                    none, none, 15 },
        { "\"18446744073709551617\"",   none, none, defaultValue },                 // beyond 64 bits, quoted or not
        { "\"12abc\"",                  none, none, defaultValue },
        { "\"+12\"",                    none, none, defaultValue },
        { "\"\"",                       none, none, defaultValue },
        { "null",                       none, none, defaultValue },
        { "[3]",                        none, none, defaultValue },
        { "{\"a\": 3}",                 none, none, defaultValue },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto v = valueOf (c.json);
        EXPECT_EQ (SafeJson::getInteger (v), c.integer);
        EXPECT_EQ (SafeJson::getWholeNumber (v), c.wholeNumber);
        EXPECT_EQ (SafeJson::getIntClamped (v, 0, 15, defaultValue), c.clampedTo0To15);
    }

    const auto document = parseOk ("{\"channel\": 4294967297, \"big\": 18446744073709551617, \"after\": \"kept\"}");
    // Cut down to 32 bits the value would be 1, a valid channel, and the mistake would go unseen.
    // Clamped in full width it becomes 16.
    EXPECT_EQ (SafeJson::getIntClamped (document["channel"], 1, 16, 10), 16);
    // Too large for an integer, the number is still kept as a double near 1.8446744e19, and the
    // member after it is read normally.
    EXPECT_EQ (SafeJson::getInteger (document["big"]), none);
    EXPECT_GT (SafeJson::getFiniteDouble (document["big"], 0.0), 1.8e19);
    EXPECT_EQ (document["after"].toString(), "kept");
    // The same digits inside quotes are text and must come back unchanged.
    EXPECT_EQ (parseOk ("[\"18446744073709551617\"]")[0].toString(), "18446744073709551617");
}

TEST (SafeJson, ClampsAtTheEdgesOfInt)
{
    // With the whole range of int allowed, the comparison has to be done in 64 bits: 2147483648
    // must become 2147483647 and not wrap round to the smallest int.
    const juce::var cases[] = { juce::var (std::numeric_limits<int>::min()), juce::var (std::numeric_limits<int>::max()),
                                juce::var ((juce::int64) std::numeric_limits<int>::max() + 1),
                                juce::var (std::numeric_limits<juce::int64>::min()) };
    const int expected[] = { std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                             std::numeric_limits<int>::max(), std::numeric_limits<int>::min() };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].toString());
        EXPECT_EQ (SafeJson::getIntClamped (cases[i], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0), expected[i]);
    }
}

TEST (SafeJson, FiniteDoublesOnly)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    EXPECT_EQ (SafeJson::getFiniteDouble (juce::var (nan), 0.5), 0.5);
    EXPECT_EQ (SafeJson::getFiniteDouble (juce::var (inf), 0.5), 0.5);
    EXPECT_EQ (SafeJson::getFiniteDouble (juce::var (-inf), 0.5), 0.5);
    // 1e999 is beyond the range of a double and becomes infinity, so it takes the fallback, while
    // 1e300 is large but finite and is kept.
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("1e999"), 0.5), 0.5);
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("1e300"), 0.5), 1e300);
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("-4294967297"), 0.5), -4294967297.0);
    // A bool is not treated as the number 1, while quoted text is read as a number if it is one.
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("true"), 0.5), 0.5);
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("\"3\""), 0.5), 3.0);
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("\"0.5e1\""), 0.5), 5.0);
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("\"three\""), 0.5), 0.5);
    EXPECT_EQ (SafeJson::getFiniteDouble (valueOf ("\"1e999\""), 0.5), 0.5);

    // NaN has no order and cannot be placed in a range. Infinity has a nearer end, but it too
    // gives the default, so -inf becomes 42 and not 0.
    EXPECT_EQ (SafeJson::getIntClamped (juce::var (nan), 0, 100, 42), 42);
    EXPECT_EQ (SafeJson::getIntClamped (juce::var (-inf), 0, 100, 42), 42);
}

TEST (SafeJson, ConvertsOnlyPlainValuesToText)
{
    // Objects are counted by reference: objectValue below takes hold of this one and frees it in
    // the end.
    auto* object = new juce::DynamicObject();
    object->setProperty ("a", 1);
    const juce::var objectValue (object);
    ASSERT_TRUE (objectValue.toString().startsWith ("Object 0x"));   // what JUCE would show

    struct Case { const char* label; juce::var value; juce::String text; };
    // Containers, binary data and void give an empty text, so an object's address cannot end up in
    // front of a user. Plain values keep JUCE's own spelling, which writes true as 1.
    const Case cases[] = {
        { "object",  objectValue,                          "" },
        { "array",   parseOk ("[1, 2]"),                   "" },
        { "void",    juce::var(),                          "" },
        { "binary",  juce::var (juce::MemoryBlock (4, true)), "" },
        { "string",  juce::var ("Kick"),                   "Kick" },
        { "int",     juce::var (36),                       "36" },
        { "int64",   valueOf ("4294967297"),               "4294967297" },
        { "double",  juce::var (2.5),                      "2.5" },
        { "bool",    juce::var (true),                     "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (SafeJson::toText (c.value), c.text);
    }
}

// getString is stricter than toText: the member must already be a string. The number 138 therefore
// gives an empty text here, while toText would write it out. A missing key and a document that is
// not an object give an empty text too.
TEST (SafeJson, GetStringTakesOnlyStringMembers)
{
    const auto document = parseOk (R"({"version": "1.3.8", "number": 138, "flag": true, "list": ["a"], "empty": ""})");

    const struct { const char* key; juce::String text; } cases[] = {
        { "version", "1.3.8" }, { "number", "" }, { "flag", "" }, { "list", "" }, { "empty", "" }, { "missing", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SafeJson::getString (document, c.key), c.text) << c.key;

    EXPECT_EQ (SafeJson::getString (juce::var ("text"), "version"), "") << "not an object";
    EXPECT_EQ (SafeJson::getString (parseOk ("[1]"), "version"), "");
}

TEST (SafeJson, EscapesEveryControlCharacter)
{
    // JUCE writes BEL as "\a", which no JSON reader accepts.
    auto* object = new juce::DynamicObject();
    // The control character stands in both the name and the value, since the writer has to escape
    // the two alike.
    object->setProperty ("Snare\aname", "bell\a");
    const juce::var document (object);

    // The second argument asks for several lines; false puts the whole document on one.
    const auto text = SafeJson::toJsonText (document, false);
    EXPECT_EQ (text, "{\"Snare\\u0007name\": \"bell\\u0007\"}");
    EXPECT_TRUE (juce::JSON::toString (document, true).contains ("\\a"));

    juce::String everyControl;
    // Starts at 1 because a zero character would end the string. 127 is added below as the one
    // control character in ASCII that lies above the printable range.
    for (juce::juce_wchar c = 1; c < 32; ++c)
        everyControl += juce::String::charToString (c);
    everyControl += juce::String::charToString (127);

    const juce::var holder { everyControl };
    const auto written = SafeJson::toJsonText (juce::Array<juce::var> { holder }, true);

    // Line breaks from the layout are the only raw control characters allowed. Those inside the
    // string must have been written as escapes.
    for (auto p = written.getCharPointer(); ! p.isEmpty(); ++p)
        EXPECT_FALSE (*p < 32 && *p != '\r' && *p != '\n') << "raw control character " << (int) *p;

    EXPECT_FALSE (written.contains ("\\a"));
    // Escaping must lose nothing: all 32 characters come back in their order.
    EXPECT_EQ (parseOk (written)[0].toString(), everyControl);
    EXPECT_EQ (parseOk (text)["Snare\aname"].toString(), "bell\a");
}

TEST (SafeJson, WritesJucesLayoutByteForByte)
{
    // The samples mix empty containers, nesting, numbers of several sizes, quotes, backslashes and
    // characters outside ASCII, as each is a place where the layout or spelling could drift from
    // JUCE's.
    const juce::String documents[] = {
        "{}",
        "[]",
        "[[], {}, [[]], {\"a\": {}}]",
        "{\"name\": \"Basic Rock\", \"bpm\": 120, \"swing\": 0.55, \"steps\": 16,"
        " \"rows\": [{\"id\": \"BD\", \"note\": 36, \"hits\": \"x...x...x...x...\", \"chance\": [100, 100, 75.5]},"
        "            {\"id\": \"SN\", \"note\": 38, \"layers\": [], \"muted\": false, \"extra\": null}],"
        " \"long\": 4294967297, \"negative\": -12, \"tiny\": 1e-7, \"large\": 1234567.0, \"third\": 0.333333333333333,"
        " \"text\": \"Gr\\u00fc\\u00dfe \\\"quoted\\\" back\\\\slash\\ttab\\nnewline / \\ud83e\\udd41\"}",
        "[1, 2.0, -0.0, 1e300, 0.1, 100000.5, [true, false, null], \"\"]",
    };

    for (const auto& json : documents)
    {
        SCOPED_TRACE (json);
        const auto document = parseOk (json);

        for (const bool allOnOneLine : { true, false })
            EXPECT_EQ (SafeJson::toJsonText (document, ! allOnOneLine), juce::JSON::toString (document, allOnOneLine, 15));
    }

    // Spells the layout out so that it does not rest on the comparison with JUCE alone: two blanks
    // for each level and a carriage return with each line feed.
    const auto twoLevels = SafeJson::toJsonText (parseOk ("{\"a\": [1, {\"b\": 2}]}"), true);
    EXPECT_EQ (twoLevels, "{\r\n  \"a\": [\r\n    1,\r\n    {\r\n      \"b\": 2\r\n    }\r\n  ]\r\n}");
}

TEST (SafeJson, WritesDoublesWithAtMostFifteenSignificantDigits)
{
    // JUCE writes 16 digits (1/3 as 0.3333333333333333); the fewest of at most 15 that
    // keep the value to 15 digits are written, in JUCE's layout.
    const std::pair<double, const char*> cases[] = {
        { 1.0 / 3.0, "0.333333333333333" },
        { -1.0 / 3.0, "-0.333333333333333" },
        { 2.0 / 3.0, "0.666666666666667" },
        { 0.5, "0.5" },
        { 1.25, "1.25" },
        { 2.0, "2.0" },
        { 0.1 + 0.2, "0.3" },
        { 123456.78901234567, "123456.789012346" },
        { 1.0e7 / 3.0, "3.33333333333333e6" },
        { 1.0e-7 / 3.0, "3.33333333333333e-8" },
        { 1.0e-7, "1.0e-7" },
        { 0.0125, "0.0125" },
        { 0.012345678901234567, "1.23456789012346e-2" },   // plain would need 17 decimal places
        { 999999.99999999999, "1.0e6" },
    };

    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE (expected);
        const auto text = SafeJson::toJsonText (juce::Array<juce::var> { value }, false);
        EXPECT_EQ (text, "[" + juce::String (expected) + "]");

        // The written number reads back as the value to 15 digits, and writes the same again.
        const auto read = parseOk (text)[0];
        // A double that came back as an integer would have changed its type on the way through the
        // file.
        ASSERT_TRUE (read.isDouble());
        // In scientific form 14 decimal places plus the digit before the point make 15 significant
        // digits, which is the precision the writer promises.
        EXPECT_EQ ((double) read, std::stod (juce::String (value, 14, true).toStdString()));
        // Rounding happens once only: saving a loaded document again must not change its text.
        EXPECT_EQ (SafeJson::toJsonText (parseOk (text), false), text);
    }

    // Integers stay without a decimal point, and negative zero keeps its sign.
    EXPECT_EQ (SafeJson::toJsonText (juce::Array<juce::var> { 2, (juce::int64) 4294967297, -0.0, 0.0 }, false),
               "[2, 4294967297, -0.0, 0.0]");
}

TEST (SafeJson, WritesWhatJsonCannotHoldAsNull)
{
    // JSON has no spelling for an undefined value, binary data, NaN or infinity. Writing null for
    // each keeps the later items at their index and the text readable, which the last check
    // confirms.
    juce::Array<juce::var> values { juce::var::undefined(), juce::var (juce::MemoryBlock (2, true)),
                                    juce::var (std::numeric_limits<double>::quiet_NaN()),
                                    juce::var (std::numeric_limits<double>::infinity()) };
    const auto text = SafeJson::toJsonText (values, false);
    EXPECT_EQ (text, "[null, null, null, null]");
    EXPECT_TRUE (parseOk (text).isArray());
}

TEST (SafeJson, IsObjectOnlyForObjects)
{
    // An empty text also parses without error but gives a void value, so a successful parse alone
    // does not mean there is an object.
    struct Case { const char* text; bool object; };
    const Case cases[] = {
        { "{\"a\": 1}", true },
        { "{}",         true },
        { "[1, 2]",     false },   // juce::var::isObject says true here
        { "[]",         false },
        { "",           false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::var v;
        ASSERT_TRUE (SafeJson::parse (c.text, v).wasOk());
        EXPECT_EQ (SafeJson::isObject (v), c.object);
    }

    EXPECT_FALSE (SafeJson::isObject (juce::var ("text")));
    EXPECT_FALSE (SafeJson::isObject (juce::var (3)));
}

TEST (SafeJson, ReadsAnEscapedSurrogatePairAsItsOneCharacter)
{
    const auto drum = juce::String::charToString ((juce::juce_wchar) 0x1f941);
    const auto loneHigh = juce::String::charToString ((juce::juce_wchar) 0xd83e);

    struct Case
    {
        const char* json;
        juce::String expected;
    };

    // Two halves are joined only when both are real escapes and directly follow each other. Hex
    // digits may be in either case. In the fifth case the second escape is an ordinary A, so the
    // high half stays alone and the A must not be swallowed.
    const Case cases[] = {
        { R"(["\ud83e\udd41"])",             drum },
        { R"(["a\uD83E\uDD41b"])",           "a" + drum + "b" },
        { R"(["\\ud83e\udd41"])",            "\\ud83e" + juce::String::charToString ((juce::juce_wchar) 0xdd41) },   // an escaped backslash starts no escape
        { R"(["\ud83e"])",                   loneHigh },                                                              // a lone half stays as JUCE reads it
        { R"(["\ud83e\u0041"])",             loneHigh + "A" },
        { R"(["\ud83e\udd41", 18446744073709551617, "\ud83e\udd41"])", drum },                                      // beside a respelled number
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // Only the first item is compared; in the last case the items behind it are there to make
        // the parser handle numbers and pairs in one text.
        EXPECT_EQ (parseOk (juce::String::fromUTF8 (c.json))[0].toString(), c.expected);
    }

    // What the writer spells as a pair reads back as the same name.
    const auto name = juce::String::fromUTF8 ("\xe5\xa4\xaa\xe9\xbc\x93 ") + drum;
    // The Ptr shares ownership with the var built below, so the object lives to the end of the
    // test.
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("name", name);
    const auto text = SafeJson::toJsonText (juce::var (object.get()), false);
    // The writer spells the drum as two escapes, so reading its own output depends on the joining
    // tested above.
    EXPECT_TRUE (text.contains ("\\ud83e\\udd41")) << text;
    EXPECT_EQ (parseOk (text)["name"].toString(), name);
}

TEST (SafeJson, AnUnfinishedEscapeAtTheEndOfTheTextIsJucesError)
{
    // The texts stop inside the second escape, right after a complete high half, and after a lone
    // backslash. Looking ahead for the other half must stop at the end of the text and leave the
    // error to the parser.
    for (const auto* json : { R"(["\ud83e\ud)", R"(["\ud83e)", R"(["\)" })
    {
        juce::var result;
        EXPECT_TRUE (SafeJson::parse (json, result).failed()) << json;
    }
}

TEST (SafeJson, ARespelledNumberEndsWhereTheNumberEnded)
{
    // JUCE stops each of these numbers at the second "e" and then finds no comma; the
    // respelled number must not take that "e" as its own exponent and read on.
    for (const auto* json : { "[1e-10000000e5]", "[000e0000006150000000000000e0000006150000000000]", "[18446744073709551617e]" })
    {
        // If the first number were replaced by a plain 0, for example, the left-over "e5" would
        // turn it into 0e5, a legal number, and a broken text would be accepted.
        juce::var result;
        EXPECT_TRUE (SafeJson::parse (json, result).failed()) << json;
    }

    // Without the stray "e" the same numbers are valid. The first is too small for a double and
    // becomes 0; the second is rounded to the nearest double.
    EXPECT_DOUBLE_EQ ((double) valueOf ("1e-10000000"), 0.0);
    EXPECT_DOUBLE_EQ ((double) valueOf ("18446744073709551617"), 18446744073709551617.0);
}
