#include "kit/platform/Utf8Text.h"

bool isWellFormedUtf8 (const char* begin, const char* end) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (begin);
    const auto* const stop = reinterpret_cast<const unsigned char*> (end);

    while (p < stop)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        // the continuation bytes a lead byte takes, and the range its first one must lie in
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
        else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
        else if (lead == 0xed)                  { extra = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
        else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
        else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }
        else                                    return false;

        if (stop - p < extra || *p < low || *p > high)
            return false;

        for (int i = 1; i < extra; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;

        p += extra;
    }

    return true;
}

juce::String utf8Prefix (const juce::String& text, size_t maxBytes)
{
    const auto start = text.toUTF8();
    auto end = start;

    while (! end.isEmpty())
    {
        auto next = end;
        next.getAndAdvance();

        if ((size_t) (next.getAddress() - start.getAddress()) > maxBytes)
            break;

        end = next;
    }

    return juce::String (start, end);
}
