/*
 * Gives a project one textual form, so that equal content leads to equal text and an equal hash.
 * canonicalizeJson rebuilds a value with sorted keys and with whole numbers as integers,
 * contentRevisionText writes a project without its volatile keys, and sha256HexOfText hashes a
 * text. contentRevisionText neither sorts nor converts, so its texts are comparable only when the
 * projects passed in are canonical already.
 */
#include "bridge/McpCanonicalJson.h"
#include "kit/platform/SafeJson.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ostrel
{

juce::String mcpJsonText (const juce::var& value)
{
    return SafeJson::toJsonText (value, true, 15);
}

juce::Result canonicalizeJson (const juce::var& value, juce::var& output)
{
    // These kinds have no JSON form. A void value is not among them; it is copied unchanged
    // further down, like strings and booleans.
    if (value.isUndefined() || value.isMethod() || value.isBinaryData())
        return juce::Result::fail ("Project contains a non-JSON value");

    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);

        if (! std::isfinite (number))
            return juce::Result::fail ("Project contains a non-finite number");

        // -2^63 is exact as a double; 2^63 itself no longer fits an int64.
        constexpr double twoTo63 = 9223372036854775808.0;

        // 3.0 becomes the integer 3, so both spellings give the same text, and -0.0 becomes 0. A
        // value such as 2.5, or a whole one beyond the int64 range, stays a double.
        if (std::floor (number) == number && number >= -twoTo63 && number < twoTo63)
            output = static_cast<juce::int64> (number);
        else
            output = value;

        return juce::Result::ok();
    }

    if (const auto* array = value.getArray())
    {
        // The order of elements is content and is kept; only the elements themselves are made
        // canonical.
        juce::Array<juce::var> canonical;
        canonical.ensureStorageAllocated (array->size());

        for (const auto& element : *array)
        {
            juce::var canonicalElement;
            const auto result = canonicalizeJson (element, canonicalElement);

            if (result.failed())
                return result;

            canonical.add (std::move (canonicalElement));
        }

        output = juce::var (std::move (canonical));
        return juce::Result::ok();
    }

    if (! value.isObject())
    {
        output = value;
        return juce::Result::ok();
    }

    auto* object = value.getDynamicObject();

    // A var can hold other reference-counted objects, and only a DynamicObject has properties that
    // can be read here.
    if (object == nullptr)
        return juce::Result::fail ("Project contains an unsupported object");

    const auto& properties = object->getProperties();
    // Positions are sorted instead of the properties, which leaves the input object as it was.
    std::vector<int> order ((size_t) properties.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    // strcmp compares bytes as unsigned, which is the UTF-8 byte order we want.
    std::sort (order.begin(), order.end(), [&properties] (int a, int b)
    {
        return std::strcmp (properties.getName (a).getCharPointer().getAddress(),
                            properties.getName (b).getCharPointer().getAddress()) < 0;
    });

    auto canonical = std::make_unique<juce::DynamicObject>();

    // A new property goes to the end of the set, so inserting in sorted order fixes the order in
    // the text: b, a comes out as a, b.
    for (const auto index : order)
    {
        juce::var canonicalValue;
        const auto result = canonicalizeJson (properties.getValueAt (index), canonicalValue);

        if (result.failed())
            return result;

        canonical->setProperty (properties.getName (index), std::move (canonicalValue));
    }

    output = juce::var (canonical.release());
    return juce::Result::ok();
}

juce::String contentRevisionText (const juce::var& project, const juce::StringArray& volatileKeys)
{
    auto* object = project.getDynamicObject();

    if (volatileKeys.isEmpty() || object == nullptr)
        return mcpJsonText (project);

    auto content = std::make_unique<juce::DynamicObject>();

    // Only the top level is filtered. A nested property with the name of a volatile key still
    // counts as content.
    for (const auto& property : object->getProperties())
        if (! volatileKeys.contains (property.name.toString()))
            content->setProperty (property.name, property.value);

    return mcpJsonText (juce::var (content.release()));
}

juce::String sha256HexOfText (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, and the minus one keeps it out of the hash.
    return juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString();
}

} // namespace ostrel
