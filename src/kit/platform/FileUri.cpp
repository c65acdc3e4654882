#include "kit/platform/FileUri.h"

namespace ostrel
{

juce::String fileUriFor (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    static constexpr const char* hexDigits = "0123456789ABCDEF";
    juce::String uri ("file://");

    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = (unsigned char) *p;
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                          || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';

        if (keep)
        {
            uri << (char) byte;
        }
        else
        {
            const char escaped[] = { '%', hexDigits[byte >> 4], hexDigits[byte & 15], 0 };
            uri << escaped;
        }
    }

    return uri;
}

} // namespace ostrel
