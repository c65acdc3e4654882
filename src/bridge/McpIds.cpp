/*
 * Checks the words that arrive in requests and makes new ids. An accepted id can serve as a file
 * name as it stands, because neither a slash nor a leading dot gets through. The operation checks
 * are exact list lookups, and the wider one also consults the tool list.
 */
#include "bridge/McpIds.h"

#include <sys/random.h>
#include <cerrno>

namespace ostrel
{

bool isValidMcpId (const juce::String& id)
{
    const auto length = id.length();

    // The length test comes first, so id[0] is only read on a non-empty text; refusing a leading
    // dot rules out "." and "..".
    if (length < 1 || length > 128 || id[0] == '.')
        return false;

    for (auto p = id.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                             || c == '-' || c == '_' || c == '.';
        if (! allowed)
            return false;
    }

    return true;
}

bool isProductResourceOperation (const juce::String& operation)
{
    static const juce::StringArray tools { "kadro_list_output_profiles",
                                           "kadro_get_output_profile",
                                           "kadro_validate_output_profile",
                                           "kadro_create_output_profile",
                                           "kadro_update_output_profile",
                                           "kadro_delete_output_profile",
                                           "kadro_set_active_output_profile" };
    return tools.contains (operation);
}

bool isMcpOperation (const juce::String& operation)
{
    static const juce::StringArray operations { "get_json", "validate_json", "set_json", "undo",
                                                "prepare_set", "commit", "finalize", "rollback",
                                                "abort_transaction", "get_transaction_status" };
    return operations.contains (operation) || isProductResourceOperation (operation);
}

juce::String makeRandomMcpUuid()
{
    uint8_t bytes[16] {};
    size_t filled = 0;

    while (filled < sizeof (bytes))
    {
        // The call may deliver fewer bytes than asked, so each round fills the rest; an
        // interrupted call is repeated, and other errors leave the array short for the fallback.
        const auto got = ::getrandom (bytes + filled, sizeof (bytes) - filled, 0);

        if (got > 0)
            filled += (size_t) got;
        else if (got < 0 && errno != EINTR)
            break;
    }

    if (filled < sizeof (bytes))
    {
        // No kernel source (very old kernel or a sandbox): JUCE's generator is the fallback,
        // unique enough for a folder name though not unguessable.
        juce::Uuid fallback;
        std::memcpy (bytes, fallback.getRawData(), sizeof (bytes));
    }

    // Only the high four bits change: 0xff becomes 0x4f here. In byte 8 only the top two bits
    // change, giving 0xbf.
    bytes[6] = (uint8_t) ((bytes[6] & 0x0f) | 0x40);   // version 4
    bytes[8] = (uint8_t) ((bytes[8] & 0x3f) | 0x80);   // RFC 4122 variant

    // Group size 0 gives 32 digits without spaces, which the cuts below count on.
    const auto hex = juce::String::toHexString (bytes, (int) sizeof (bytes), 0).toLowerCase();
    return hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
           + hex.substring (16, 20) + "-" + hex.substring (20, 32);
}

} // namespace ostrel
