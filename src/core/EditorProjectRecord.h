#pragma once

#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

#include "core/model/SongMode.h"
#include "data/ProjectLibraryFiles.h"

/** What the editor knows of the project library file behind the edited song: the project as
    last saved or loaded (the unsaved-changes test compares with it) and the file itself.

    It lives on the processor, not in the editor, so closing and reopening the editor keeps
    it: a reopened editor still knows what is unsaved and which file the song came from.
    It is bookkeeping of this session only and never goes into the host's state.

    Thread: message only. Copying copies a whole project.
*/
struct EditorProjectRecord
{
    /** The project as last saved to or loaded from a library file; empty until the first
        editor marked the song saved. */
    std::optional<SongMode::SectionedProject> savedProject;
    uint64_t savedProjectRevision = 0;     // engine revision at the last comparison with savedProject
    bool savedProjectMatches = true;       // result of that comparison

    /** Set when the library file holding the song was deleted: the song then counts as
        unsaved, whatever it is compared with, until it is saved or another file loaded. */
    bool unsavedUntilSaved = false;

    /** The library file last loaded or saved (file, hash, name, description). */
    CurrentProjectRecord currentProject;

    /** True once an editor has taken the song as saved (or a file was saved or loaded). */
    bool hasSavedReference() const noexcept   { return savedProject.has_value(); }
};
