#include "support/bridge/FakeBridgeProduct.h"

namespace ostrel::testing
{

FakeBridgeProduct::FakeBridgeProduct()
    : project (makeProject (1))
{
}

juce::var FakeBridgeProduct::makeProject (int steps, int activeSectionIndex)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("name", "Song");
    object->setProperty ("steps", steps);
    object->setProperty ("activeSectionIndex", activeSectionIndex);

    juce::Array<juce::var> sections;
    sections.add ("Intro");
    sections.add ("Verse");
    object->setProperty ("sections", sections);
    return juce::var (object.release());
}

McpBridgeConfig FakeBridgeProduct::makeConfig (const juce::File& rootPath)
{
    McpBridgeConfig config;
    config.exportJson = [this]
    {
        ++exportCount;

        if (onExport)
            onExport();

        if (exportNonObject)
            return juce::var (juce::Array<juce::var> { 1, 2 });

        return project.clone();
    };
    config.validateJson = [this] (const juce::var& candidate)
    {
        return validator ? validator (candidate) : juce::Result::ok();
    };
    config.applyJson = [this] (const juce::var& candidate) { return apply (candidate, false); };
    config.restoreJson = [this] (const juce::var& candidate) { return apply (candidate, true); };
    config.describe = [this] { return describe(); };
    config.onProjectChanged = [this] (const juce::String& changeId) { changedIds.add (changeId); };
    config.volatileKeys = { "activeSectionIndex" };
    config.rootPath = rootPath;
    return config;
}

juce::Result FakeBridgeProduct::apply (const juce::var& candidate, bool restoring)
{
    ++applyCount;

    if (restoring)
        ++restoreCount;

    if (failingApplies > 0)
    {
        --failingApplies;

        if (corruptOnFailedApply && project.getDynamicObject() != nullptr)
            project.getDynamicObject()->setProperty ("halfApplied", true);

        return juce::Result::fail ("The fake product refused the project");
    }

    if (applyValidates && ! restoring && validator)
        if (auto checked = validator (candidate); checked.failed())
            return checked;

    project = candidate.clone();

    if (droppedField.isNotEmpty() && project.getDynamicObject() != nullptr)
        project.getDynamicObject()->removeProperty (droppedField);

    return juce::Result::ok();
}

McpBridgeDescription FakeBridgeProduct::describe() const
{
    McpBridgeDescription description;
    description.product = productName;
    description.pluginVersion = "1.0.0";
    description.writable = writable;
    description.readOnlyReason = readOnlyReason;

    if (const auto* sections = project["sections"].getArray())
    {
        description.sectionCount = sections->size();
        const auto index = (int) project["activeSectionIndex"];

        if (juce::isPositiveAndBelow (index, sections->size()))
            description.activeSectionName = (*sections)[index].toString();
    }

    return description;
}

} // namespace ostrel::testing
