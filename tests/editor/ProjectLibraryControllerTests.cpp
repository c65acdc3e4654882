// The project library's flows without a window: the real processor and files in a
// temporary per-user folder, a recording fake of the editor, the library panel and the
// unsaved-project prompt.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/KadroAudioProcessor.h"
#include "data/KitTestFolder.h"
#include "editor/ProjectLibraryController.h"
#include "kit/platform/SafeFileName.h"
#include "kit/platform/SafeJson.h"

namespace
{
    using Tone = ProjectEditorServices::Tone;

    struct FakeServices : ProjectEditorServices
    {
        struct Line { juce::String text; Tone tone; int holdMs; };

        void showStatusLine (const juce::String& text, Tone tone, int holdMs) override   { lines.push_back ({ text, tone, holdMs }); }
        bool isProjectDirty() override                                                   { return dirty; }
        void markProjectSaved() override                                                 { ++counts["saved"]; dirty = false; }
        void markProjectUnsaved() override                                               { ++counts["unsaved"]; dirty = true; }
        void commitPendingEdits() override                                               { ++counts["commit"]; }
        void endProjectEditAfterSave() override                                          { ++counts["endEdit"]; }
        void refreshAfterProjectLoad() override                                          { ++counts["refresh"]; }
        CurrentProjectRecord& currentProject() override                                  { return record; }

        Line last() const   { return lines.empty() ? Line {} : lines.back(); }

        std::vector<Line> lines;
        std::map<juce::String, int> counts;
        bool dirty = false;
        CurrentProjectRecord record;
    };

    struct FakeView : ProjectLibraryView
    {
        void show (std::vector<ProjectListEntry> e) override                                  { entries = std::move (e); selected = juce::File(); visible = true; }
        void showWithSelection (std::vector<ProjectListEntry> e, const juce::File& f) override { entries = std::move (e); selected = f; visible = true; }
        void setStatus (const juce::String& text, bool isError) override                      { status = text; statusIsError = isError; }
        void setCurrentProject (const juce::File& f, bool d) override                         { currentFile = f; currentDirty = d; }
        void refreshAndSelect (std::vector<ProjectListEntry> e, const juce::File& f) override  { entries = std::move (e); selected = f; }
        void refreshKeepingSelection (std::vector<ProjectListEntry> e) override               { entries = std::move (e); }
        void confirmOverwrite (const juce::String& name, std::function<void()> action) override { question = name; pending = std::move (action); }
        void close() override                                                                 { pending = nullptr; visible = false; ++closes; }

        void confirm()   { auto action = std::move (pending); pending = nullptr; if (action) action(); }

        juce::StringArray names() const
        {
            juce::StringArray n;
            for (const auto& e : entries)
                n.add (e.name);
            return n;
        }

        std::vector<ProjectListEntry> entries;
        juce::File selected, currentFile;
        bool currentDirty = false, visible = false, statusIsError = false;
        juce::String status, question;
        std::function<void()> pending;
        int closes = 0;
    };

    struct FakePrompt : UnsavedProjectPrompt
    {
        void show (const juce::String& currentName, bool inPlace, const juce::String& copy, const juce::String& description,
                   std::function<juce::String()> a, std::function<juce::String (const juce::String&, const juce::String&)> b,
                   std::function<void()> c) override
        {
            name = currentName; canSaveInPlace = inPlace; copyName = copy; copyDescription = description;
            saveAndLoad = std::move (a); saveCopyAndLoad = std::move (b); discardAndLoad = std::move (c);
            ++shown;
        }

        juce::String name, copyName, copyDescription;
        bool canSaveInPlace = false;
        std::function<juce::String()> saveAndLoad;
        std::function<juce::String (const juce::String&, const juce::String&)> saveCopyAndLoad;
        std::function<void()> discardAndLoad;
        int shown = 0;
    };

    struct ProjectLibraryFlows : ::testing::Test
    {
        KitTestFolder folder;
        KadroAudioProcessor processor;
        FakeServices services;
        FakeView view;
        FakePrompt prompt;
        ProjectLibraryController controller { processor, services };

        void SetUp() override
        {
            controller.setView (&view);
            controller.setPrompt (&prompt);
        }

