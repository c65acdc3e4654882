#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/** A request, transaction or change id, a request file's stem or a tool's error code:
    1 to 128 characters of A-Z, a-z, 0-9, "-", "_" and ".", not starting with ".".
*/
bool isValidMcpId (const juce::String& id);

/** True for the seven product tool operations. */
bool isProductResourceOperation (const juce::String& operation);

/** True for every operation the protocol knows (the ten project and transaction
    operations and the seven product tools).
*/
bool isMcpOperation (const juce::String& operation);

/** A version-4 UUID from the system's strong random source, lower-case and dashed
    (36 characters). Used for instance ids and for answers to unusable file names.
*/
juce::String makeRandomMcpUuid();

} // namespace ostrel
