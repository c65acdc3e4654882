// libFuzzer target for the per-user files other instances and programs share. The first
// byte picks the file; the rest is its content (or, for the kit folder, a description of
// the folder's entries):
//   0  user_patterns.json: read, written back and read again; the usable patterns and
//      every kept entry survive the write unchanged;
//   1  settings.json: the settings store and the theme attachment's reader; a write keeps
//      every other section as it was, and a saved theme choice reads back;
//   2  the shared auto-advance file: its parser, and a watcher that polls it; a record a
//      watcher writes parses back as written;
//   3  startup-kit.txt: the start-up kit names a kit of the library or nothing;
//   4  the kit folder as a whole: entries (kit files, legacy kit files, folders, links,
//      pipes, empty and hidden files) listed, hashed, fingerprinted and loaded; ids stay
//      unique and a second look gives the same kits, hash and fingerprint.

#include <set>
#include <sys/stat.h>

#include "FuzzSupport.h"

#include "data/DeviceProfileLibrary.h"
#include "data/ProfileFolderListing.h"
#include "data/ProfileFolderWatch.h"
#include "data/UserPatternFile.h"
#include "kit/platform/SafeJson.h"
#include "kit/services/SharedAutoAdvance.h"
#include "kit/settings/SettingsStore.h"
#include "kit/theme/ThemeAttachment.h"

namespace
{
using kadrofuzz::require;

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    kadrofuzz::removeWhole (file);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    file.create();   // replaceWithData deletes the file for no bytes: it stays, empty
}

juce::String jsonOf (const juce::var& v)   { return juce::JSON::toString (v, true); }

void userPatterns (kadrofuzz::Bytes& in)
{
    const auto file = userPatternsFile();
    kadrofuzz::removeWhole (file.getParentDirectory());
    writeBytes (file, in.rest());

    const auto first = UserPatternFile::read (file);
    const auto patterns = first.patterns();
    require (readUserPatterns() == patterns, "both readers give the same patterns");

    if (! first.write (file).wasOk())
        return;

    const auto second = UserPatternFile::read (file);
    require (! second.wasUnreadable, "a written file is readable");
    require (second.entries.size() == first.entries.size(), "every entry survives a write");
    require (second.patterns() == patterns, "usable patterns read back unchanged");

    for (size_t i = 0; i < first.entries.size(); ++i)
        if (! first.entries[i].pattern.has_value())
            require (jsonOf (second.entries[i].keptAsWritten) == jsonOf (first.entries[i].keptAsWritten),
                     "a kept entry is written back as it was");
}

void settings (kadrofuzz::Bytes& in)
{
    const ostrel::SettingsStore store ("OSTREL/Kadro");
    const auto file = store.getSettingsFile();
    kadrofuzz::removeWhole (file.getParentDirectory());
    const auto choice = in.byte();
    writeBytes (file, in.rest());

    juce::var before;
    const bool wasObject = SafeJson::parse (file.loadFileAsString(), before).wasOk() && SafeJson::isObject (before);
    juce::ignoreUnused (store.getSection ("ui"), store.getDouble ("ui", "scale", 1.0));
    const auto theme = ostrel::ThemeAttachment::readThemeSetting (store);
    require (theme.family >= 0 && theme.family <= 9 && theme.mode >= 0 && theme.mode <= 2, "a theme read is in range");

    auto writer = ostrel::SettingsStore ("OSTREL/Kadro");
    const ostrel::theme::ThemeChoice wanted { choice % 10, (choice / 10) % 3 };
    if (! ostrel::saveThemeChoice (writer, wanted))
        return;

    require (ostrel::ThemeAttachment::readThemeSetting (writer) == wanted, "a saved theme reads back");

    if (! wasObject)
        return;

    juce::var after;
    require (SafeJson::parse (file.loadFileAsString(), after).wasOk() && SafeJson::isObject (after), "a written file is an object");

    for (const auto& property : before.getDynamicObject()->getProperties())
        if (property.name.toString() != "ui" && property.name.toString() != "schema")
            require (jsonOf (after[property.name]) == jsonOf (property.value), "a write keeps the other sections");
}