        // not getChildFile, which takes "~Beat.json" for a path in the home folder
        juce::File projectFile (const juce::String& fileName) const   { return *childFileFor (projectsFolder(), fileName); }

        static juce::var readJson (const juce::File& file)
        {
            juce::var root;
            EXPECT_TRUE (SafeJson::parse (file.loadFileAsString(), root).wasOk());
            return root;
        }

        /** A song of one named section, so loads are visible in the processor. */
        void setSong (const juce::String& sectionName, int sectionCount = 1)
        {
            auto project = processor.patternEngine.getProject();
            project.sections.resize ((size_t) sectionCount, project.sections.front());
            for (int i = 0; i < sectionCount; ++i)
                project.sections[(size_t) i].name = sectionName + (i > 0 ? " " + juce::String (i + 1) : juce::String());
            processor.patternEngine.setProject (project);
        }

        juce::String activeSectionName() const
        {
            const auto project = processor.patternEngine.getProject();
            return project.sections[(size_t) project.activeSectionIndex].name;
        }
    };
}

TEST_F (ProjectLibraryFlows, SavingANewNameWritesOneLineEnvelopeAndRemembersIt)
{
    controller.saveProjectAs ("  My Song ", " first ");

    const auto file = projectFile ("My Song.json");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    const auto root = readJson (file);
    EXPECT_TRUE (validateProjectFile (root).wasOk());
    EXPECT_EQ (root["name"].toString(), "My Song");
    EXPECT_EQ (root["description"].toString(), "first");
    EXPECT_TRUE (isValidProjectId (root["projectId"].toString()));
    EXPECT_TRUE (processor.validatePortableProject (root["project"]).wasOk());
    EXPECT_EQ (file.getParentDirectory(), projectsFolder());

    EXPECT_EQ (services.record.file, file);
    EXPECT_EQ (services.record.fileHash, projectFileHash (file));
    EXPECT_EQ (services.record.name, "My Song");
    EXPECT_EQ (services.counts["saved"], 1);
    EXPECT_EQ (services.last().text, "Status: Project saved - My Song");
    EXPECT_EQ (services.last().tone, Tone::success);
    EXPECT_EQ (view.status, "Saved: My Song");
    EXPECT_FALSE (view.statusIsError);
    EXPECT_EQ (view.selected, file);
    EXPECT_EQ (view.names(), juce::StringArray ("My Song"));
    EXPECT_TRUE (view.question.isEmpty());

    // the listing shows only the project: no temporary is left behind
    EXPECT_EQ (projectsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (projectsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (ProjectLibraryFlows, SavingAKnownNameAsksAndKeepsTheProjectId)
{
    controller.saveProjectAs ("My Song", "");
    const auto file = projectFile ("My Song.json");
    const auto id = readJson (file)["projectId"].toString();
    const auto before = file.loadFileAsString();

    controller.saveProjectAs ("my song", "second");
    EXPECT_EQ (view.question, "my song");
    EXPECT_EQ (file.loadFileAsString(), before);       // nothing written before the answer

    view.pending = nullptr;                             // Cancel drops the question
    EXPECT_EQ (file.loadFileAsString(), before);

    controller.saveProjectAs ("my song", "second");
    setSong ("Chorus");
    view.confirm();

    const auto root = readJson (file);
    EXPECT_EQ (root["projectId"].toString(), id);
    EXPECT_EQ (root["name"].toString(), "my song");
    EXPECT_EQ (root["description"].toString(), "second");
    EXPECT_EQ (services.last().text, "Status: Project overwritten - my song");
    EXPECT_EQ (view.status, "Overwritten: my song");
    EXPECT_EQ (listProjectFiles (projectsFolder()).size(), 1u);

    // with no panel to ask, nothing is overwritten
    controller.setView (nullptr);
    const auto current = file.loadFileAsString();
    controller.saveProjectAs ("MY SONG", "");
    EXPECT_EQ (services.last().text, "Status: Project already exists");
    EXPECT_EQ (services.last().tone, Tone::warning);
    EXPECT_EQ (file.loadFileAsString(), current);
}

TEST_F (ProjectLibraryFlows, NamesFromUserTextStayInsideTheFolder)
{
    struct Case { const char* name; const char* fileName; const char* status; };
    const Case cases[] = {
        { "~Beat",   "~Beat.json",   "Status: Project saved - ~Beat" },
        { ".Hidden", "Hidden.json",  "Status: Project saved - .Hidden" },
        { "..",      nullptr,        "Status: Project name required" },
        { "<>|?",    nullptr,        "Status: Project name required" },
        { "   ",     nullptr,        "Status: Project name required" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller.saveProjectAs (c.name, "");
        EXPECT_EQ (services.last().text, c.status);
        if (c.fileName != nullptr)
        {
            EXPECT_TRUE (projectFile (c.fileName).existsAsFile());
        }
        else
        {
            EXPECT_EQ (services.last().tone, Tone::warning);
        }
    }

    juce::StringArray names;
    for (const auto& f : listProjectFiles (projectsFolder()))
        names.add (f.getFileName());
    EXPECT_EQ (names.joinIntoString ("|"), "~Beat.json|Hidden.json");
    EXPECT_FALSE (juce::File ("~Beat.json").exists());
    EXPECT_EQ (controller.saveNewProject ("???", "", nullptr), "Project name required.");
}

TEST_F (ProjectLibraryFlows, TwoNamesWithOneLegalFileNameNeverShareAFile)
{
    controller.saveProjectAs ("Song?", "first");
    controller.saveProjectAs ("Song*", "second");
    EXPECT_TRUE (view.question.isEmpty()) << "a different project is not an overwrite";
    controller.saveProjectAs ("Song:", "third");

    EXPECT_EQ (readJson (projectFile ("Song.json"))["name"].toString(), "Song?");
    EXPECT_EQ (readJson (projectFile ("Song (2).json"))["name"].toString(), "Song*");
    EXPECT_EQ (readJson (projectFile ("Song (3).json"))["name"].toString(), "Song:");

    // saving one of them again finds its own file
    controller.saveProjectAs ("song*", "again");
    EXPECT_EQ (view.question, "song*");
    view.confirm();
    EXPECT_EQ (readJson (projectFile ("Song (2).json"))["description"].toString(), "again");
    EXPECT_EQ (readJson (projectFile ("Song.json"))["description"].toString(), "first");
}

// Every name the panel takes is saved, overwritten and loaded again: its file name is cut
// between characters to fit 255 bytes, the whole name stays inside the file, and names
// that agree up to the cut keep files of their own.
TEST_F (ProjectLibraryFlows, LongNamesAreSavedOverwrittenAndLoaded)
{
    const auto times = [] (const char* utf8, int count) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), count); };
    const juce::String names[] = {
        times ("\xf0\x9f\x8e\xb5", 64),                        // 256 bytes
        times ("\xe3\x81\x82", 80),
        times ("\xe3\x82\xb8", 100),                            // 300 bytes
        juce::String::repeatedString ("a", 255),
        times ("\xd0\x96\xe3\x81\x82\xf0\x9f\xa5\x81 x", 30),
        times ("\xe3\x82\xb8", 100) + " B",                     // agrees with the 300 bytes up to any cut
        times ("\xe3\x82\xb8", 100) + " C",
        juce::String::repeatedString ("a", 255) + "b",
    };

    std::vector<juce::File> files;

    for (size_t i = 0; i < std::size (names); ++i)
    {
        SCOPED_TRACE (names[i]);
        setSong ("Song " + juce::String ((int) i));
        controller.saveProjectAs (names[i], "first");
        EXPECT_EQ (services.last().text, "Status: Project saved - " + names[i]);
        EXPECT_TRUE (view.question.isEmpty()) << "a different project is not an overwrite";

        const auto file = services.record.file;
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), projectsFolder());
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_EQ (readJson (file)["name"].toString(), names[i]);
        EXPECT_EQ (std::count (files.begin(), files.end(), file), 0) << file.getFileName();
        files.push_back (file);
    }

    EXPECT_EQ (readJson (projectFile (times ("\xe3\x82\xb8", 82) + " (2).json"))["name"].toString(), names[5]);
    EXPECT_EQ (listProjectFiles (projectsFolder()).size(), std::size (names));
    EXPECT_EQ (projectsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), (int) std::size (names))
        << "no temporary left";

    for (size_t i = 0; i < std::size (names); ++i)
    {
        SCOPED_TRACE (names[i]);
        setSong ("Edited " + juce::String ((int) i));
        controller.saveProjectAs (names[i], "second");
        EXPECT_EQ (view.question, names[i]);
        view.confirm();
        EXPECT_EQ (services.last().text, "Status: Project overwritten - " + names[i]);
        EXPECT_EQ (services.record.file, files[i]);
        EXPECT_EQ (readJson (files[i])["description"].toString(), "second");
    }

    for (size_t i = 0; i < std::size (names); ++i)
    {
        SCOPED_TRACE (names[i]);
        setSong ("Unsaved");
        ASSERT_TRUE (controller.loadProjectFile (files[i]));
        EXPECT_EQ (activeSectionName(), "Edited " + juce::String ((int) i));
        EXPECT_EQ (services.record.name, names[i]);
        EXPECT_EQ (services.last().text, "Status: Project loaded - " + names[i]);
    }

    EXPECT_EQ (listProjectFiles (projectsFolder()).size(), std::size (names));
}

