#include "kit/services/SharedAutoAdvance.h"

#include "kit/platform/AtomicFile.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserAppData.h"

namespace ostrel
{

namespace
{

// The record is a few hundred bytes; anything far larger is not ours.
constexpr size_t maxFileBytes = 1024 * 1024;

juce::int64 readTime (const juce::var& value)
{
    if (const auto integer = SafeJson::getInteger (value))
        return *integer;

    // Another writer may have spelled it as a double; saturate rather than overflow.
    const auto asDouble = SafeJson::getFiniteDouble (value, 0.0);

    if (asDouble >= 9223372036854775807.0)
        return std::numeric_limits<juce::int64>::max();

    if (asDouble <= -9223372036854775807.0)
        return std::numeric_limits<juce::int64>::min();

    return (juce::int64) asDouble;
}

// A stamp no writer could have made: before 1970, or more than a year ahead of this
// machine's clock (a writer's clock may run ahead, but not by that much). Taking one as
// newest would make every later change look old, and at the 64-bit limit no change
// could ever be newer; it reads as no record instead.
constexpr juce::int64 furthestAheadMs = (juce::int64) 366 * 24 * 60 * 60 * 1000;

SharedAutoAdvanceRecord readableRecord (const juce::String& text)
{
    auto record = parseSharedAutoAdvance (text);

    if (record.changedAtMs < 0 || record.changedAtMs > juce::Time::currentTimeMillis() + furthestAheadMs)
        record.valid = false;

    return record;
}

} // namespace

SharedAutoAdvanceRecord parseSharedAutoAdvance (const juce::String& text)
{
    SharedAutoAdvanceRecord record;
    juce::var json;

    if (SafeJson::parse (text, json).failed())
        return record;

    auto* object = json.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("autoAdvance") || ! object->hasProperty ("changedAtMs"))
        return record;

    record.valid = true;
    record.autoAdvance = (bool) object->getProperty ("autoAdvance");
    record.changedAtMs = readTime (object->getProperty ("changedAtMs"));
    record.source = SafeJson::toText (object->getProperty ("source"));

    if (object->hasProperty ("section"))
        record.section = SafeJson::getIntClamped (object->getProperty ("section"),
                                                  std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1);

    if (const auto* sections = object->getProperty ("sections").getArray())
    {
        record.hasSections = true;

        for (const auto& name : *sections)
            record.sections.add (SafeJson::toText (name));
    }

    return record;
}

juce::StringArray normaliseSectionNames (const juce::StringArray& names)
{
    juce::StringArray normalised;

    for (const auto& name : names)
        normalised.add (name.trim().toLowerCase());

    return normalised;
}

//==============================================================================
class SharedAutoAdvance::Ticker final : public juce::Timer,
                                        public std::enable_shared_from_this<Ticker>
{
public:
    explicit Ticker (SharedAutoAdvance& w) : watcher (&w) {}

    void timerCallback() override
    {
        const auto keepAlive = shared_from_this();   // a callback may stop its own watcher
        const juce::ScopedLock sl (lock);

        if (watcher != nullptr)
            watcher->poll();
    }

    /** Waits for a look in progress on another thread; none reaches the watcher afterwards. */
    void detach()
    {
        const juce::ScopedLock sl (lock);
        watcher = nullptr;
    }

private:
    juce::CriticalSection lock;   // held while a look runs; re-entrant for stop from a callback
    SharedAutoAdvance* watcher;
};

//==============================================================================
SharedAutoAdvance::SharedAutoAdvance (juce::File file)
    : filePath (std::move (file)),
      instanceId (juce::Uuid().toString())
{
    lastText = readFileText();

    if (const auto record = readableRecord (lastText); record.valid)
        lastChangedAtMs = record.changedAtMs;

    if (filePath != juce::File())
    {
        ticker = std::make_shared<Ticker> (*this);
        ticker->startTimer (250);
    }
}

SharedAutoAdvance::~SharedAutoAdvance()
{
    stop();
}

void SharedAutoAdvance::stop()
{
    auto last = std::move (ticker);

    if (last == nullptr)
        return;

    last->detach();
    last->stopTimer();

    // Off the message thread, JUCE may be about to call the timer it already picked: the
    // ticker goes on the message thread, after that call. Only the posted call keeps it, so
    // it is not left to this thread should that call run before this one lets go.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync ([last = std::move (last)] {});
}

bool SharedAutoAdvance::isWatching() const noexcept
{
    return ticker != nullptr && ticker->isTimerRunning();
}

juce::File SharedAutoAdvance::defaultFile()
{
    return userAppDataFile ("OSTREL/Shared").getChildFile ("auto-advance.json");
}

juce::String SharedAutoAdvance::readFileText() const
{
    if (filePath == juce::File())
        return {};

    const auto read = SafeFile::readFileBounded (filePath, maxFileBytes);
    return read.result.wasOk() ? read.asText() : juce::String();
}

void SharedAutoAdvance::poll()
{
    const auto text = readFileText();

    if (text == lastText)
        return;

    lastText = text;
    const auto record = readableRecord (text);

    if (! record.valid || record.changedAtMs <= lastChangedAtMs)
        return;

    // The clock moves even when the record is then ignored.
    lastChangedAtMs = record.changedAtMs;

    if (record.source == instanceId)
        return;

    if (sectionNames)
    {
        const auto own = normaliseSectionNames (sectionNames());

        if (! record.hasSections || own.isEmpty() || normaliseSectionNames (record.sections) != own)
            return;
    }

    if (record.section < 0)
    {
        if (onAutoAdvance)
            onAutoAdvance (record.autoAdvance);
    }
    else if (onSection)
    {
        onSection (record.section, record.autoAdvance);
    }
}

void SharedAutoAdvance::write (bool autoAdvance, int section)
{
    if (filePath == juce::File() || makePrivateFolder (filePath.getParentDirectory()).failed())
        return;

    juce::StringArray names;

    if (sectionNames)
    {
        names = sectionNames();

        if (names.isEmpty())
            return;
    }

    const auto current = readableRecord (readFileText());
    const auto newest = juce::jmax (lastChangedAtMs, current.valid ? current.changedAtMs : (juce::int64) 0);
    const auto changedAtMs = juce::jmax (juce::Time::currentTimeMillis(), newest + 1);

    auto* record = new juce::DynamicObject();
    const juce::var json (record);
    record->setProperty ("autoAdvance", autoAdvance);
    record->setProperty ("changedAtMs", changedAtMs);
    record->setProperty ("source", instanceId);

    if (sectionNames)
    {
        juce::Array<juce::var> list;

        for (const auto& name : names)
            list.add (name);

        record->setProperty ("sections", list);
    }

    if (section >= 0)
        record->setProperty ("section", section);

    const auto text = SafeJson::toJsonText (json, false);

    if (SafeFile::replaceFileContent (filePath, text).failed())
        return;

    lastText = text;
    lastChangedAtMs = changedAtMs;
}

} // namespace ostrel
