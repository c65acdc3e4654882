#pragma once

#include <functional>
#include <memory>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace ostrel
{

/** One parsed "auto-advance.json": the last change any instance published. */
struct SharedAutoAdvanceRecord
{
    bool valid = false;              // an object holding both "autoAdvance" and "changedAtMs"
    bool autoAdvance = false;
    bool hasSections = false;        // "sections" was an array (possibly empty)
    int section = -1;                // -1 (or any negative value): no section was picked
    juce::int64 changedAtMs = 0;
    juce::String source;             // the writer's instance id
    juce::StringArray sections;      // the writer's section names, as written
};

/** Reads the file's text; anything that is not such an object gives a record that is not valid. */
[[nodiscard]] SharedAutoAdvanceRecord parseSharedAutoAdvance (const juce::String& text);

/** Names trimmed and lower-cased, order kept: how two instances decide they hold the same song. */
[[nodiscard]] juce::StringArray normaliseSectionNames (const juce::StringArray& names);

/** Keeps the auto-advance switch and the picked section in step between plug-in instances,
    in this host process and in others, through one small shared file.

    Each change is written as a whole new record stamped with a logical time that is
    larger than anything this watcher has seen and than what the file holds, so clocks
    that jump back or run ahead elsewhere never make a change look old. Every 250 ms the
    file is read again; a record newer than anything seen, from another instance, for the
    same list of section names, is handed to the callbacks once. A missing, unreadable,
    oversized, non-regular or malformed file is simply not a record, and so is one whose
    stamp no writer could have made (negative, or over a year ahead of this clock).

    Thread: message thread (the timer, poll, write and the callbacks). It may be destroyed
    on any thread: stop (the destructor calls it) waits for a look in progress, and no
    callback runs once it has returned.
*/
class SharedAutoAdvance
{
public:
    /** Watches file; an empty File watches nothing. What the file holds now is remembered
        but not applied: a new instance reacts only to later changes. */
    explicit SharedAutoAdvance (juce::File file);
    ~SharedAutoAdvance();

    /** "OSTREL/Shared/auto-advance.json" under the per-user folder. */
    static juce::File defaultFile();

    // Set by the owner after construction; each may stay empty.
    std::function<juce::StringArray()> sectionNames;
    std::function<void (bool autoAdvance)> onAutoAdvance;
    std::function<void (int section, bool autoAdvance)> onSection;

    /** Publishes a change made by this instance's user; a negative section means none was
        picked. Reports nothing: a failed write leaves this watcher as it was. */
    void write (bool autoAdvance, int section);

    /** One look at the file (the timer calls it every 250 ms). */
    void poll();

    /** Stops watching, from any thread: when it returns no callback runs any more, and one
        that was running on the message thread has finished (unless stop is called from
        inside it). An owner whose callbacks reach its own members calls it first in its
        destructor. Idempotent; write and poll still work by hand afterwards. */
    void stop();
    bool isWatching() const noexcept;

    const juce::String& getInstanceId() const noexcept     { return instanceId; }
    juce::int64 getLastChangedAtMs() const noexcept        { return lastChangedAtMs; }

private:
    class Ticker;

    juce::String readFileText() const;

    const juce::File filePath;
    const juce::String instanceId;   // 32 lower-case hex digits, new for every watcher
    juce::String lastText;           // the file's text as last read or written here
    juce::int64 lastChangedAtMs = 0; // newest "changedAtMs" seen or written here

    // The timer lives apart from the watcher: a timer callback can already be on its way
    // on the message thread while another thread destroys the watcher, so the ticker is
    // freed on the message thread, after any such callback.
    std::shared_ptr<Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE (SharedAutoAdvance)
};

} // namespace ostrel
