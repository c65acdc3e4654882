#pragma once

#include <juce_core/juce_core.h>

class KadroAudioProcessor;

/** The project a support request may carry: the edited song as one line of project-file
    JSON (the library's envelope, so the maker can load it as a project), under a fresh
    project id so it never claims the identity of the user's own file.

    The name is the current project's name, else its file's name without extension, else
    "Kadro Support Snapshot". Empty text when the edited song fails the portable-project
    check: the support form then reports that no snapshot could be made.

    Thread: message thread (reads the processor's edited project).
*/
juce::String makeSupportSnapshotJson (const KadroAudioProcessor& processor,
                                      const juce::String& currentProjectName,
                                      const juce::File& currentProjectFile,
                                      const juce::String& currentProjectDescription);
