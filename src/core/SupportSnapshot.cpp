#include "core/SupportSnapshot.h"

#include "core/KadroAudioProcessor.h"
#include "kit/platform/SafeJson.h"

juce::String makeSupportSnapshotJson (const KadroAudioProcessor& processor,
                                      const juce::String& currentProjectName,
                                      const juce::File& currentProjectFile,
                                      const juce::String& currentProjectDescription)
{
    auto name = currentProjectName.trim();
    if (name.isEmpty() && currentProjectFile != juce::File() && currentProjectFile.existsAsFile())
        name = currentProjectFile.getFileNameWithoutExtension();
    if (name.isEmpty())
        name = "Kadro Support Snapshot";

    const auto project = processor.getPortableProject();
    if (processor.validatePortableProject (project).failed())
        return {};

    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("format", "ostrel-plugin-project");
    envelope->setProperty ("version", 2);
    envelope->setProperty ("projectId", juce::Uuid().toDashedString().toLowerCase());
    envelope->setProperty ("plugin", "Kadro");
    envelope->setProperty ("name", name);
    envelope->setProperty ("description", currentProjectDescription.trim());
    envelope->setProperty ("savedAt", juce::Time::getCurrentTime().toISO8601 (true));
    envelope->setProperty ("project", project);

    return SafeJson::toJsonText (juce::var (envelope), false);
}
