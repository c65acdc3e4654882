// libFuzzer target for the project library and the JSON panel. The first byte picks the reader:
//   0  one project file: the bytes as "<name>.json" in a library folder, through the bounded
//      read, the envelope check, the listing and the loader's validatePortableProject;
//      a project that passes is applied to a processor, exported, checked, wrapped in a new
//      envelope and applied again: the second export equals the first;
//   1  a library folder built from the input (names and kinds of entries: files, folders,
//      links, pipes); every entry the listing gives is a plain, visible "*.json" file in it,
//      and a name typed by the user always gives a file inside the folder;
//   2  text pasted into the JSON panel, dispatched as the panel does (sections document,
//      sequence document or one pattern) to the loaders, on a processor; what the panel
//      then shows reads back to the song the processor holds.

#include <sys/stat.h>

#include "FuzzSupport.h"

#include "data/PatternJson.h"
#include "data/PortableProjectValidation.h"
#include "data/ProjectLibraryFiles.h"
#include "data/SectionsJson.h"
#include "editor/JsonProjectLoader.h"
#include "kit/platform/SafeJson.h"
#include "overlays/SongJsonOverlay.h"

namespace
{
using kadrofuzz::require;

juce::File freshFolder()
{
    auto folder = kadrofuzz::scratchBase().getChildFile ("library");
    kadrofuzz::removeWhole (folder);
    folder.createDirectory();
    return folder;
}

juce::String exportOf (KadroAudioProcessor& p)
{
    return juce::JSON::toString (portableProjectToJson (p.patternEngine.getProject()), true);
}

void projectFile (kadrofuzz::Bytes& in)
{
    auto& p = kadrofuzz::processor();
    const auto folder = freshFolder();
    const auto file = folder.getChildFile ("song.json");
    const auto bytes = in.rest();
    // replaceWithData deletes the file for no bytes: an empty file is made first
    file.create();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    file.create();

    const auto listed = listProjectFiles (folder);
    require (listed.size() == 1 && listed[0] == file, "the file is listed");
    const auto entries = readProjectListEntries (listed);
    require (entries.size() == 1 && entries[0].name.isNotEmpty(), "a listed file has a display name");
    juce::ignoreUnused (readProjectIdFromFile (file));

    const auto content = readProjectFile (file);
    if (content.outcome != ProjectFileContent::Outcome::ok)
        return;

    require (content.hash == projectBytesHash (bytes.getData(), bytes.getSize()), "the hash is of the bytes read");
    require (validateProjectFile (content.envelope).wasOk(), "a read envelope passes its check");

    const auto project = content.envelope["project"];
    if (p.validatePortableProject (project).failed())
        return;

    require (p.applyPortableProject (project).wasOk(), "a project that passes the check applies");
    const auto first = exportOf (p);
    const auto exported = portableProjectToJson (p.patternEngine.getProject());
    require (p.validatePortableProject (exported).wasOk(), "an exported project passes the check");

    const auto envelope = makeProjectEnvelope (makeProjectId(), entries[0].name, content.envelope["description"].toString(), exported);
    require (validateProjectFile (envelope).wasOk(), "a written envelope passes its check");

    const auto again = folder.getChildFile ("again.json");
    again.replaceWithText (juce::JSON::toString (envelope, true));
    const auto reread = readProjectFile (again);
    require (reread.outcome == ProjectFileContent::Outcome::ok, "a written file reads back");
    require (p.applyPortableProject (reread.envelope["project"]).wasOk(), "a written project applies");
    require (exportOf (p) == first, "an exported project reads back to itself");
}

void libraryFolder (kadrofuzz::Bytes& in)
{
    const auto folder = freshFolder();
    const int count = in.byte() % 8;

    for (int i = 0; i < count; ++i)
    {
        const auto kind = in.byte() % 5;
        const auto named = in.entryIn (folder);
        if (! named.has_value())
            continue;

        const auto& entry = *named;
        const auto body = in.block (in.byte());

        switch (kind)
        {
            case 0: entry.replaceWithData (body.getData(), body.getSize()); break;
            case 1: entry.createDirectory(); break;
            case 2: folder.getChildFile ("target.json").createSymbolicLink (entry, true); break;
            case 3: mkfifo (entry.getFullPathName().toRawUTF8(), 0600); break;
            default: entry.create(); break;
        }
    }

    const auto files = listProjectFiles (folder);
    for (const auto& f : files)
    {
        require (f.getParentDirectory() == folder, "a listed file is in the folder");
        require (f.hasFileExtension ("json") && ! f.getFileName().startsWithChar ('.'), "a listed file is a visible .json");
        require (f.existsAsFile() && ! f.isSymbolicLink(), "a listed file is a plain file");
    }

    require (readProjectListEntries (files).size() == files.size(), "one entry per file");

    const auto typed = in.restAsText();
    if (const auto target = projectFileFor (folder, typed))
    {
        require (target->getParentDirectory() == folder, "a typed name stays in the folder");
        require (! target->getFileName().startsWithChar ('.'), "a typed name is never hidden");
        require (target->getFileName() == projectFileBaseName (typed) + ".json", "the file is named by its base name");
        require (target->getFileName().getNumBytesAsUTF8() <= 255, "a file name fits 255 bytes");
    }
    if (const auto numbered = freeNumberedProjectFileFor (folder, typed))
    {
        require (numbered->getParentDirectory() == folder && ! numbered->exists(), "a numbered name is free and in the folder");
        require (numbered->getFileName().getNumBytesAsUTF8() <= 255, "a numbered file name fits 255 bytes");
    }
}

void jsonPanel (kadrofuzz::Bytes& in)
{
    auto& p = kadrofuzz::processor();
    const auto text = in.restAsText();
    juce::ignoreUnused (SongJsonOverlay::isRecognizedJson (text));

    juce::var root;
    if (SafeJson::parse (text, root).failed() || ! SafeJson::isObject (root))
        return;

    JsonProjectLoader loader (p, {});
    juce::String error;
    const auto sectionName = SafeJson::toText (root["section"]).trim();

    if (root.getDynamicObject()->hasProperty ("sections"))
    {
        SongMode::SectionedProject project;
        if (! parseSectionsJson (project, text, error))
            return;
        if (project.sections.size() > (size_t) SongMode::maxSections)
            return;
        loader.loadProjectFromJson (project);
    }
    else if (root.getDynamicObject()->hasProperty ("sequence"))
    {
        SongMode::SongChain chain;
        if (! parseSequenceJson (chain, text, error))
            return;
        loader.loadChainFromJson (chain, sectionName);
    }
    else
    {
        if (validatePatternProbabilities (root).failed())
            return;
        const auto pattern = parsePatternJson (root);
        // a pattern the panel takes reads back from what it writes
        require (parsePatternJson (pattern.toJson (true)) == pattern, "a pattern reads back from its JSON");
        loader.loadPatternFromJson (pattern, sectionName);
    }

    const auto song = p.patternEngine.getProject();
    require (! song.sections.empty(), "the song has a section");

    SongMode::SectionedProject shown;
    require (parseSectionsJson (shown, loader.projectJsonText(), error), "the panel's text reads back");
    // applied again, the shown song gives the same text
    loader.loadProjectFromJson (shown);
    SongMode::SectionedProject shownAgain;
    require (parseSectionsJson (shownAgain, loader.projectJsonText(), error), "the panel's text reads back again");
    require (shown == shownAgain, "the panel's text is stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;

    kadrofuzz::Bytes in (data, size);
    kadrofuzz::initialiseJuce();

    switch (in.byte() % 3)
    {
        case 0:  projectFile (in); break;
        case 1:  libraryFolder (in); break;
        default: jsonPanel (in); break;
    }

    return 0;
}
