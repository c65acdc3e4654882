/*
 * Publishes the song project as an immutable shared snapshot, together with a prepared form built
 * from it. Readers take the snapshot or small values under a short lock. Writers edit a copy and
 * prepare it outside the lock, then swap both pointers in, store the section count and raise the
 * revision. Selecting a section or setting its chain swaps only if the project is still the one
 * that was copied, and otherwise starts again. Replacing the whole project swaps unconditionally
 * and reports changed section names.
 */
#include "core/PatternEngine.h"

#include "core/SectionTiming.h"

#include "core/PatternEngineHelpers.h"

using namespace PatternEngineHelpers;

//==============================================================================
// Sections and project

void PatternEngine::bumpRevision() noexcept
{
    // Callers do this inside the lock and after the swap, so whoever reads the new number through
    // getRevision then finds that project or a newer one.
    revision.fetch_add (1, std::memory_order_acq_rel);
}

PatternEngine::ProjectSnapshot PatternEngine::currentProject() const
{
    const ScopedLock sl (lock);
    return project;
}

// Both previous pointers are copied under one lock so that they belong together. The local owners
// keep them alive while build works without the lock.
std::shared_ptr<const PreparedSong> PatternEngine::prepareSong (const SongMode::SectionedProject& incoming) const
{
    ProjectSnapshot previousProject;
    std::shared_ptr<const PreparedSong> previousPrepared;

    {
        const ScopedLock sl (lock);
        previousProject = project;
        previousPrepared = prepared;
    }

    return PreparedSong::build (incoming, previousProject.get(), previousPrepared.get());
}

// Compares snapshots by pointer, not by content. The caller's reference keeps the old snapshot
// alive, so its address cannot be reused by a newer project and match by mistake. On false nothing
// has changed, and the edit must be redone on the current project. The replacement must not be
// null, as it is dereferenced at once.
bool PatternEngine::replaceProjectIfCurrent (const ProjectSnapshot& expected, ProjectSnapshot replacement)
{
    auto preparedReplacement = prepareSong (*replacement);

    {
        const ScopedLock sl (lock);

        if (project != expected)
            return false;

        std::swap (project, replacement);
        std::swap (prepared, preparedReplacement);
        sectionCount.store ((int) project->sections.size(), std::memory_order_release);
        bumpRevision();
    }

    return true;   // the replacements now hold the old snapshots: freed here, outside the lock
}

SongMode::SectionedProject PatternEngine::getProject() const
{
    auto copy = *currentProject();   // copied outside the lock
    sanitizeProject (copy);
    return copy;
}

void PatternEngine::setProject (SongMode::SectionedProject newProject)
{
    sanitizeProject (newProject);
    auto incoming = std::make_shared<const SongMode::SectionedProject> (std::move (newProject));
    auto preparedIncoming = prepareSong (*incoming);
    // Starts as a second owner of incoming; after the swap it holds the old project, which is
    // needed for the name comparison and is freed outside the lock.
    ProjectSnapshot previous = incoming;

    {
        const ScopedLock sl (lock);
        std::swap (project, previous);
        std::swap (prepared, preparedIncoming);
        sectionCount.store ((int) project->sections.size(), std::memory_order_release);
        bumpRevision();
    }

    // Runs after the lock is released, so the callback may use the engine's locking getters. The
    // comparison reads incoming because another thread may already have replaced project.
    if (sectionNamesDiffer (*previous, *incoming) && onSectionsChanged)
        onSectionsChanged();
}

uint64_t PatternEngine::getRevision() const noexcept
{
    return revision.load (std::memory_order_acquire);
}

void PatternEngine::setOnSectionsChanged (std::function<void()> callback)
{
    onSectionsChanged = std::move (callback);
}

bool PatternEngine::selectSection (int index)
{
    // A failed swap means that another thread changed the project, so the index is checked again
    // against the new one. Choosing the section that is already active raises no revision.
    for (;;)
    {
        const auto current = currentProject();

        if (! isIndexIn (index, current->sections.size()))
            return false;

        if (index == activeSectionIndexOf (*current))
            return true;

        auto edited = *current;
        sanitizeProject (edited);
        edited.activeSectionIndex = index;

        if (replaceProjectIfCurrent (current, std::make_shared<const SongMode::SectionedProject> (std::move (edited))))
            return true;
    }
}

int PatternEngine::getActiveSectionIndex() const
{
    const ScopedLock sl (lock);

    if (project->sections.empty() || project->activeSectionIndex < 0)
        return 0;

    // A stored index past the end falls back to the last section: 7 with three sections gives 2.
    return std::min (project->activeSectionIndex, (int) project->sections.size() - 1);
}

int PatternEngine::getSectionCount() const
{
    // the "Section" parameter asks on every block: one atomic load, no lock
    return std::max (1, sectionCount.load (std::memory_order_acquire));
}

SongMode::Section PatternEngine::getActiveSection() const
{
    const auto current = currentProject();
    const auto* active = activeSectionOf (*current);

    auto section = active != nullptr ? *active : defaultSection();
    sanitizeSection (section, active != nullptr ? activeSectionIndexOf (*current) : 0);
    return section;
}

