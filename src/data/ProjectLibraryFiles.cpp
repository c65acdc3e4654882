#include "data/ProjectLibraryFiles.h"

#include <algorithm>

#include <juce_cryptography/juce_cryptography.h>

#include "kit/platform/AtomicFile.h"
#include "kit/platform/SafeFileName.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserAppData.h"

namespace
{
    const juce::String formatName ("ostrel-plugin-project");
    const juce::String pluginName ("Kadro");
    constexpr int formatVersion = 2;

    int compareNaturally (const juce::String& a, const juce::String& b)
    {
        return a.compareNatural (b, false);
    }

    /** The file's JSON root when it can be read and parsed, else void. */
    juce::var readJsonRoot (const juce::File& file)
    {
        const auto read = SafeFile::readFileBounded (file, maxProjectFileBytes);
        if (read.result.failed())
            return {};

        const auto text = read.asUtf8Text();
        juce::var root;
        if (! text.has_value() || SafeJson::parse (*text, root).failed())
            return {};

        return root;
    }

    bool isOurEnvelope (const juce::var& root)
    {
        return SafeJson::isObject (root)
            && root.getProperty ("format", {}).isString() && root["format"].toString() == formatName
            && SafeJson::getInteger (root["version"]) == formatVersion
            && root.getProperty ("plugin", {}).isString() && root["plugin"].toString() == pluginName;
    }
}

juce::File projectsFolder()
{
    return ostrel::userAppDataFile ("OSTREL/Kadro/projects");
}

std::vector<juce::File> listProjectFiles (const juce::File& folder)
{
    std::vector<juce::File> files;

    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.json", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (! SafeFile::isHiddenName (file.getFileName()) && file.getFileName().endsWith (".json")
            && SafeFile::isRegularFile (file))
            files.push_back (file);
    }

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return compareNaturally (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension()) < 0;
    });

    return files;
}

std::vector<ProjectListEntry> readProjectListEntries (const std::vector<juce::File>& files)
{
    std::vector<ProjectListEntry> entries;
    entries.reserve (files.size());

    for (const auto& file : files)
    {
        const auto root = readJsonRoot (file);
        const bool isObject = SafeJson::isObject (root);
        auto name = isObject ? SafeJson::toText (root["name"]).trim() : juce::String();

        if (name.isEmpty())
            name = file.getFileNameWithoutExtension();

        entries.push_back ({ file, name, isObject ? SafeJson::toText (root["description"]).trim() : juce::String() });
    }

    std::stable_sort (entries.begin(), entries.end(), [] (const ProjectListEntry& a, const ProjectListEntry& b)
    {
        return compareNaturally (a.name, b.name) < 0;
    });

    return entries;
}

juce::String readProjectDisplayName (const juce::File& file)
{
    const auto root = readJsonRoot (file);
    const auto name = SafeJson::isObject (root) ? SafeJson::toText (root["name"]).trim() : juce::String();
    return name.isNotEmpty() ? name : file.getFileNameWithoutExtension();
}

bool isValidProjectId (const juce::String& text)
{
    const auto id = text.trim();

    if (id.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = id[i];
        const bool dashPlace = (i == 8 || i == 13 || i == 18 || i == 23);

        if (dashPlace ? c != '-' : juce::CharacterFunctions::getHexDigitValue (c) < 0)
            return false;
    }

    return true;
}

juce::String readProjectIdFromFile (const juce::File& file)
{
    const auto root = readJsonRoot (file);

    if (! isOurEnvelope (root))
        return {};

    const auto id = SafeJson::toText (root["projectId"]).trim();
    return isValidProjectId (id) ? id : juce::String();
}

juce::String projectBytesHash (const void* data, size_t size)
{
    return juce::SHA256 (data, size).toHexString().toLowerCase();
}

juce::String projectFileHash (const juce::File& file)
{
    const auto read = SafeFile::readFileBounded (file, maxProjectFileBytes);

    if (read.result.failed())
        return {};

    return projectBytesHash (read.data.getData(), read.data.getSize());
}

juce::String makeProjectId()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

juce::var makeProjectEnvelope (const juce::String& projectId, const juce::String& name,
                               const juce::String& description, const juce::var& project)
{
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("format", formatName);
    envelope->setProperty ("version", formatVersion);
    envelope->setProperty ("projectId", projectId);
    envelope->setProperty ("plugin", pluginName);
    envelope->setProperty ("name", name.trim());
    envelope->setProperty ("description", description.trim());
    envelope->setProperty ("savedAt", juce::Time::getCurrentTime().toISO8601 (true));
    envelope->setProperty ("project", project);
    return juce::var (envelope);
}

juce::Result validateProjectFile (const juce::var& root)
{
    const auto isString = [&root] (const char* key) { return root.getProperty (key, {}).isString(); };
    const auto fail = [] (const char* message) { return juce::Result::fail (message); };

    if (! SafeJson::isObject (root))
        return fail ("Invalid project file");
    if (! isString ("format") || root["format"].toString() != formatName)
        return fail ("Not an OSTREL project");
    if (SafeJson::getInteger (root["version"]) != formatVersion)
        return fail ("Unsupported project version");
    if (! isString ("plugin") || root["plugin"].toString() != pluginName)
        return fail ("Project belongs to another plugin");
    if (! isString ("projectId") || ! isValidProjectId (root["projectId"].toString()))
        return fail ("Project ID is missing or invalid");
    if (! isString ("name") || root["name"].toString().trim().isEmpty())
        return fail ("Project name is missing");
    if (! isString ("description"))
        return fail ("Project description is invalid");
    if (! isString ("savedAt") || root["savedAt"].toString().trim().isEmpty())
        return fail ("Project timestamp is missing");
    if (! SafeJson::isObject (root["project"]))
        return fail ("Project data is missing");

    return juce::Result::ok();
}

juce::String projectFileBaseName (const juce::String& projectName)
{
    auto legal = juce::File::createLegalFileName (projectName.trim());

    while (legal.startsWithChar ('.'))
        legal = legal.substring (1);

    return legal;
}

std::optional<juce::File> projectFileFor (const juce::File& folder, const juce::String& projectName)
{
    const auto base = projectFileBaseName (projectName);

    if (base.isEmpty())
        return std::nullopt;

    return childFileFor (folder, base + ".json");
}

std::optional<juce::File> freeNumberedProjectFileFor (const juce::File& folder, const juce::String& projectName)
{
    const auto base = projectFileBaseName (projectName);

    if (base.isEmpty())
        return std::nullopt;

    for (int n = 2; n < 10000; ++n)
    {
        const auto candidate = childFileFor (folder, base + " (" + juce::String (n) + ").json");

        if (! candidate.has_value())
            return std::nullopt;

        if (! candidate->exists() && ! candidate->isSymbolicLink())
            return candidate;
    }

    return std::nullopt;
}

ProjectFileContent readProjectFile (const juce::File& file)
{
    ProjectFileContent content;
    const auto read = SafeFile::readFileBounded (file, maxProjectFileBytes);

    if (read.result.failed() || read.data.getSize() == 0)
        return content;

    content.hash = projectBytesHash (read.data.getData(), read.data.getSize());

    juce::var root;
    const auto text = read.asUtf8Text();

    if (text.has_value())
        (void) SafeJson::parse (*text, root);

    if (const auto check = validateProjectFile (root); check.failed())
    {
        content.outcome = ProjectFileContent::Outcome::invalidEnvelope;
        content.envelopeError = check.getErrorMessage();
        return content;
    }

    content.outcome = ProjectFileContent::Outcome::ok;
    content.envelope = root;
    return content;
}