TEST_F (ProjectLibraryFlows, AFileChangedOrRemovedOutsideIsNeverOverwritten)
{
    controller.saveProjectAs ("Live", "");
    const auto file = projectFile ("Live.json");

    // another program edits it
    auto edited = readJson (file);
    edited.getDynamicObject()->setProperty ("description", "edited elsewhere");
    const auto outside = SafeJson::toJsonText (edited, false);
    ASSERT_TRUE (file.replaceWithText (outside));

    EXPECT_EQ (controller.writeProjectFile ("Live", "", file, true), "Project changed outside Kadro. Reload it before saving.");
    EXPECT_EQ (services.last().text, "Status: Project changed outside Kadro");
    EXPECT_EQ (view.status, "Project changed outside Kadro");
    EXPECT_TRUE (view.statusIsError);
    EXPECT_EQ (file.loadFileAsString(), outside);

    // a confirmed overwrite whose file changed while the question was open is refused too
    services.record.fileHash = projectFileHash (file);
    controller.saveProjectAs ("Live", "");
    ASSERT_TRUE (file.replaceWithText (outside + " "));
    view.confirm();
    EXPECT_EQ (services.last().text, "Status: Project changed outside Kadro");
    EXPECT_EQ (file.loadFileAsString(), outside + " ");

    // after loading it again the save goes through
    ASSERT_TRUE (file.replaceWithText (outside));
    ASSERT_TRUE (controller.loadProjectFile (file));
    EXPECT_EQ (controller.writeProjectFile ("Live", "", file, true), "");

    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (controller.writeProjectFile ("Live", "", file, true), "Project was deleted outside Kadro. Reload or save with a new name.");
    EXPECT_EQ (services.last().text, "Status: Project was deleted outside Kadro");
    EXPECT_FALSE (file.exists());
}