void autoAdvance (kadrofuzz::Bytes& in)
{
    const auto file = kadrofuzz::scratchBase().getChildFile ("shared").getChildFile ("auto-advance.json");
    const auto section = (int) in.byte() - 128;
    const auto text = in.restAsText();
    const auto record = ostrel::parseSharedAutoAdvance (text);

    if (record.valid)
        require (ostrel::normaliseSectionNames (record.sections).size() == record.sections.size(), "names keep their count");

    writeBytes (file, {});
    ostrel::SharedAutoAdvance watcher (file);
    watcher.sectionNames = [] { return juce::StringArray { "Intro", "Verse" }; };
    watcher.onAutoAdvance = [] (bool) {};
    watcher.onSection = [] (int, bool) {};

    file.replaceWithText (text);
    watcher.poll();
    watcher.write (section >= 0, section);
    watcher.poll();

    const auto written = ostrel::parseSharedAutoAdvance (file.loadFileAsString());
    require (written.valid && written.autoAdvance == (section >= 0) && written.source == watcher.getInstanceId(),
             "a written record parses back");
    require (written.changedAtMs == watcher.getLastChangedAtMs(), "the written stamp is the watcher's");
    watcher.stop();
}

void startupKit (kadrofuzz::Bytes& in)
{
    const auto folder = DeviceProfileLibrary::profilesFolder();
    kadrofuzz::removeWhole (folder);
    writeBytes (folder.getChildFile ("startup-kit.txt"), in.rest());

    const DeviceProfileLibrary library;
    const auto id = library.getStartupProfileId();
    require (id.isEmpty() || library.findProfile (id) != nullptr, "the start-up kit is a kit of the library");
}

std::vector<juce::String> idsOf (const DeviceProfileLibrary& library)
{
    std::vector<juce::String> ids;
    for (const auto& kit : library.profiles)
        ids.push_back (kit.id + "|" + jsonOf (kit.toJson()));
    return ids;
}

void kitFolder (kadrofuzz::Bytes& in)
{
    const auto folder = DeviceProfileLibrary::profilesFolder();
    kadrofuzz::removeWhole (folder);
    folder.createDirectory();
    const int count = in.byte() % 8;

    for (int i = 0; i < count; ++i)
    {
        const auto kind = in.byte() % 6;
        const auto named = in.entryIn (folder);
        if (! named.has_value())
            continue;

        const auto& entry = *named;
        const auto body = in.block (in.word() % 4096);

        switch (kind)
        {
            case 0:
            case 1:  writeBytes (entry, body); break;
            case 2:  entry.createDirectory(); break;
            case 3:  folder.getChildFile ("target.json").createSymbolicLink (entry, true); break;
            case 4:  mkfifo (entry.getFullPathName().toRawUTF8(), 0600); break;
            default: entry.create(); break;
        }
    }

    for (const auto& f : listProfileFiles (folder))
        require (f.getParentDirectory() == folder && f.hasFileExtension ("json") && ! f.getFileName().startsWithChar ('.')
                     && ! f.isDirectory(),
                 "a listed kit file is a visible .json in the folder");

    const auto hash = computeProfileContentHash (folder);
    const auto fingerprint = computeProfileFolderFingerprint (folder);

    const DeviceProfileLibrary library;
    std::set<juce::String> seen;
    for (const auto& kit : library.profiles)
        require (seen.insert (kit.id).second, "kit ids are unique");
    require (library.findProfile ("gm_standard") != nullptr, "the factory kits are there");

    const DeviceProfileLibrary second;
    require (idsOf (second) == idsOf (library), "a second look gives the same kits");
    require (computeProfileContentHash (folder) == hash, "the content hash is stable");
    require (computeProfileFolderFingerprint (folder) == fingerprint, "the fingerprint is stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;

    kadrofuzz::initialiseJuce();
    kadrofuzz::Bytes in (data, size);

    switch (in.byte() % 5)
    {
        case 0:  userPatterns (in); break;
        case 1:  settings (in); break;
        case 2:  autoAdvance (in); break;
        case 3:  startupKit (in); break;
        default: kitFolder (in); break;
    }

    return 0;
}
