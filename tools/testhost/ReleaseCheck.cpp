/*
 * Measures how long VST3 instances take to scan, create and release, while a message loop runs
 * between the steps as in a real host. Each bundle is scanned first, then optional companions are
 * loaded, then the rounds create, show, load with requests and release one instance at a time.
 * Figures gather per bundle in a Subject and are printed as JSON at the end. Everything runs on
 * the calling thread, so timers and windows of the plug-ins advance only while pump dispatches
 * messages or a plug-in call does so itself.
 */
#include "ReleaseCheck.h"

#include "X11Desktop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step (juce_events/native/juce_linux_Messaging.cpp); modal loops
// are off, so it has no public name.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

// The steady clock never steps back, so differences hold even when the system time is changed.
double nowMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so sorting leaves the caller's order alone. For an even count the median is the
// upper of the middle two: 1, 2, 3, 10 gives index 4 / 2 = 2, so 3. No times give 0 for both.
juce::var summary (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    auto* object = new juce::DynamicObject();
    object->setProperty ("median", times.empty() ? 0.0 : times[times.size() / 2]);
    object->setProperty ("max", times.empty() ? 0.0 : times.back());
    return juce::var (object);
}

// Lets the host's message loop run, as a host's would between the user's actions.
void pump (int ms)
{
    const auto end = nowMs() + ms;

    // Dispatching with true returns at once when nothing is pending, and only then does the loop
    // sleep. A slow message handler can stretch the wait beyond ms.
    while (nowMs() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Looks only at the direct subfolders of root and returns bare names, which can be compared
// between two points in time.
juce::StringArray folderNames (const juce::File& root)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findDirectories))
        names.add (entry.getFile().getFileName());
    return names;
}

// Waits (with the message loop running) for a condition, at most limitMs; says whether it came.
template <typename Condition>
bool pumpUntil (Condition condition, double limitMs)
{
    // The condition is tested before the deadline, so one that already holds returns true without
    // pumping. Later tests come about 10 ms apart.
    const auto end = nowMs() + limitMs;

    while (! condition())
    {
        if (nowMs() >= end)
            return false;
        pump (10);
    }

    return true;
}

// answered stays below folders when a bridge gives no response within its wait.
struct Busy
{
    int folders = 0, answered = 0;
};

// Fills every bridge folder that appeared since before with requests and waits until each has
// answered one of them: the bridge is then busy with the rest when the instance goes.
Busy makeBridgesBusy (const juce::File& root, const juce::StringArray& before, int requests)
{
    Busy busy;
    juce::StringArray fresh;

    // The list is rebuilt at each poll, and a folder counts only once its presence.json exists.
    // The wait ends at the first poll that finds one; after ten seconds without any, the loop
    // below has nothing to do and both counts stay 0.
    pumpUntil ([&]
    {
        fresh.clear();
        for (const auto& name : folderNames (root))
            if (! before.contains (name) && root.getChildFile (name).getChildFile ("presence.json").existsAsFile())
                fresh.add (name);
        return ! fresh.isEmpty();
    }, 10000.0);

    for (const auto& id : fresh)
    {
        const auto folder = root.getChildFile (id);
        ++busy.folders;

        for (int i = 0; i < requests; ++i)
        {
            auto* request = new juce::DynamicObject();
            const auto requestId = juce::Uuid().toDashedString();
            // One stamp serves both times, so a request expires exactly 60000 ms after its
            // creation.
            const auto stamp = juce::Time::currentTimeMillis();
            request->setProperty ("format", "ostrel-mcp-request");
            request->setProperty ("version", 1);
            request->setProperty ("requestId", requestId);
            request->setProperty ("instanceId", id);
            request->setProperty ("operation", "get_json");
            request->setProperty ("createdAtMs", stamp);
            request->setProperty ("expiresAtMs", stamp + 60000);

            // Written under a name the bridge ignores, then renamed, as a client does.
            const auto temporary = folder.getChildFile ("requests").getChildFile ("." + requestId + ".tmp");
            temporary.replaceWithText (juce::JSON::toString (juce::var (request)));
            temporary.moveFileTo (folder.getChildFile ("requests").getChildFile (requestId + ".json"));
        }

        const auto responses = folder.getChildFile ("responses");
        if (pumpUntil ([&] { return responses.getNumberOfChildFiles (juce::File::findFiles, "*.json") > 0; }, 10000.0))
            ++busy.answered;
    }

    return busy;
}

} // namespace

