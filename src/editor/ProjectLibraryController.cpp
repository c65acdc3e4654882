#include "editor/ProjectLibraryController.h"

#include "core/KadroAudioProcessor.h"
#include "core/SupportSnapshot.h"
#include "kit/platform/AtomicFile.h"
#include "kit/platform/Launcher.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserAppData.h"

namespace
{
    using Tone = ProjectEditorServices::Tone;

    juce::String withoutStatusPrefix (const juce::String& text)
    {
        return text.startsWith ("Status: ") ? text.substring (8) : juce::String();
    }

    /** The listed file whose display name is name, ignoring case. */
    std::optional<juce::File> fileCarryingName (const juce::File& folder, const juce::String& name)
    {
        for (const auto& file : listProjectFiles (folder))
            if (readProjectDisplayName (file).equalsIgnoreCase (name))
                return file;

        return std::nullopt;
    }

    /** The folder made (private) when missing; a failure says why and where. */
    juce::Result makeProjectFolder (const juce::File& folder)
    {
        if (const auto made = ostrel::makePrivateFolder (folder); made.failed())
            return juce::Result::fail (made.getErrorMessage() + " (" + folder.getFullPathName() + ")");

        return juce::Result::ok();
    }

    bool somethingAt (const juce::File& file)
    {
        return file.exists() || file.isSymbolicLink();
    }

    /** Where a new project named name goes: the file already carrying that name, else its
        legal file name, else (that name taken by a different project) the first free
        numbered one, so two names with one legal file name never share a file. */
    std::optional<juce::File> targetForName (const juce::File& folder, const juce::String& name)
    {
        if (auto named = fileCarryingName (folder, name))
            return named;

        auto legal = projectFileFor (folder, name);

        if (legal.has_value() && somethingAt (*legal))
            return freeNumberedProjectFileFor (folder, name);

        return legal;
    }
}

ProjectLibraryController::ProjectLibraryController (KadroAudioProcessor& p, ProjectEditorServices& s)
    : processor (p), services (s), folderOpener ([] (const juce::File& folder) { return ostrel::Launcher::openFolder (folder); })
{
}

ProjectLibraryController::~ProjectLibraryController() = default;

void ProjectLibraryController::setFolderOpener (std::function<bool (const juce::File&)> opener)
{
    folderOpener = std::move (opener);
}

std::vector<ProjectListEntry> ProjectLibraryController::readLibrary()
{
    return readProjectListEntries (listProjectFiles (projectsFolder()));
}

void ProjectLibraryController::report (const juce::String& text, Tone tone, int holdMs)
{
    services.showStatusLine (text, tone, holdMs);
    setPanelStatus (withoutStatusPrefix (text), tone != Tone::success);
}

void ProjectLibraryController::setPanelStatus (const juce::String& text, bool isError)
{
    if (libraryView != nullptr)
        libraryView->setStatus (text, isError);
}

void ProjectLibraryController::openLibrary()
{
    if (libraryView == nullptr)
        return;

    auto entries = readLibrary();
    const auto& current = services.currentProject().file;
    libraryView->setCurrentProject (current, services.isProjectDirty());

    if (current.existsAsFile())
        libraryView->showWithSelection (std::move (entries), current);
    else
        libraryView->show (std::move (entries));
}

