/*
 * Settles a name, takes the processor's portable project, and wraps it in an envelope for
 * serialising only once it has passed validation.
 */
#include "core/SupportSnapshot.h"

#include "core/KadroAudioProcessor.h"
#include "data/ProjectLibraryFiles.h"
#include "kit/platform/SafeJson.h"

juce::String makeSupportSnapshotJson (const KadroAudioProcessor& processor,
                                      const juce::String& currentProjectName,
                                      const juce::File& currentProjectFile,
                                      const juce::String& currentProjectDescription)
{
    auto name = currentProjectName.trim();
    // The name is already trimmed, so one of nothing but blanks falls through to the file, which
    // must exist on disk to lend its name.
    if (name.isEmpty() && currentProjectFile != juce::File() && currentProjectFile.existsAsFile())
        name = currentProjectFile.getFileNameWithoutExtension();
    if (name.isEmpty())
        name = "Kadro Support Snapshot";

    const auto project = processor.getPortableProject();
    if (processor.validatePortableProject (project).failed())
        return {};

    return SafeJson::toJsonText (makeProjectEnvelope (makeProjectId(), name, currentProjectDescription.trim(), project), false);
}
