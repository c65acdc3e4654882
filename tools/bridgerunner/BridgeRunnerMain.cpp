// A headless host for the assistant bridge: the bridge over the fake product, driven by a
// real message loop, so a test can play the assistant's side through the folders.
//
//   KadroBridgeRunner --root <folder> [--base <folder>] [--read-only]
//
// Prints "instance <id>" once the bridge has started, then runs until SIGTERM or SIGINT,
// and removes its instance folder on the way out.

#include "bridge/McpPluginBridge.h"
#include "kit/platform/UserAppData.h"
#include "support/bridge/FakeBridgeProduct.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
    std::atomic<bool> stopRequested { false };

    void requestStop (int)
    {
        stopRequested = true;
    }

    // Signal handlers may only set a flag; the message thread notices it here.
    struct StopWatcher : juce::Timer
    {
        void timerCallback() override
        {
            if (stopRequested)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    };

    juce::String argumentAfter (const juce::StringArray& arguments, const char* flag)
    {
        const auto index = arguments.indexOf (flag);
        return index >= 0 ? arguments[index + 1] : juce::String();
    }
}

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto root = argumentAfter (arguments, "--root");

    if (root.isEmpty() || ! juce::File::isAbsolutePath (root))
    {
        std::cerr << "usage: KadroBridgeRunner --root <absolute folder> [--base <absolute folder>] [--read-only]\n";
        return 2;
    }

    if (const auto base = argumentAfter (arguments, "--base"); base.isNotEmpty())
        ostrel::setUserAppDataBaseForTesting (juce::File (base));

    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    ostrel::testing::FakeBridgeProduct product;
    product.writable = ! arguments.contains ("--read-only");

    auto bridge = std::make_unique<ostrel::McpPluginBridge> (product.makeConfig (juce::File (root)));

    if (! bridge->isInitialised())
    {
        std::cerr << "bridge did not start: " << bridge->getLastError() << "\n";
        return 1;
    }

    std::cout << "instance " << bridge->getInstanceId() << std::endl;

    StopWatcher watcher;
    watcher.startTimer (50);
    juce::MessageManager::getInstance()->runDispatchLoop();
    watcher.stopTimer();

    bridge.reset();
    std::cout << "stopped" << std::endl;
    return 0;
}
