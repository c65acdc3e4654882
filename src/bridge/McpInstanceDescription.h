#pragma once

#include "bridge/McpBridgeConfig.h"

namespace ostrel
{

/** The product's description completed for the presence file and the write check:
    a display name built when the product gives none, a non-negative section count, and
    a read-only reason that is empty exactly when the instance is writable.
*/
McpBridgeDescription describeMcpInstance (const McpBridgeConfig& config, const juce::String& instanceId);

/** The error code of a refused change: the reason's first word (up to a space, then up to a
    colon) when it is an upper-case "INSTANCE_..." word of at most 128 characters,
    else "INSTANCE_READ_ONLY".
*/
juce::String readOnlyErrorCode (const juce::String& reason);

} // namespace ostrel
