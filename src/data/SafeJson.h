#pragma once
// Temporary stand-in until the shared data layer lands; removed before merging it.
#include <juce_core/juce_core.h>
#include <optional>

namespace SafeJson
{
    struct ParseLimits { int maxDepth = 64; int maxMembersPerObject = 0; };

    inline juce::Result parse (const juce::String& text, juce::var& result, ParseLimits limits = {})
    {
        int depth = 0; bool inString = false, escaped = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            auto c = *p;
            if (inString) { if (escaped) escaped = false; else if (c == '\\') escaped = true; else if (c == '"') inString = false; continue; }
            if (c == '"') inString = true;
            else if (c == '{' || c == '[') { if (++depth > limits.maxDepth) return juce::Result::fail ("too deep"); }
            else if (c == '}' || c == ']') --depth;
        }
        auto r = juce::JSON::parse (text, result);
        if (r.failed()) result = juce::var();
        return r;
    }

    inline std::optional<juce::int64> getInteger (const juce::var& v)
    {
        if (v.isInt() || v.isInt64()) return (juce::int64) v;
        return std::nullopt;
    }

    inline juce::String toJsonText (const juce::var& v, bool multiLine, int maxDecimals = 15)
    {
        return juce::JSON::toString (v, ! multiLine, maxDecimals);
    }
}
