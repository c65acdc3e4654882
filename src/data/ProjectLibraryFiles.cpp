#include "data/ProjectLibraryFiles.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <juce_cryptography/juce_cryptography.h>

#include "core/model/SongMode.h"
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

    /** True when the "sections" array of the envelope's "project" object (any of them, when
        keys repeat) holds more than limit elements. Counted on the bytes, without parsing
        them: JSON's structure is ASCII, and no byte of a longer UTF-8 sequence is. Keys are
        compared as written; one spelled with escapes is not seen, and such a file is bounded
        by its size alone. */
    bool listsMoreSectionsThan (std::string_view text, int limit)
    {
        struct Container
        {
            char kind;                 // '{' or '['
            std::string_view key;      // the key it is the value of in its object, else ""
            std::string_view lastKey;  // objects: the key just read
            bool expectKey;            // objects: the next string is a key
            int elements;              // values begun in it
            bool inElement;            // a value has begun since the last ','
        };

        // The outer three containers; deeper ones are only counted.
        std::vector<Container> open;
        open.reserve (3);
        int deeper = 0;

        const auto isSections = [&open]
        {
            return open.size() == 3 && open[0].kind == '{' && open[1].kind == '{' && open[1].key == "project"
                && open[2].kind == '[' && open[2].key == "sections";
        };

        // A value begins in the innermost container; true once the sections are too many.
        const auto begin = [&open, &isSections, limit]
        {
            if (open.empty() || open.back().inElement)
                return false;

            open.back().inElement = true;
            return ++open.back().elements > limit && isSections();
        };

        for (size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];

            if (c == '"' || c == '\'')
            {
                const auto start = i + 1;

                for (++i; i < text.size() && text[i] != c; ++i)
                    if (text[i] == '\\')
                        ++i;

                if (deeper > 0 || open.empty())
                    continue;

                if (auto& inner = open.back(); inner.kind == '{' && inner.expectKey)
                {
                    inner.lastKey = text.substr (start, std::min (i, text.size()) - start);
                    inner.expectKey = false;
                }
                else if (begin())
                {
                    return true;
                }
            }
            else if (c == '{' || c == '[')
            {
                if (deeper == 0 && begin())
                    return true;

                if (deeper > 0 || open.size() == 3)
                    ++deeper;
                else
                    open.push_back ({ c, ! open.empty() && open.back().kind == '{' ? open.back().lastKey : std::string_view(),
                                      {}, c == '{', 0, false });
            }
            else if (c == '}' || c == ']')
            {
                if (deeper > 0)
                    --deeper;
                else if (! open.empty())
                    open.pop_back();

                if (deeper == 0 && open.empty())
                    break;    // the first value is all a parser reads
            }
            else if (deeper > 0)
            {
                continue;
            }
            else if (c == ',')
            {
                if (! open.empty())
                {
                    open.back().inElement = false;
                    open.back().expectKey = open.back().kind == '{';
                }
            }
            else if (c != ':' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            {
                if (begin())
                    return true;
            }
        }

        return false;
    }

    /** A project file's bytes as read, and why they are not to be parsed when the file is
        too long or lists too many sections (refusal is empty otherwise; read.result says
        whether the read itself worked). */
    struct ProjectBytes
    {
        SafeFile::ReadResult read;
        juce::String refusal;
    };

    ProjectBytes readProjectBytes (const juce::File& file)
    {
        ProjectBytes bytes { SafeFile::readFileBounded (file, maxProjectFileBytes), {} };

        if (bytes.read.tooLarge)
            bytes.refusal = "Project file is larger than " + juce::String ((int) (maxProjectFileBytes >> 20)) + " MB";
        else if (bytes.read.result.wasOk()
                 && listsMoreSectionsThan ({ static_cast<const char*> (bytes.read.data.getData()), bytes.read.data.getSize() },
                                           SongMode::maxSections))
            bytes.refusal = "Project has more than " + juce::String (SongMode::maxSections) + " sections";

        return bytes;
    }

    /** The file's JSON root when it can be read and parsed, else void. */
    juce::var readJsonRoot (const juce::File& file)
    {
        const auto bytes = readProjectBytes (file);
        const auto& read = bytes.read;
        if (read.result.failed() || bytes.refusal.isNotEmpty())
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

namespace
{
/** The start of a project's file name that ends in suffix; see projectFileBaseName. */
juce::String projectFileStem (const juce::String& projectName, const juce::String& suffix)
{
    auto text = projectName.trim();

    // leading dots, also those the removed characters leave in front ("?.x"), would make
    // a hidden file; dropped before the name is cut, so a cut never leaves only dots
    const auto hiddenOrRemoved = [] (juce::juce_wchar c)
    {
        return c == '.' || legalFileNameStem (juce::String::charToString (c)).isEmpty();
    };

    while (text.isNotEmpty() && hiddenOrRemoved (text[0]))
        text = text.substring (1);

    return legalFileNameStem (text, suffix);
}
} // namespace

juce::String projectFileBaseName (const juce::String& projectName)
{
    return projectFileStem (projectName, ".json");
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
    if (projectFileBaseName (projectName).isEmpty())
        return std::nullopt;

    for (int n = 2; n < 10000; ++n)
    {
        const auto suffix = " (" + juce::String (n) + ").json";
        const auto candidate = childFileFor (folder, projectFileStem (projectName, suffix) + suffix);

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
    const auto bytes = readProjectBytes (file);
    const auto& read = bytes.read;

    if (bytes.refusal.isNotEmpty())
    {
        content.outcome = ProjectFileContent::Outcome::tooLarge;
        content.reason = bytes.refusal;
        return content;
    }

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
        content.reason = check.getErrorMessage();
        return content;
    }

    content.outcome = ProjectFileContent::Outcome::ok;
    content.envelope = root;
    return content;
}