TEST_F (ProjectLibraryFlows, AFailedSaveKeepsTheOldBytesTheEditAndTheRecord)
{
    controller.saveProjectAs ("Big", "");
    const auto file = projectFile ("Big.json");
    const auto oldBytes = file.loadFileAsString();
    const auto oldRecord = services.record;
    services.counts.clear();

    // a song large enough to pass the 4 KiB limit below
    setSong ("A section with a long name to make the file grow", 32);
    processor.projectDirty = true;

    struct rlimit oldLimit {};
    ::getrlimit (RLIMIT_FSIZE, &oldLimit);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    auto smallLimit = oldLimit;
    smallLimit.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &smallLimit), 0);

    const auto error = controller.writeProjectFile ("Big", "", file, true);

    ::setrlimit (RLIMIT_FSIZE, &oldLimit);
    std::signal (SIGXFSZ, oldHandler);

    // the reason, not only that it failed: the file and the system's word for it
    const auto reason = "Could not write \"" + file.getFullPathName() + "\": " + juce::String (std::strerror (EFBIG));
    EXPECT_EQ (error, "Could not save project: " + reason + ".");
    EXPECT_EQ (services.last().text, "Status: Could not save project: " + reason);
    EXPECT_EQ (view.status, "Could not save project: " + reason);
    EXPECT_TRUE (view.statusIsError);
    EXPECT_EQ (services.last().tone, Tone::failure);
    EXPECT_EQ (file.loadFileAsString(), oldBytes);
    EXPECT_EQ (projectsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (services.record.fileHash, oldRecord.fileHash);
    EXPECT_EQ (services.counts["commit"], 1);
    EXPECT_EQ (services.counts["endEdit"], 0) << "a failed save ends no edit";
    EXPECT_EQ (services.counts["saved"], 0);
}