juce::String ProjectLibraryController::writeProjectFile (const juce::String& nameIn, const juce::String& descriptionIn,
                                                         const juce::File& target, bool overwrite)
{
    const auto name = nameIn.trim();
    const auto description = descriptionIn.trim();
    auto& record = services.currentProject();

    if (name.isEmpty())
    {
        report ("Status: Project name required", Tone::warning);
        return "Project name required.";
    }

    if (const auto folder = target.getFullPathName().isEmpty() ? juce::Result::fail ("no file named")
                                                               : makeProjectFolder (target.getParentDirectory());
        folder.failed())
    {
        report ("Status: Could not create project folder: " + folder.getErrorMessage(), Tone::failure);
        return "Could not create project folder: " + folder.getErrorMessage() + ".";
    }

    const bool existed = target.existsAsFile();

    if (record.file.getFullPathName().isNotEmpty() && target == record.file && record.fileHash.isNotEmpty())
    {
        if (! target.existsAsFile())
        {
            report ("Status: Project was deleted outside Kadro", Tone::warning);
            return "Project was deleted outside Kadro. Reload or save with a new name.";
        }

        if (projectFileHash (target) != record.fileHash)
        {
            report ("Status: Project changed outside Kadro", Tone::warning);
            return "Project changed outside Kadro. Reload it before saving.";
        }
    }

    if (existed && ! overwrite)
    {
        report ("Status: Project already exists", Tone::warning);
        return "Project already exists.";
    }

    // Pending edits go into the project first; the edit itself ends only once the file is
    // written, so a failed save keeps Revert and the undo history.
    const bool hadOpenEdit = processor.projectDirty;
    if (hadOpenEdit)
        services.commitPendingEdits();

    const auto project = processor.getPortableProject();

    if (const auto check = processor.validatePortableProject (project); check.failed())
    {
        report ("Status: Current project is invalid: " + check.getErrorMessage(), Tone::failure);
        return "Current project is invalid: " + check.getErrorMessage();
    }

    auto projectId = existed ? readProjectIdFromFile (target) : juce::String();
    if (projectId.isEmpty())
        projectId = makeProjectId();

    const auto text = SafeJson::toJsonText (makeProjectEnvelope (projectId, name, description, project), false);

    if (const auto written = SafeFile::replaceFileContent (target, text); written.failed())
    {
        report ("Status: Could not save project: " + written.getErrorMessage(), Tone::failure);
        return "Could not save project: " + written.getErrorMessage() + ".";
    }

    if (hadOpenEdit)
        services.endProjectEditAfterSave();

    record.file = target;
    record.fileHash = projectBytesHash (text.toRawUTF8(), text.getNumBytesAsUTF8());
    record.name = name;
    record.description = description;
    services.markProjectSaved();

    report ((existed ? "Status: Project overwritten - " : "Status: Project saved - ") + name, Tone::success);

    if (libraryView != nullptr)
    {
        libraryView->setStatus ((existed ? "Overwritten: " : "Saved: ") + name, false);
        libraryView->refreshAndSelect (readLibrary(), target);
    }

    return {};
}

void ProjectLibraryController::saveProjectAs (const juce::String& nameIn, const juce::String& descriptionIn)
{
    const auto name = nameIn.trim();
    const auto description = descriptionIn.trim();

    if (projectFileBaseName (name).isEmpty())
    {
        report ("Status: Project name required", Tone::warning);
        return;
    }

    const auto folder = projectsFolder();

    if (const auto made = makeProjectFolder (folder); made.failed())
    {
        report ("Status: Could not create project folder: " + made.getErrorMessage(), Tone::failure);
        return;
    }

    const auto& current = services.currentProject().file;
    std::optional<juce::File> target;

    if (current.existsAsFile() && readProjectDisplayName (current).equalsIgnoreCase (name))
        target = current;
    else
        target = targetForName (folder, name);

    if (! target.has_value())
    {
        report ("Status: Could not save project: no free file name for it in the projects folder", Tone::failure);
        return;
    }

    if (target->existsAsFile() && libraryView != nullptr)
    {
        // the file asked about is the one written, whatever changes meanwhile
        libraryView->confirmOverwrite (name, [weakThis = juce::WeakReference<ProjectLibraryController> (this),
                                              name, description, file = *target]
        {
            if (weakThis != nullptr)
                weakThis->writeProjectFile (name, description, file, true);
        });
        return;
    }

    // with nobody to ask, nothing is overwritten
    writeProjectFile (name, description, *target, false);
}

juce::String ProjectLibraryController::saveNewProject (const juce::String& nameIn, const juce::String& description,
                                                       std::function<void()> continuation)
{
    const auto name = nameIn.trim();

    if (projectFileBaseName (name).isEmpty())
        return "Project name required.";

    const auto folder = projectsFolder();
    auto target = folder.isDirectory() ? targetForName (folder, name) : projectFileFor (folder, name);

    if (! target.has_value())
        return "Project name required.";

    auto error = writeProjectFile (name, description, *target, false);

    if (error.isEmpty() && continuation)
        continuation();

    return error;
}

