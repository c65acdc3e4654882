/*
 * Answers whether the desktop is dark from one process-wide cache, filled by the first question
 * and refreshed by any watcher that hears a desktop change. A forced test value wins over the
 * cached one without overwriting it. Watchers sit in both the cache's list and the desktop's
 * listener list for as long as they live.
 */
#include "kit/theme/SystemDarkMode.h"

namespace ostrel::theme
{

namespace
{

struct Cache
{
    std::optional<bool> value;
    std::optional<bool> forcedForTesting;
    juce::Array<SystemDarkModeWatcher*> watchers;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

} // namespace

bool systemIsDark()
{
    auto& c = cache();

    if (c.forcedForTesting.has_value())
        return *c.forcedForTesting;

    if (! c.value.has_value())
        c.value = juce::Desktop::getInstance().isDarkModeActive();

    return *c.value;
}

void setSystemIsDarkForTesting (std::optional<bool> isDark)
{
    cache().forcedForTesting = isDark;

    // Walks a copy of the list, because a callback may create or destroy watchers; the contains
    // test then skips one that an earlier callback destroyed.
    for (auto* watcher : juce::Array<SystemDarkModeWatcher*> (cache().watchers))
        if (cache().watchers.contains (watcher) && watcher->onChange != nullptr)
            watcher->onChange();
}

SystemDarkModeWatcher::SystemDarkModeWatcher (std::function<void()> onChangeToCall)
    : onChange (std::move (onChangeToCall))
{
    cache().watchers.add (this);
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

SystemDarkModeWatcher::~SystemDarkModeWatcher()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    cache().watchers.removeFirstMatchingValue (this);

    // Nobody keeps the cache current any more: read afresh next time.
    if (cache().watchers.isEmpty())
        cache().value.reset();
}

void SystemDarkModeWatcher::darkModeSettingChanged()
{
    // Every watcher hears the desktop; the first one to hear it refreshes the cache.
    cache().value = juce::Desktop::getInstance().isDarkModeActive();

    if (onChange != nullptr)
        onChange();
}

} // namespace ostrel::theme
