// libFuzzer target for kit JSON: the lenient reader, the canonical writer and the strict
// check, fed with bytes as a kit file would hand them over. Besides crashes and sanitizer
// reports it stops on broken promises:
//   - the canonical text reads back to the same canonical text (the store and the
//     revision rely on it);
//   - a kit the strict check accepts reads back with every guarantee the check makes,
//     and the writer's form of it (without "id") passes the check again;
//   - every issue has a path under "$" and a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include <juce_core/juce_core.h>

#include "core/model/InstrumentRow.h"
#include "data/DeviceProfile.h"
#include "data/DeviceProfileValidation.h"
#include "kit/platform/SafeJson.h"

// libFuzzer's entry.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{

void require (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "Broken promise: %s\n", what);
        std::abort();
    }
}

void checkAcceptedKit (const DeviceProfiles::DeviceProfile& kit)
{
    require (kit.instruments.size() == 6, "accepted kit has six rows");

    for (const auto& [row, mapping] : kit.instruments)
    {
        require (isInstrumentRow (row), "accepted kit rows are 0..5");
        require (! mapping.variants.empty() && mapping.variants.size() <= 128, "accepted rows have 1..128 variants");
        require (mapping.defaultIndex >= 0 && mapping.defaultIndex < (int) mapping.variants.size(), "accepted default index selects a variant");
        require (mapping.channel >= 1 && mapping.channel <= 16, "accepted channel is 1..16");

        std::set<int> notes;

        for (const auto& variant : mapping.variants)
        {
            require (variant.note >= 0 && variant.note <= 127, "accepted notes are 0..127");
            require (notes.insert (variant.note).second, "accepted notes are unique");
            require (variant.label.trim().isNotEmpty() && variant.label.getNumBytesAsUTF8() <= 256, "accepted labels are 1..256 bytes");
        }
    }

    auto json = kit.toJson();
    json.getDynamicObject()->removeProperty ("id");
    require (validateDeviceProfileJson (json).empty(), "the writer's form of an accepted kit is accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    // Decoded the way kit files are: UTF-16 by byte-order mark, else UTF-8.
    const auto text = juce::String::createStringFromData (data, (int) size);

    juce::var json;

    if (SafeJson::parse (text, json).failed())
        return 0;

    const auto kit = parseDeviceProfileJson (json);
    const auto canonical = kit.toCanonicalText();

    juce::var reread;
    require (SafeJson::parse (canonical, reread).wasOk(), "canonical text parses");
    require (parseDeviceProfileJson (reread).toCanonicalText() == canonical, "canonical text is a fixed point");
    require (isWellFormedProfileRevision (kit.getRevision()), "revision is 64 hex digits");

    const auto issues = validateDeviceProfileJson (json);

    for (const auto& issue : issues)
        require (issue.path.startsWith ("$") && issue.message.isNotEmpty(), "issues have a path and a message");

    if (issues.empty())
        checkAcceptedKit (kit);

    return 0;
}
