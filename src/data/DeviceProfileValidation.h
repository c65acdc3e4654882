#pragma once

#include <vector>

#include <juce_core/juce_core.h>

/** One finding of a kit or project check: where it is and what is wrong.

    Thread: any (plain value).
*/
struct ProfileValidationIssue
{
    juce::String path;      // JSON path, such as "$.instruments.SN.notes[3]"
    juce::String message;   // one of the check's fixed messages

    bool operator== (const ProfileValidationIssue&) const = default;
};

/** The strict check of a kit handed in by the assistant, before anything is stored.

    Accepts only the canonical form without "id": "name", "vendor", "description" and
    exactly the six rows, each with "notes", "labels", "default_index" and "channel".
    Reports every problem, each with the path of the offending value, in a fixed order;
    an empty list means the kit is valid. Only numbers written as integers count as
    integers (36.0 does not). Never fails and has no side effects.

    Thread: any.
*/
[[nodiscard]] std::vector<ProfileValidationIssue> validateDeviceProfileJson (const juce::var& profile);