TEST_F (ProjectLibraryFlows, AnInvalidProjectOrMissingFolderIsReportedAndNothingWritten)
{
    setSong ("Part", 33);
    processor.projectDirty = true;

    const auto error = controller.writeProjectFile ("Too Long", "", projectFile ("Too Long.json"), false);
    EXPECT_EQ (error, "Current project is invalid: Portable Kadro projects require 1 to 32 sections");
    EXPECT_EQ (services.last().text, "Status: " + error) << "the status line says why, not only that";
    EXPECT_EQ (view.status, error);
    EXPECT_EQ (services.counts["endEdit"], 0);
    EXPECT_FALSE (projectFile ("Too Long.json").exists());

    setSong ("Part");
    ASSERT_TRUE (projectsFolder().deleteRecursively());
    ASSERT_TRUE (projectsFolder().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (projectsFolder().replaceWithText ("not a folder"));
    controller.saveProjectAs ("Any", "");
    const auto reason = "not a folder (" + projectsFolder().getFullPathName() + ")";
    EXPECT_EQ (services.last().text, "Status: Could not create project folder: " + reason);
    EXPECT_EQ (view.status, "Could not create project folder: " + reason);
    EXPECT_EQ (controller.saveNewProject ("Any", "", nullptr), "Could not create project folder: " + reason + ".");

    controller.openProjectsFolder();
    EXPECT_EQ (view.status, "Could not open project folder.");
    EXPECT_TRUE (view.statusIsError);
}

TEST_F (ProjectLibraryFlows, LoadingChecksTheFileBeforeTouchingTheSong)
{
    setSong ("Saved");
    controller.saveProjectAs ("Good", "");
    const auto good = projectFile ("Good.json");
    const auto goodRoot = readJson (good);

    const auto variant = [&] (const char* key, const juce::var& value)
    {
        auto copy = SafeJson::toJsonText (goodRoot, false);
        juce::var root;
        (void) SafeJson::parse (copy, root);
        root.getDynamicObject()->setProperty (key, value);
        return SafeJson::toJsonText (root, false);
    };

    auto withLayers = goodRoot["project"];
    {
        juce::var copy;
        (void) SafeJson::parse (SafeJson::toJsonText (withLayers, false), copy);
        copy.getDynamicObject()->setProperty ("note_layers", juce::var (new juce::DynamicObject()));
        withLayers = copy;
    }

    // the saved project with its one section copied to 33
    auto tooManySections = goodRoot["project"];
    {
        juce::var copy;
        (void) SafeJson::parse (SafeJson::toJsonText (tooManySections, false), copy);
        auto* sections = copy["sections"].getArray();
        ASSERT_NE (sections, nullptr);
        for (int i = 2; i <= 33; ++i)
        {
            juce::var section;
            (void) SafeJson::parse (SafeJson::toJsonText (sections->getReference (0), false), section);
            section.getDynamicObject()->setProperty ("name", "Section " + juce::String (i));
            sections->add (section);
        }
        tooManySections = copy;
    }

    projectsFolder().getChildFile ("Pipe.json").deleteFile();
    ASSERT_EQ (::mkfifo (projectFile ("Pipe.json").getFullPathName().toRawUTF8(), 0600), 0);
    {
        juce::FileOutputStream out (projectFile ("Huge.json"));
        out.writeRepeatedByte (' ', 20u << 20);
        out.writeText (SafeJson::toJsonText (goodRoot, false), false, false, nullptr);
    }

    struct Case { const char* fileName; juce::String text; const char* status; };
    const Case cases[] = {
        { "v3.json",       variant ("version", 3),                                "Status: Unsupported project version" },
        { "other.json",    variant ("plugin", "Other"),                           "Status: Project belongs to another plugin" },
        { "id.json",       variant ("projectId", "0f8fad5bd9cb469fa16570867728950e"), "Status: Project ID is missing or invalid" },
        { "desc.json",     variant ("description", juce::var()),                  "Status: Project description is invalid" },
        { "layers.json",   variant ("project", withLayers),                       "Status: Project data is invalid" },
        { "33.json",       variant ("project", tooManySections),                  "Status: Project has more than 32 sections" },
        { "deep.json",     juce::String::repeatedString ("[", 1000000),           "Status: Invalid project file" },
        { "empty.json",    "",                                                    "Status: Could not read project file" },
        { "Pipe.json",     {},                                                    "Status: Could not read project file" },
        { "Huge.json",     {},                                                    "Status: Project file is larger than 4 MB" },
        { "missing.json",  {},                                                    "Status: Could not read project file" },
    };

    setSong ("Unsaved work");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = projectFile (c.fileName);
        if (c.text.isNotEmpty() || juce::String (c.fileName) == "empty.json")
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        EXPECT_FALSE (controller.loadProjectFile (file));
        EXPECT_EQ (services.last().text, c.status);
        EXPECT_EQ (services.last().tone, Tone::failure);
        EXPECT_EQ (view.status, juce::String (c.status).substring (8));
        EXPECT_EQ (activeSectionName(), "Unsaved work");
    }

    EXPECT_EQ (services.counts["refresh"], 0);
    const auto changes = processor.projectChangeCounter.load();
    ASSERT_TRUE (controller.loadProjectFile (good));
    EXPECT_EQ (activeSectionName(), "Saved");
    EXPECT_GT (processor.projectChangeCounter.load(), changes);
    EXPECT_EQ (services.record.file, good);
    EXPECT_EQ (services.record.fileHash, projectFileHash (good));
    EXPECT_EQ (services.record.name, "Good");
    EXPECT_EQ (services.counts["refresh"], 1);
    EXPECT_EQ (services.last().text, "Status: Project loaded - Good");
    EXPECT_EQ (view.status, "Project loaded - Good");
}