juce::String PatternEngine::getSectionName (int index) const
{
    const ScopedLock sl (lock);
    const int count = (int) project->sections.size();

    if (index < 0 || index >= std::max (1, count))
        return {};

    if (count == 0)
        return "Section 1";

    const auto& stored = project->sections[(size_t) index].name;

    if (index == 0 && stored.trim() == "Init")
        return "Section 1";

    return stored;
}

bool PatternEngine::getSectionSettings (int index, int& speedIndex, float& humanize, float& drift, float& chaos) const
{
    const ScopedLock sl (lock);

    // On false the four outputs keep the values the caller gave them.
    if (! isIndexIn (index, project->sections.size()))
        return false;

    const auto& section = project->sections[(size_t) index];
    speedIndex = std::clamp (section.speedIndex, 0, 4);
    humanize = clampUnit (section.humanize);
    drift = clampUnit (section.drift);
    chaos = clampUnit (section.chaos);
    return true;
}

int PatternEngine::getSectionPlaybackMode() const
{
    const ScopedLock sl (lock);
    return project->sectionPlaybackMode;
}

void PatternEngine::setActiveSectionSettings (int speedIndex, float humanize, float drift, float chaos)
{
    // Clamping comes before the comparison below: a request of 1.5 becomes 1.0, equals a stored
    // 1.0 and publishes nothing.
    speedIndex = std::clamp (speedIndex, 0, 4);
    humanize = clampUnit (humanize);
    drift = clampUnit (drift);
    chaos = clampUnit (chaos);

    const auto setFeel = [&] (SongMode::Section& section)
    {
        section.speedIndex = speedIndex;
        section.humanize = humanize;
        section.drift = drift;
        section.chaos = chaos;
    };

    for (;;)
    {
        const auto current = currentProject();

        // A first section still called "Init" is renamed on the way, which the host must hear of.
        if (current->sections.empty() || current->sections.front().name.trim() == "Init")
            break;

        const auto* active = activeSectionOf (*current);

        // != is true for a NaN too, so a stored NaN is always replaced.
        const bool differs = active->speedIndex != speedIndex || active->humanize != humanize
                          || active->drift != drift || active->chaos != chaos;

        if (! differs)
            return;

        auto edited = *current;
        setFeel (*activeSectionOf (edited));

        if (replaceProjectIfCurrent (current, std::make_shared<const SongMode::SectionedProject> (std::move (edited))))
            return;
    }

    // Reached when the project is empty or its first section is called "Init". getProject gives a
    // sanitized copy, and setProject, unlike the loop above, compares names and calls
    // onSectionsChanged.
    auto updated = getProject();

    if (auto* active = activeSectionOf (updated))
        setFeel (*active);

    setProject (std::move (updated));
}

int PatternEngine::getSectionPatternCount (int section) const
{
    const ScopedLock sl (lock);
    return isIndexIn (section, project->sections.size()) ? (int) project->sections[(size_t) section].sequence.size() : 0;
}

bool PatternEngine::getSectionPattern (int section, int pattern, Kadro::PatternData& result) const
{
    const ScopedLock sl (lock);

    if (! isIndexIn (section, project->sections.size()))
        return false;

    const auto& chain = project->sections[(size_t) section].sequence;

    if (! isIndexIn (pattern, chain.size()))
        return false;

    result = chain[(size_t) pattern];
    // setActiveSectionChain stores repeat counts as given, so they are clamped on reading: 0
    // becomes 1 and 12 becomes 8.
    result.repeatCount = clampRepeat (result.repeatCount);
    return true;
}

int PatternEngine::getActiveSectionPatternCount() const
{
    const ScopedLock sl (lock);
    const auto* active = activeSectionOf (*project);
    return active != nullptr ? (int) active->sequence.size() : 0;
}

bool PatternEngine::getActiveSectionPattern (int pattern, Kadro::PatternData& result) const
{
    const ScopedLock sl (lock);
    const auto* active = activeSectionOf (*project);

    if (active == nullptr || ! isIndexIn (pattern, active->sequence.size()))
        return false;

    result = active->sequence[(size_t) pattern];
    result.repeatCount = clampRepeat (result.repeatCount);
    return true;
}

std::vector<Kadro::PatternData> PatternEngine::getActiveSectionChain() const
{
    // This reference keeps the snapshot alive, so the chain can be copied without the lock even if
    // the project is swapped meanwhile.
    const auto current = currentProject();
    const auto* active = activeSectionOf (*current);
    return active != nullptr ? clampedChain (active->sequence) : std::vector<Kadro::PatternData> {};
}

void PatternEngine::setActiveSectionChain (const std::vector<Kadro::PatternData>& chain)
{
    for (;;)
    {
        const auto current = currentProject();
        auto edited = *current;
        sanitizeProject (edited);

        // Set after sanitizeProject, so the chain is stored exactly as given. Without an active
        // section the sanitized copy is still published.
        if (auto* active = activeSectionOf (edited))
            active->sequence = chain;

        // A lost race repeats the edit on the newer project, which keeps what another thread
        // changed in the other sections.
        if (replaceProjectIfCurrent (current, std::make_shared<const SongMode::SectionedProject> (std::move (edited))))
            return;
    }
}