// Returns 1 with a message on stderr as soon as a bundle holds no plug-in, an instance cannot be
// made or a promised editor is missing; no results are printed then.
int runReleaseCheck (const ReleaseCheckOptions& options)
{
    struct Subject
    {
        juce::File bundle;
        juce::String name;
        juce::PluginDescription description;
        double scanMs = 0.0;
        std::unique_ptr<juce::AudioPluginInstance> companion;
        std::vector<double> createMs, releaseMs;
        int editorsOpened = 0;
        Busy busy;
    };

    // Declared before subjects and so destroyed after them, including companions still alive on an
    // early return.
    juce::VST3PluginFormat format;
    std::vector<Subject> subjects;

    // The scan, once per bundle as a host does before it caches what it found: JUCE makes
    // and deletes an instance to describe the plug-in.
    for (const auto& bundle : options.bundles)
    {
        Subject subject;
        subject.bundle = bundle;
        subject.name = bundle.getFileNameWithoutExtension();

        juce::OwnedArray<juce::PluginDescription> found;
        const auto scanStart = nowMs();
        format.findAllTypesForFile (found, bundle.getFullPathName());
        subject.scanMs = nowMs() - scanStart;

        if (found.isEmpty())
        {
            std::cerr << "KadroTestHost: no VST3 plug-in found in " << bundle.getFullPathName() << std::endl;
            return 1;
        }

        // Copied, because found deletes its descriptions at the end of this pass. Only the first
        // plug-in of a bundle is measured.
        subject.description = *found.getFirst();
        subjects.push_back (std::move (subject));
    }

    // Creates an instance and makes it ready to play with no inputs and two outputs. The rounds
    // time the whole call, so prepareToPlay is part of the creation time. On failure it returns
    // null with the reason in error.
    const auto load = [&options, &format] (const Subject& subject, juce::String& error)
    {
        auto plugin = format.createInstanceFromDescription (subject.description, options.sampleRate, options.blockSize, error);

        if (plugin != nullptr)
        {
            plugin->setPlayConfigDetails (0, 2, options.sampleRate, options.blockSize);
            plugin->prepareToPlay (options.sampleRate, options.blockSize);
        }

        return plugin;
    };

    if (options.editor)
        X11Desktop::ignoreErrors();   // Xvfb without a window manager refuses some window requests

    // Loaded after all scans and outside the timing. While a companion lives, no release in the
    // rounds is that of its bundle's last instance.
    for (auto& subject : subjects)
    {
        if (! options.companion)
            continue;

        juce::String error;
        subject.companion = load (subject, error);

        if (subject.companion == nullptr)
        {
            std::cerr << "KadroTestHost: " << error << std::endl;
            return 1;
        }
    }

    // The companion's bridge comes up on its first tick: it is not one of the busy ones.
    if (options.companion && options.busyRequests > 0)
        pumpUntil ([&] { return folderNames (options.bridgeRoot).size() >= 1; }, 10000.0);

    for (int round = 0; round < options.rounds; ++round)
    {
        // With two bundles, round 0 visits indexes 0, 1 and round 1 visits 2 - 1 - k, so 1, 0.
        for (size_t k = 0; k < subjects.size(); ++k)
        {
            // The order of the bundles alternates every round.
            auto& subject = subjects[(round % 2 == 0) ? k : subjects.size() - 1 - k];
            // Taken before the instance is created, so its bridge folder counts as new later while
            // a companion's folder, already there, does not.
            const auto foldersBefore = options.busyRequests > 0 && &subject == &subjects.front() ? folderNames (options.bridgeRoot) : juce::StringArray();

            juce::String error;
            const auto createStart = nowMs();
            auto plugin = load (subject, error);
            // Read before the check and the bookkeeping, so that only the load is counted.
            const auto created = nowMs();

            if (plugin == nullptr)
            {
                std::cerr << "KadroTestHost: " << error << std::endl;
                return 1;
            }

            subject.createMs.push_back (created - createStart);
            pump (50);

            // A plug-in without an editor (the benchmark's yardstick) goes as a host lets it
            // go: there is no window to close first.
            if (options.editor && plugin->hasEditor())
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

                if (editor == nullptr)
                {
                    std::cerr << "KadroTestHost: " << subject.name << " says it has an editor but made none" << std::endl;
                    return 1;
                }

                editor->setTopLeftPosition (40, 40);
                editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
                editor->setVisible (true);
                // Gives the window time to appear and paint, so the editor has really been in use
                // before it is closed.
                pump (300);
                ++subject.editorsOpened;
                // The editor refers to its processor and has to be deleted before the plug-in is.
                editor = nullptr;
                pump (20);
            }

            if (options.busyRequests > 0 && &subject == &subjects.front())
            {
                const auto busy = makeBridgesBusy (options.bridgeRoot, foldersBefore, options.busyRequests);
                subject.busy.folders += busy.folders;
                subject.busy.answered += busy.answered;
            }

            // The time covers releaseResources and the deletion. Work the plug-in leaves to the
            // message loop runs in the pump afterwards and is not counted.
            const auto releaseStart = nowMs();
            plugin->releaseResources();
            plugin = nullptr;
            subject.releaseMs.push_back (nowMs() - releaseStart);
            pump (20);
        }
    }

    juce::Array<juce::var> results;

    // Companions go here, untimed, before their bundle's figures are put together.
    for (auto& subject : subjects)
    {
        if (subject.companion != nullptr)
        {
            subject.companion->releaseResources();
            subject.companion = nullptr;
        }

        auto* result = new juce::DynamicObject();
        result->setProperty ("name", subject.name);
        // Each round adds one release per bundle, so this equals the rounds asked for.
        result->setProperty ("rounds", (int) subject.releaseMs.size());
        result->setProperty ("scanMs", subject.scanMs);
        result->setProperty ("createMs", summary (subject.createMs));
        result->setProperty ("releaseMs", summary (subject.releaseMs));
        result->setProperty ("editorsOpened", subject.editorsOpened);

        if (options.busyRequests > 0 && &subject == &subjects.front())
        {
            result->setProperty ("busyFolders", subject.busy.folders);
            result->setProperty ("busyAnswered", subject.busy.answered);
        }

        results.add (juce::var (result));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("editor", options.editor);
    root->setProperty ("companion", options.companion);
    root->setProperty ("busyRequests", options.busyRequests);
    root->setProperty ("subjects", results);
    // The last argument puts the whole JSON on one line.
    std::cout << juce::JSON::toString (juce::var (root), true) << std::endl;
    return 0;
}