TEST_F (ProjectLibraryFlows, UnsavedWorkIsGuardedBeforeAnotherProjectLoads)
{
    setSong ("Other");
    controller.saveProjectAs ("Other", "");
    const auto other = projectFile ("Other.json");
    services.record.clear();
    setSong ("Scratch");

    // clean: loads at once and closes the panel
    controller.requestLoadProject (other);
    EXPECT_EQ (activeSectionName(), "Other");
    EXPECT_EQ (view.closes, 1);
    EXPECT_EQ (prompt.shown, 0);

    // unsaved, no file: the question without "Save & Load"
    services.record.clear();
    setSong ("Scratch");
    services.dirty = true;
    controller.requestLoadProject (other);
    ASSERT_EQ (prompt.shown, 1);
    EXPECT_EQ (prompt.name, "");
    EXPECT_FALSE (prompt.canSaveInPlace);
    EXPECT_EQ (prompt.copyName, "Untitled Project");
    EXPECT_EQ (prompt.saveAndLoad(), "No current project to save.");
    EXPECT_EQ (activeSectionName(), "Scratch");

    // Save Copy & Load: the copy is written, then the other project loads
    EXPECT_EQ (prompt.saveCopyAndLoad ("Scratch Copy", " notes "), "");
    EXPECT_EQ (readJson (projectFile ("Scratch Copy.json"))["description"].toString(), "notes");
    EXPECT_EQ (activeSectionName(), "Other");
    EXPECT_EQ (view.closes, 2);
    EXPECT_EQ (prompt.saveCopyAndLoad ("Scratch Copy", ""), "Project already exists.");

    // unsaved with a file: Save & Load writes it in place first
    controller.loadProjectFile (projectFile ("Scratch Copy.json"));
    setSong ("Scratch edited");
    services.dirty = true;
    controller.requestLoadProject (other);
    EXPECT_EQ (prompt.name, "Scratch Copy");
    EXPECT_TRUE (prompt.canSaveInPlace);
    EXPECT_EQ (prompt.copyName, "Scratch Copy Copy");
    EXPECT_EQ (prompt.copyDescription, "notes");
    EXPECT_EQ (prompt.saveAndLoad(), "");
    EXPECT_EQ (activeSectionName(), "Other");
    controller.loadProjectFile (projectFile ("Scratch Copy.json"));
    EXPECT_EQ (activeSectionName(), "Scratch edited");

    // Discard & Load of a broken file leaves the panel open with the error
    ASSERT_TRUE (projectFile ("Broken.json").replaceWithText ("{"));
    services.dirty = true;
    controller.requestLoadProject (projectFile ("Broken.json"));
    const auto closes = view.closes;
    prompt.discardAndLoad();
    EXPECT_EQ (view.closes, closes);
    EXPECT_EQ (view.status, "Invalid project file");

    // without a prompt only the status line speaks
    controller.setPrompt (nullptr);
    controller.requestLoadProject (other);
    EXPECT_EQ (services.last().text, "Status: Save or discard the project first");
    EXPECT_EQ (services.last().holdMs, 2500);
}

