// Writes the plug-in's own state block, as a host would store it in a song, for a built-in
// pattern or a portable project. The test host and the Ardour test hand it back to the real
// bundle; the README's main command plays it.
//
//   KadroMakeState --library "<pattern name>" <out.state>   the built-in pattern, alone in its section
//   KadroMakeState --project <project.json> <out.state>     a portable project, applied
//
// The processor is built against an empty scratch per-user folder, so only the built-in kits
// and patterns count and the same arguments always give the same bytes.

#include <iostream>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/KadroAudioProcessor.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/UserAppData.h"

namespace
{

int fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return 1;
}

juce::Result loadLibraryPattern (KadroAudioProcessor& processor, const juce::String& name)
{
    auto& engine = processor.patternEngine;

    for (int index = 0; index < engine.getLibrarySize(); ++index)
    {
        if (const auto pattern = engine.getLibraryPattern (index); pattern.has_value() && pattern->name == name)
        {
            // As the editor does when a pattern is picked: it becomes the grid and the section's chain.
            engine.loadLibraryPattern (index);
            engine.setActiveSectionChain ({ engine.getLivePattern() });
            processor.selectedPatternIndex = index;
            processor.selectedSongSlotIndex = 0;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("no built-in pattern named \"" + name + "\"");
}

juce::Result applyProject (KadroAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + file.getFullPathName());

    juce::var project;
    if (auto parsed = SafeJson::parse (file.loadFileAsString(), project); parsed.failed())
        return parsed;

    return processor.applyPortableProject (project);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: KadroMakeState --library <pattern name> | --project <project.json>  <out.state>");

    const juce::String mode { argv[1] }, what { juce::CharPointer_UTF8 (argv[2]) };
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[3]));

    juce::ScopedJuceInitialiser_GUI juce;

    const auto scratch = juce::File::createTempFile ("kadro-make-state");
    scratch.createDirectory();
    ostrel::setUserAppDataBaseForTesting (scratch);
    ostrel::NamedLock::setLockFolderForTesting (scratch.getChildFile ("locks"));

    juce::MemoryBlock state;
    juce::Result result = juce::Result::fail ("unknown option " + mode);

    {
        KadroAudioProcessor processor;

        if (mode == "--library")
            result = loadLibraryPattern (processor, what);
        else if (mode == "--project")
            result = applyProject (processor, juce::File::getCurrentWorkingDirectory().getChildFile (what));

        if (result.wasOk())
            processor.getStateInformation (state);
    }

    ostrel::setUserAppDataBaseForTesting ({});
    ostrel::NamedLock::setLockFolderForTesting ({});
    scratch.deleteRecursively();

    if (result.failed())
        return fail (result.getErrorMessage());

    if (! out.replaceWithData (state.getData(), state.getSize()))
        return fail ("cannot write " + out.getFullPathName());

    std::cout << out.getFullPathName() << std::endl;
    return 0;
}