bool ProjectLibraryController::loadProjectFile (const juce::File& file)
{
    const auto content = readProjectFile (file);

    if (content.outcome == ProjectFileContent::Outcome::unreadable)
    {
        report ("Status: Could not read project file", Tone::failure);
        return false;
    }

    if (content.outcome == ProjectFileContent::Outcome::tooLarge
        || content.outcome == ProjectFileContent::Outcome::invalidEnvelope)
    {
        report ("Status: " + content.reason, Tone::failure);
        return false;
    }

    const auto& envelope = content.envelope;

    if (processor.validatePortableProject (envelope["project"]).failed())
    {
        report ("Status: Project data is invalid", Tone::failure);
        return false;
    }

    if (processor.applyPortableProject (envelope["project"]).failed())
    {
        report ("Status: Could not apply project", Tone::failure);
        return false;
    }

    auto name = SafeJson::toText (envelope["name"]);
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();

    auto& record = services.currentProject();
    record.file = file;
    record.fileHash = content.hash;
    record.name = name;
    record.description = SafeJson::toText (envelope["description"]);

    services.refreshAfterProjectLoad();
    services.markProjectSaved();
    report ("Status: Project loaded - " + name, Tone::success);
    return true;
}

std::function<void()> ProjectLibraryController::loadAndCloseContinuation (const juce::File& file)
{
    return [weakThis = juce::WeakReference<ProjectLibraryController> (this), file]
    {
        if (weakThis != nullptr && weakThis->loadProjectFile (file) && weakThis->libraryView != nullptr)
            weakThis->libraryView->close();
    };
}

juce::String ProjectLibraryController::currentProjectDisplayName()
{
    const auto& record = services.currentProject();
    const auto name = record.name.trim();
    return name.isNotEmpty() ? name : record.file.getFileNameWithoutExtension();
}

void ProjectLibraryController::requestLoadProject (const juce::File& file)
{
    if (! services.isProjectDirty())
    {
        loadAndCloseContinuation (file)();
        return;
    }

    if (unsavedPrompt == nullptr)
    {
        services.showStatusLine ("Status: Save or discard the project first", Tone::warning, 2500);
        return;
    }

    const auto& record = services.currentProject();
    const bool hasFile = record.file.existsAsFile();
    const auto currentName = hasFile ? currentProjectDisplayName() : juce::String();
    const auto copyName = hasFile ? currentName + " Copy" : juce::String ("Untitled Project");
    const juce::WeakReference<ProjectLibraryController> weakThis (this);

    auto saveAndLoad = [weakThis, file]() -> juce::String
    {
        if (weakThis == nullptr)
            return {};

        auto& self = *weakThis;
        const auto& current = self.services.currentProject();

        if (current.file.getFullPathName().isEmpty())
            return "No current project to save.";

        auto error = self.writeProjectFile (self.currentProjectDisplayName(), current.description, current.file, true);

        if (error.isEmpty())
            self.loadAndCloseContinuation (file)();

        return error;
    };

    auto saveCopyAndLoad = [weakThis, file] (const juce::String& name, const juce::String& description) -> juce::String
    {
        if (weakThis == nullptr)
            return {};

        return weakThis->saveNewProject (name, description, weakThis->loadAndCloseContinuation (file));
    };

    unsavedPrompt->show (currentName, hasFile, copyName, record.description,
                         std::move (saveAndLoad), std::move (saveCopyAndLoad), loadAndCloseContinuation (file));
}

void ProjectLibraryController::deleteProjectFile (const juce::File& file)
{
    const auto displayName = readProjectDisplayName (file);
    auto& record = services.currentProject();

    if (! file.deleteFile())
    {
        report ("Status: Could not delete project", Tone::failure);
        return;
    }

    if (record.file.getFullPathName().isNotEmpty() && file == record.file)
    {
        record.clear();
        // the song is now held by no file: it must not be replaced without the question
        services.markProjectUnsaved();
    }

    services.showStatusLine ("Status: Project deleted - " + displayName, Tone::success, 2000);

    if (libraryView != nullptr)
    {
        libraryView->setStatus ("Deleted: " + displayName, false);
        libraryView->refreshKeepingSelection (readLibrary());
    }
}

void ProjectLibraryController::openProjectsFolder()
{
    const auto folder = projectsFolder();

    (void) ostrel::makePrivateFolder (folder);

    if (! folder.isDirectory() || ! folderOpener || ! folderOpener (folder))
        setPanelStatus ("Could not open project folder.", true);
}

juce::String ProjectLibraryController::makeSupportSnapshotJson()
{
    const auto& record = services.currentProject();
    return ::makeSupportSnapshotJson (processor, record.name, record.file, record.description);
}
