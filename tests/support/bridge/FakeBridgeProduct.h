#pragma once

#include "bridge/McpBridgeConfig.h"

namespace ostrel::testing
{

/** A product for the bridge to drive: an in-memory JSON project with switches for every
    way a real product can misbehave. Used by the unit tests and the headless runner.

    Thread: message only, like the bridge.
*/
class FakeBridgeProduct
{
public:
    FakeBridgeProduct();

    /** Callbacks bound to this object, volatile key "activeSectionIndex". */
    McpBridgeConfig makeConfig (const juce::File& rootPath = {});

    // The project, as the user would change it in the editor.
    juce::var project;

    // Switches
    std::function<juce::Result (const juce::var&)> validator;   // empty: everything is valid
    bool applyValidates = false;       // apply refuses what the validator refuses (restores never do)
    int failingApplies = 0;            // the next N applies fail
    bool corruptOnFailedApply = false; // a failing apply leaves a half-applied project behind
    juce::String droppedField;         // apply silently drops this top-level key
    bool exportNonObject = false;      // export returns an array
    bool writable = true;
    juce::String readOnlyReason;
    juce::String productName { "Fake" };
    std::function<void()> onExport;    // runs inside every export (a slow product, in tests)

    // What the bridge did
    int applyCount = 0;                // applies and restores
    int restoreCount = 0;
    int exportCount = 0;
    juce::StringArray changedIds;      // onProjectChanged calls, in order

    static juce::var makeProject (int steps, int activeSectionIndex = 0);

private:
    juce::Result apply (const juce::var& candidate, bool restoring);
    McpBridgeDescription describe() const;
};

} // namespace ostrel::testing
