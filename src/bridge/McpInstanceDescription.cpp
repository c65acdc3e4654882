/*
 * Fills gaps in the product's description of itself, and reduces its read-only reason to an error
 * code a client can test.
 */
#include "bridge/McpInstanceDescription.h"

namespace ostrel
{

McpBridgeDescription describeMcpInstance (const McpBridgeConfig& config, const juce::String& instanceId)
{
    McpBridgeDescription description;

    if (! config.describe)
    {
        description.readOnlyReason = "MCP describe callback is unavailable";
        return description;
    }

    description = config.describe();
    description.sectionCount = juce::jmax (0, description.sectionCount);

    if (description.displayName.trim().isEmpty())
    {
        // With product "Kit", section "Lead" and an id starting "1a2b3c4d" this gives "Kit - Lead
        // - 1a2b3c4d"; the id part tells apart instances of the same product.
        auto name = description.product.trim();

        if (name.isEmpty())
            name = "Plugin";

        if (description.activeSectionName.trim().isNotEmpty())
            name << " - " << description.activeSectionName.trim();

        name << " - " << instanceId.substring (0, 8);
        description.displayName = name;
    }

    if (description.writable)
        description.readOnlyReason.clear();
    else if (description.readOnlyReason.isEmpty())
        description.readOnlyReason = "INSTANCE_READ_ONLY";

    return description;
}

juce::String readOnlyErrorCode (const juce::String& reason)
{
    // "INSTANCE_BUSY: try later" is cut to "INSTANCE_BUSY:" and then "INSTANCE_BUSY"; a reason
    // that starts with a space yields an empty word and so the general code.
    auto word = reason.upToFirstOccurrenceOf (" ", false, false)
                      .upToFirstOccurrenceOf (":", false, false)
                      .trim();

    if (word.isNotEmpty() && word.length() <= 128
        && word.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
        && word.startsWith ("INSTANCE_"))
        return word;

    return "INSTANCE_READ_ONLY";
}

} // namespace ostrel
