#pragma once

#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

/*  The local project library: one JSON file per saved project in a per-user folder, each an
    envelope ("ostrel-plugin-project", version 2) around a portable project.

    The folder is shared with other instances and other programs, so nothing here trusts
    what it finds: listings skip hidden names, links and anything but regular files; reads
    are bounded and never block (a pipe named "x.json" or a huge file cannot hang the
    message thread); names typed by the user stay inside the folder; writes replace a file
    whole or not at all.

    Thread: any (message thread in the plug-in). Every function touches the disk.
*/

/** Largest project file that is read: 4 MiB, as much as the JSON panel takes. The largest
    project Kadro holds (32 sections of 16 patterns, every name 256 bytes each written as a
    "\u" escape, every row 16 groups of nine hits with a chance on each step) is 1.7 MB as
    the library writes it, on one line, and 2.8 MB laid out on many lines: a copy another
    program indented still fits. Parsing is what costs: a file of 14.8 MB took seconds to
    list on the message thread. A longer file, or one whose project lists more than
    SongMode::maxSections sections (counted before the parse), cannot be loaded and is
    listed under its file name. */
inline constexpr size_t maxProjectFileBytes = 4 * 1024 * 1024;

/** One row of the library list. */
struct ProjectListEntry
{
    juce::File file;
    juce::String name;          // the display name
    juce::String description;   // trimmed; empty when the file holds none
};

/** The project the editor last loaded from or wrote to the library. The hash is the only
    record of the file's content: a save to it is refused once the bytes on disk differ. */
struct CurrentProjectRecord
{
    juce::File file;            // empty path when the project has no file
    juce::String fileHash;      // projectFileHash as loaded or written; empty without a file
    juce::String name;
    juce::String description;

    void clear()                { *this = {}; }
};

/** "OSTREL/Kadro/projects" in the per-user folder; not created here. */
juce::File projectsFolder();

/** The "*.json" regular files directly in folder (no links, no hidden names, nothing that
    is not a plain file), ordered naturally by their names without extension, ignoring
    case ("Beat 2" before "beat 10"). Empty when the folder is not a directory. */
std::vector<juce::File> listProjectFiles (const juce::File& folder);

/** One entry per file, ordered naturally by display name, ignoring case. */
std::vector<ProjectListEntry> readProjectListEntries (const std::vector<juce::File>& files);

/** The trimmed "name" of the file's JSON object, or the file name without its extension
    when the file cannot be read, is not an object or holds no name. */
juce::String readProjectDisplayName (const juce::File& file);

/** The text, trimmed, is a UUID in the dashed 8-4-4-4-12 form, in either case. */
bool isValidProjectId (const juce::String& text);

/** The trimmed "projectId" of a readable project file of this plug-in (right format,
    version 2, plugin "Kadro"), or "" in every other case. */
juce::String readProjectIdFromFile (const juce::File& file);

/** Lower-case hexadecimal SHA-256 of the file's bytes; "" when the file is missing or
    cannot be read within the size limit. */
juce::String projectFileHash (const juce::File& file);

/** Lower-case hexadecimal SHA-256 of the bytes. */
juce::String projectBytesHash (const void* data, size_t size);

/** A fresh project id: a random UUID, dashed, lower case. */
juce::String makeProjectId();

/** The envelope with "savedAt" set to now; keys in the file's fixed order. */
juce::var makeProjectEnvelope (const juce::String& projectId, const juce::String& name,
                               const juce::String& description, const juce::var& project);

/** The envelope check (not the project inside it); the first failure wins. */
juce::Result validateProjectFile (const juce::var& root);

/** The file name (without ".json") a project name is saved under: leading dots dropped (a
    name starting with "." would otherwise be a hidden file no listing shows), characters
    file names may not hold removed, and cut between characters so that the file name fits
    255 bytes (the whole name stays inside the file). "" when nothing is left. */
juce::String projectFileBaseName (const juce::String& projectName);

/** "<base>.json" inside folder, or nothing when the name leaves no legal file name. A name
    starting with "~" stays a plain name inside the folder. */
std::optional<juce::File> projectFileFor (const juce::File& folder, const juce::String& projectName);

/** The first "<base> (n).json", n = 2, 3, ..., that does not exist in folder, the base cut
    shorter where the number needs the room; nothing when the name leaves no legal file name
    or no free name is found. */
std::optional<juce::File> freeNumberedProjectFileFor (const juce::File& folder, const juce::String& projectName);

/** What reading a project file for loading gave. */
struct ProjectFileContent
{
    enum class Outcome { ok, unreadable, tooLarge, invalidEnvelope };

    Outcome outcome = Outcome::unreadable;
    juce::String reason;          // tooLarge: the bound the file breaks; invalidEnvelope: validateProjectFile's message
    juce::var envelope;           // the checked envelope when ok
    juce::String hash;            // SHA-256 of the bytes read, when ok
};

/** Reads the file (a missing, empty, linked or non-regular file is unreadable), refuses it
    unparsed when it is longer than maxProjectFileBytes ("Project file is larger than 4 MB")
    or its project lists more than SongMode::maxSections sections ("Project has more than
    32 sections"), parses it through the guarded parser and checks the envelope. */
ProjectFileContent readProjectFile (const juce::File& file);