TEST_F (ProjectLibraryFlows, DeletingTheCurrentFileLeavesTheSongUnsaved)
{
    controller.saveProjectAs ("Second", "");
    controller.saveProjectAs ("Keep", "");
    const auto file = projectFile ("Keep.json");
    const auto id = readJson (file)["projectId"].toString();

    controller.deleteProjectFile (file);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (services.record.file.getFullPathName().isEmpty());
    EXPECT_EQ (services.counts["unsaved"], 1);
    EXPECT_TRUE (services.dirty);
    EXPECT_EQ (services.last().text, "Status: Project deleted - Keep");
    EXPECT_EQ (view.status, "Deleted: Keep");
    EXPECT_EQ (view.names(), juce::StringArray ("Second"));

    controller.saveProjectAs ("Keep", "");
    EXPECT_TRUE (view.question.isEmpty());
    EXPECT_NE (readJson (file)["projectId"].toString(), id);
}

TEST_F (ProjectLibraryFlows, OpensTheLibraryTheFolderAndASnapshot)
{
    controller.saveProjectAs ("Beat 10", "");
    controller.saveProjectAs ("beat 2", "two");
    services.dirty = true;
    view.visible = false;

    controller.openLibrary();
    EXPECT_TRUE (view.visible);
    EXPECT_EQ (view.names(), juce::StringArray ("beat 2", "Beat 10"));
    EXPECT_EQ (view.selected, projectFile ("beat 2.json"));
    EXPECT_EQ (view.currentFile, projectFile ("beat 2.json"));
    EXPECT_TRUE (view.currentDirty);

    juce::File opened;
    controller.setFolderOpener ([&opened] (const juce::File& f) { opened = f; return true; });
    controller.openProjectsFolder();
    EXPECT_EQ (opened, projectsFolder());

    services.record.clear();
    const auto snapshot = controller.makeSupportSnapshotJson();
    juce::var root;
    ASSERT_TRUE (SafeJson::parse (snapshot, root).wasOk());
    EXPECT_FALSE (snapshot.containsChar ('\n'));
    EXPECT_TRUE (validateProjectFile (root).wasOk());
    EXPECT_EQ (root["name"].toString(), "Kadro Support Snapshot");
    EXPECT_NE (root["projectId"].toString(), readJson (projectFile ("beat 2.json"))["projectId"].toString());
}

TEST (ProjectLibraryFlowsLifetime, AnswersAfterTheControllerIsGoneDoNothing)
{
    KitTestFolder folder;
    KadroAudioProcessor processor;
    FakeServices services;
    FakeView view;
    FakePrompt prompt;
    {
        ProjectLibraryController controller (processor, services);
        controller.setView (&view);
        controller.setPrompt (&prompt);
        controller.saveProjectAs ("Once", "");
        controller.saveProjectAs ("Once", "");
        services.dirty = true;
        controller.requestLoadProject (projectsFolder().getChildFile ("Once.json"));
    }

    const auto lines = services.lines.size();
    view.confirm();
    EXPECT_EQ (prompt.saveAndLoad(), "");
    prompt.discardAndLoad();
    EXPECT_EQ (services.lines.size(), lines);
}
