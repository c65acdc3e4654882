#pragma once

#include <map>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/model/NoteCandidate.h"

/** One row of a kit: the notes it may play, which of them is the default, and its channel.

    Kits read leniently from disk keep whatever their file holds, so a mapping may have no
    variants, duplicate notes or a default index outside the list (then no variant is the
    default). Only the strict check and the kit editor's save guarantee more.

    Thread: any (plain value; copying allocates).
*/
struct InstrumentMapping
{
    std::vector<NoteCandidate> variants;
    int defaultIndex = 0;      // index into variants; not clamped
    int channel = 1;           // MIDI channel 1..16

    bool operator== (const InstrumentMapping&) const = default;
};

/** SHA-256 of a kit's canonical text, as 64 lower-case hexadecimal digits. */
using ProfileRevision = juce::String;

namespace DeviceProfiles
{

/** A "MIDI kit": how each instrument row reaches the drum instrument behind the plug-in.

    Factory kits come from the list compiled into the plug-in; user kits are JSON files in
    the profiles folder. The canonical text (toCanonicalText) is what the store writes and
    what the revision is taken from, so two kits that differ only in fields the writer
    leaves out have the same revision.

    Thread: any (plain value; copying allocates).
*/
struct DeviceProfile
{
    juce::String id;
    juce::String name;
    juce::String vendor;          // "Standard" for the two generic kits
    juce::String description;
    bool isFactory = true;        // the user-file reader and the store clear it
    bool legacyFactory = false;   // listed only while active; kept for older projects
    std::map<int, InstrumentMapping> instruments;   // keyed by InstrumentRow, ascending

    /** The kit as a JSON object: "id", "name", "vendor", "description", then
        "instruments" keyed by the six row keys. Rows outside 0..5 are left out and
        channels are clamped to 1..16; factory flags and default marks are never written. */
    [[nodiscard]] juce::var toJson() const;

    /** toJson() in JUCE's multi-line layout with CR LF line breaks: the bytes of a user
        kit file. */
    [[nodiscard]] juce::String toCanonicalText() const;

    /** SHA-256 of the UTF-8 bytes of toCanonicalText(), lower-case hexadecimal. */
    [[nodiscard]] ProfileRevision getRevision() const;

    bool operator== (const DeviceProfile&) const = default;
};

} // namespace DeviceProfiles

/** Reads a kit from a parsed JSON value and never fails.

    Missing or mistyped values become defaults: texts "", channel the "global_channel"
    (default 1) clamped to 1..16, default index 0. Instrument keys are looked up in
    InstrumentKeyRows, so aliases count; when two keys reach one row the later key in
    document order wins. Notes are taken as they are (no range check, duplicates kept),
    saturated to the 32-bit range so that a huge number never wraps onto a real note.
    A label missing from "labels" becomes the note's name (36 -> "C1").
    The result has isFactory true and legacyFactory false: callers set both.
*/
[[nodiscard]] DeviceProfiles::DeviceProfile parseDeviceProfileJson (const juce::var& json);

/** True when text is exactly 64 characters of 0-9, a-f, A-F. */
[[nodiscard]] bool isWellFormedProfileRevision (const juce::String& text);
