// A small headless VST3 host for tests and for the README's main job.
//
//   KadroTestHost factory  <bundle.vst3>            class ids and names from the module's factory
//   KadroTestHost indexes  <bundle.vst3>            asks the factory, component and controller for things
//                                                   at indexes a host should not pass: see HostIndexProbe.h
//   KadroTestHost describe <bundle.vst3>            identity, buses, programs and parameters (with the
//                                                   texts at 0, 0.25, 0.5, 0.75 and 1) as JSON
//   KadroTestHost run      <bundle.vst3> [options]  plays the transport and prints the MIDI it emits
//   KadroTestHost serve    <bundle.vst3> [options]  keeps one or more instances alive with the message
//                                                   loop running, for tests that talk to them (the
//                                                   assistant bridge); per-user files follow HOME
//   KadroTestHost editor   <bundle.vst3> --layout FILE [--click R:C,...] [--png FILE]
//                                                   opens the editor in a real window (X display) and
//                                                   uses it from outside: see EditorAcceptance.h
//   KadroTestHost standalone <program> [--name Kadro] [--rounds N] [--layout FILE --click R:C,...] [--png FILE]
//                                                   starts a standalone program, checks its window
//                                                   stays up, closes it as a window manager does
//   KadroTestHost bench    <a.vst3> <b.vst3> [options]
//                                                   times both plug-ins' processBlock through the VST3
//                                                   wrapper in interleaved runs and prints the ratio a/b
//   KadroTestHost release  <a.vst3> [<b.vst3>] [options]
//                                                   creates and releases instances in interleaved rounds
//                                                   and prints the create and release times: see ReleaseCheck.h
//
// run options:
//   --beats N (8)  --bpm X (120)  --rate HZ (48000)  --block N (512)
//   --state-in FILE         hand FILE (a state this host saved) to the state call before playing
//   --state-out FILE        write the hosted instance's state after playing
//   --plugin-state FILE     give the plug-in FILE as its own stored state (what a song holds); given
//                           more than once, each in turn, as a host restoring one song and then another
//   --plugin-state-out FILE write the plug-in's own state after playing
//   --midi-out FILE    also write the emitted notes as a Standard MIDI File (960 ticks per quarter)
//   --stopped-blocks N after the beats, N blocks with the transport stopped (2)
//
// serve options:
//   --seconds X (30)   how long to serve; SIGTERM or SIGINT ends it earlier
//   --instances N (1)  how many instances to load
//   --play             an audio thread plays the transport in real time (--bpm, --rate, --block)
//   --save-every-ms N  the host thread saves every instance's state every N ms, as hosts do
//   --editor           opens every instance's editor in a window (X display), as a host shows it
//   --plugin-state FILE gives every instance FILE as its own stored state (as for run)
// Prints {"serving": N} once the instances are loaded, {"stopped": N} after they are deleted.
//
// bench options:
//   --block N (512)  --rate HZ (48000)  --bpm X (120)
//   --rounds N (30)        runs per plug-in; the order of the two alternates every round
//   --blocks N (4000)      blocks per run, the transport playing on from where it stood
//   --plugin-state-a FILE  the plug-in's own stored state for a (as --plugin-state of run)
//   --plugin-state-b FILE  the same for b
//   --cpu N                pins the timing thread to CPU N
// Prints per plug-in the median over the runs of each run's mean and median block time (ns),
// and the ratios a/b of those.
//
// release options:
//   --rounds N (5)  --editor  --companion  --busy N --bridge-root DIR (the bridge's instances folder)
//
// Output is JSON on stdout; errors go to stderr with a non-zero exit code.

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditorAcceptance.h"
#include "HostIndexProbe.h"
#include "HostedPlugin.h"
#include "ReleaseCheck.h"
#include "X11Desktop.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <sched.h>
#include <vector>
#include <algorithm>
#include <iostream>
#include <thread>

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    return format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
}

namespace
{

int fail (const juce::String& message)
{
    std::cerr << "KadroTestHost: " << message << std::endl;
    return 1;
}

juce::String hexOf (const Steinberg::TUID id)
{
    return juce::String::toHexString (reinterpret_cast<const unsigned char*> (id), 16, 0).toUpperCase();
}

juce::File moduleBinaryOf (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

// Reads the factory straight from the module, as a host does before it caches class ids.
int printFactory (const juce::File& bundle)
{
    const auto binary = moduleBinaryOf (bundle);
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return fail ("cannot open " + binary.getFullPathName() + ": " + juce::String (dlerror()));

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();

    auto moduleEntry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));

    if (getFactory == nullptr || moduleEntry == nullptr || ! moduleEntry (handle))
        return fail ("module has no usable entry points");

    auto* factory = getFactory();
    if (factory == nullptr)
        return fail ("GetPluginFactory returned nothing");

    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    Steinberg::PFactoryInfo info;
    factory->getFactoryInfo (&info);
    root->setProperty ("vendor", juce::String (info.vendor));

    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2));

    juce::Array<juce::var> classes;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        juce::DynamicObject::Ptr entry (new juce::DynamicObject());
        Steinberg::PClassInfo classInfo;
        factory->getClassInfo (i, &classInfo);
        entry->setProperty ("cid", hexOf (classInfo.cid));
        entry->setProperty ("category", juce::String (classInfo.category));
        entry->setProperty ("name", juce::String (classInfo.name));

        if (factory2 != nullptr)
        {
            Steinberg::PClassInfo2 info2;
            if (factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
            {
                entry->setProperty ("subCategories", juce::String (info2.subCategories));
                entry->setProperty ("vendor", juce::String (info2.vendor));
                entry->setProperty ("version", juce::String (info2.version));
                entry->setProperty ("classFlags", (int) info2.classFlags);
            }
        }

        classes.add (entry.get());
    }

    root->setProperty ("classes", classes);
    std::cout << juce::JSON::toString (root.get()) << std::endl;

    if (factory2 != nullptr)
        factory2->release();
    factory->release();

    if (moduleExit != nullptr)
        moduleExit();

    dlclose (handle);
    return 0;
}

juce::var describeBus (juce::AudioProcessor::Bus* bus)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("name", bus->getName());
    object->setProperty ("channels", bus->getNumberOfChannels());
    object->setProperty ("enabled", bus->isEnabled());
    return object.get();
}

int describe (const juce::File& bundle)
{
    juce::String error;
    auto plugin = loadPlugin (bundle, 48000.0, 512, error);

    if (plugin == nullptr)
        return fail (error);

    const auto description = plugin->getPluginDescription();
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("name", description.name);
    root->setProperty ("manufacturer", description.manufacturerName);
    root->setProperty ("version", description.version);
    root->setProperty ("category", description.category);
    root->setProperty ("isInstrument", description.isInstrument);
    root->setProperty ("acceptsMidi", plugin->acceptsMidi());
    root->setProperty ("producesMidi", plugin->producesMidi());
    root->setProperty ("tailSeconds", plugin->getTailLengthSeconds());

    juce::Array<juce::var> inputs, outputs, programs, parameters;

    for (int i = 0; i < plugin->getBusCount (true); ++i)
        inputs.add (describeBus (plugin->getBus (true, i)));

    for (int i = 0; i < plugin->getBusCount (false); ++i)
        outputs.add (describeBus (plugin->getBus (false, i)));

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs.add (plugin->getProgramName (i));

    for (auto* parameter : plugin->getParameters())
    {
        // JUCE's wrapper adds hidden MIDI-CC parameters; they are not the plug-in's own.
        const auto name = parameter->getName (128);
        if (name.startsWith ("MIDI CC "))
            continue;

        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            object->setProperty ("id", withId->getParameterID());
        object->setProperty ("name", name);
        object->setProperty ("default", parameter->getDefaultValue());
        object->setProperty ("value", parameter->getValue());
        object->setProperty ("steps", parameter->getNumSteps());
        object->setProperty ("text", parameter->getCurrentValueAsText());
        object->setProperty ("automatable", parameter->isAutomatable());
        object->setProperty ("discrete", parameter->isDiscrete());
        object->setProperty ("boolean", parameter->isBoolean());

        // what the host shows at the ends and quarters of the range
        juce::Array<juce::var> texts;
        for (float v : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            texts.add (parameter->getText (v, 1024));
        object->setProperty ("textsAtQuarters", texts);
        parameters.add (object.get());
    }

    root->setProperty ("inputBuses", inputs);
    root->setProperty ("outputBuses", outputs);
    root->setProperty ("programs", programs);
    root->setProperty ("parameters", parameters);

    std::cout << juce::JSON::toString (root.get()) << std::endl;
    return 0;
}

struct RunOptions
{
    double beats = 8.0, bpm = 120.0, sampleRate = 48000.0;
    int blockSize = 512, stoppedBlocks = 2;
    juce::File stateIn, stateOut, pluginStateOut, midiOut;
    std::vector<juce::File> pluginStatesIn;
};

// JUCE's hosted VST3 instance keeps the plug-in's component state as base64 inside its
// own XML; these two convert between that and the plug-in's raw state block.
juce::MemoryBlock wrapPluginState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}

/** Hands the plug-in its own stored state from a file, as a host restoring a song does;
    false when the file cannot be read. */
bool givePluginState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock state;
    if (! file.loadFileAsData (state))
        return false;

    const auto hostState = wrapPluginState (state);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    return true;
}

juce::MemoryBlock unwrapPluginState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock pluginState;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            pluginState.fromBase64Encoding (component->getAllSubText());
    return pluginState;
}

int run (const juce::File& bundle, const RunOptions& options)
{
    juce::String error;
    auto plugin = loadPlugin (bundle, options.sampleRate, options.blockSize, error);

    if (plugin == nullptr)
        return fail (error);

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateIn.loadFileAsData (state))
            return fail ("cannot read " + options.stateIn.getFullPathName());
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    for (const auto& pluginState : options.pluginStatesIn)
        if (! givePluginState (*plugin, pluginState))
            return fail ("cannot read " + pluginState.getFullPathName());

    FakePlayHead playHead;
    playHead.bpm = options.bpm;
    playHead.sampleRate = options.sampleRate;
    plugin->setPlayHead (&playHead);
    plugin->setPlayConfigDetails (0, 2, options.sampleRate, options.blockSize);
    plugin->prepareToPlay (options.sampleRate, options.blockSize);

    juce::AudioBuffer<float> audio (juce::jmax (2, plugin->getTotalNumOutputChannels()), options.blockSize);
    juce::MidiBuffer midi;
    juce::MidiMessageSequence recorded;

    const auto totalSamples = (juce::int64) std::llround (options.beats * 60.0 / options.bpm * options.sampleRate);
    const auto totalBlocks = (int) ((totalSamples + options.blockSize - 1) / options.blockSize) + options.stoppedBlocks;
    juce::Array<juce::var> events;
    bool silent = true;

    for (int block = 0; block < totalBlocks; ++block)
    {
        playHead.playing = playHead.samplePosition < totalSamples;
        audio.clear();
        midi.clear();
        plugin->processBlock (audio, midi);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            silent = silent && audio.findMinMax (channel, 0, options.blockSize).getLength() == 0.0f;

        for (const auto metadata : midi)
        {
            juce::DynamicObject::Ptr event (new juce::DynamicObject());
            juce::Array<juce::var> bytes;
            for (int i = 0; i < metadata.numBytes; ++i)
                bytes.add ((int) metadata.data[i]);
            event->setProperty ("block", block);
            event->setProperty ("offset", metadata.samplePosition);
            event->setProperty ("sample", block * (juce::int64) options.blockSize + metadata.samplePosition);
            event->setProperty ("bytes", bytes);
            events.add (event.get());

            const auto seconds = (double) (block * (juce::int64) options.blockSize + metadata.samplePosition) / options.sampleRate;
            auto message = metadata.getMessage();
            message.setTimeStamp (seconds * options.bpm / 60.0 * 960.0);
            recorded.addEvent (message);
        }

        if (playHead.playing)
            playHead.samplePosition += options.blockSize;
    }

    plugin->releaseResources();

    if (options.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        if (! options.stateOut.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + options.stateOut.getFullPathName());
    }

    if (options.pluginStateOut != juce::File())
    {
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto state = unwrapPluginState (hostState);
        if (! options.pluginStateOut.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + options.pluginStateOut.getFullPathName());
    }

    if (options.midiOut != juce::File())
    {
        recorded.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (recorded);
        options.midiOut.deleteFile();
        juce::FileOutputStream stream (options.midiOut);
        if (! stream.openedOk() || ! file.writeTo (stream, 1))
            return fail ("cannot write " + options.midiOut.getFullPathName());
    }

    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("blocks", totalBlocks);
    root->setProperty ("audioSilent", silent);
    root->setProperty ("events", events);
    std::cout << juce::JSON::toString (root.get()) << std::endl;
    return 0;
}

std::atomic<bool> serveStopRequested { false };

void requestServeStop (int)
{
    serveStopRequested = true;
}

struct ServeOptions
{
    double seconds = 30.0, bpm = 120.0, sampleRate = 48000.0;
    int instances = 1, blockSize = 512, saveEveryMs = 0;
    bool play = false, editor = false;
    juce::File pluginState;
};

// The message loop of the host: ends serving on a signal or at the deadline, and saves the
// instances' state now and then as a host does when the user saves the song.
class ServeTimer : public juce::Timer
{
public:
    ServeTimer (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& pluginsToSave, const ServeOptions& options)
        : plugins (pluginsToSave), saveEveryMs (options.saveEveryMs),
          endMs (juce::Time::getMillisecondCounterHiRes() + options.seconds * 1000.0)
    {
        startTimer (20);
    }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (saveEveryMs > 0 && now >= nextSaveMs)
        {
            for (auto& plugin : plugins)
            {
                juce::MemoryBlock state;
                plugin->getStateInformation (state);
            }

            nextSaveMs = now + saveEveryMs;
        }

        if (serveStopRequested || now >= endMs)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

private:
    std::vector<std::unique_ptr<juce::AudioPluginInstance>>& plugins;
    int saveEveryMs = 0;
    double endMs = 0.0, nextSaveMs = 0.0;
};

int serve (const juce::File& bundle, const ServeOptions& options)
{
    std::signal (SIGTERM, requestServeStop);
    std::signal (SIGINT, requestServeStop);

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<std::unique_ptr<FakePlayHead>> playHeads;

    for (int i = 0; i < options.instances; ++i)
    {
        juce::String error;
        auto plugin = loadPlugin (bundle, options.sampleRate, options.blockSize, error);

        if (plugin == nullptr)
            return fail (error);

        auto playHead = std::make_unique<FakePlayHead>();
        playHead->bpm = options.bpm;
        playHead->sampleRate = options.sampleRate;
        plugin->setPlayHead (playHead.get());
        plugin->setPlayConfigDetails (0, 2, options.sampleRate, options.blockSize);
        plugin->prepareToPlay (options.sampleRate, options.blockSize);

        if (options.pluginState != juce::File() && ! givePluginState (*plugin, options.pluginState))
            return fail ("cannot read " + options.pluginState.getFullPathName());

        plugins.push_back (std::move (plugin));
        playHeads.push_back (std::move (playHead));
    }

    // Windows as a host shows them, each in its own top-level window.
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;

    if (options.editor)
    {
        X11Desktop::ignoreErrors();   // Xvfb without a window manager refuses some window requests

        for (auto& plugin : plugins)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            if (editor == nullptr)
                return fail ("the plug-in has no editor");

            editor->setTopLeftPosition (40 + 20 * (int) editors.size(), 40 + 20 * (int) editors.size());
            editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            editor->setVisible (true);
            editors.push_back (std::move (editor));
        }
    }

    std::cout << "{\"serving\": " << plugins.size() << "}" << std::endl;

    // Real-time blocks on a thread of their own, as a host's audio thread would play them.
    std::atomic<bool> audioShouldStop { false };
    std::thread audio;

    if (options.play)
        audio = std::thread ([&]
        {
            juce::AudioBuffer<float> buffer (2, options.blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::nanoseconds ((long long) (options.blockSize / options.sampleRate * 1.0e9));
            auto deadline = std::chrono::steady_clock::now();

            while (! audioShouldStop)
            {
                for (size_t i = 0; i < plugins.size(); ++i)
                {
                    buffer.clear();
                    midi.clear();
                    plugins[i]->processBlock (buffer, midi);
                    playHeads[i]->samplePosition += options.blockSize;
                }

                deadline += period;
                std::this_thread::sleep_until (deadline);
            }
        });

    {
        ServeTimer timer (plugins, options);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    editors.clear();

    audioShouldStop = true;

    if (audio.joinable())
        audio.join();

    for (auto& plugin : plugins)
        plugin->releaseResources();

    const auto count = plugins.size();
    plugins.clear();
    std::cout << "{\"stopped\": " << count << "}" << std::endl;
    return 0;
}

struct BenchOptions
{
    double bpm = 120.0, sampleRate = 48000.0;
    int blockSize = 512, rounds = 30, blocksPerRun = 4000, cpu = -1;
    juce::File pluginStateA, pluginStateB;
};

double medianOf (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// One plug-in under test: its instance, transport and the per-run figures.
struct BenchSubject
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    FakePlayHead playHead;
    std::vector<double> runMeans, runMedians;
};

juce::Result prepareSubject (BenchSubject& subject, const juce::File& bundle, const juce::File& pluginState,
                             const BenchOptions& options)
{
    juce::String error;
    subject.plugin = loadPlugin (bundle, options.sampleRate, options.blockSize, error);

    if (subject.plugin == nullptr)
        return juce::Result::fail (error);

    if (pluginState != juce::File())
    {
        juce::MemoryBlock state;
        if (! pluginState.loadFileAsData (state))
            return juce::Result::fail ("cannot read " + pluginState.getFullPathName());
        const auto hostState = wrapPluginState (state);
        subject.plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    subject.playHead.bpm = options.bpm;
    subject.playHead.sampleRate = options.sampleRate;
    subject.plugin->setPlayHead (&subject.playHead);
    subject.plugin->setPlayConfigDetails (0, 2, options.sampleRate, options.blockSize);
    subject.plugin->prepareToPlay (options.sampleRate, options.blockSize);
    return juce::Result::ok();
}

void timeRun (BenchSubject& subject, const BenchOptions& options, juce::AudioBuffer<float>& audio,
              juce::MidiBuffer& midi, std::vector<double>& times, bool keep)
{
    times.clear();

    for (int block = 0; block < options.blocksPerRun; ++block)
    {
        midi.clear();
        const auto started = std::chrono::steady_clock::now();
        subject.plugin->processBlock (audio, midi);
        const auto ended = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::nano> (ended - started).count());
        subject.playHead.samplePosition += options.blockSize;
    }

    if (! keep)
        return;

    double sum = 0.0;
    for (const double t : times)
        sum += t;

    subject.runMeans.push_back (sum / (double) times.size());
    subject.runMedians.push_back (medianOf (times));
}

int bench (const juce::File& bundleA, const juce::File& bundleB, const BenchOptions& options)
{
    BenchSubject subjects[2];

    if (const auto result = prepareSubject (subjects[0], bundleA, options.pluginStateA, options); result.failed())
        return fail (result.getErrorMessage());

    if (const auto result = prepareSubject (subjects[1], bundleB, options.pluginStateB, options); result.failed())
        return fail (result.getErrorMessage());

    if (options.cpu >= 0)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET ((size_t) options.cpu, &set);
        if (sched_setaffinity (0, sizeof (set), &set) != 0)
            return fail ("cannot pin to CPU " + juce::String (options.cpu));
    }

    juce::AudioBuffer<float> audio (2, options.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);
    std::vector<double> times;
    times.reserve ((size_t) options.blocksPerRun);

    // a first run of each, not counted: caches, lazy set-up, the first pattern load
    for (auto& subject : subjects)
        timeRun (subject, options, audio, midi, times, false);

    for (int round = 0; round < options.rounds; ++round)
    {
        const int first = round % 2;
        timeRun (subjects[first], options, audio, midi, times, true);
        timeRun (subjects[1 - first], options, audio, midi, times, true);
    }

    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    const char* const names[] = { "a", "b" };
    double means[2] {}, medians[2] {};

    for (int i = 0; i < 2; ++i)
    {
        means[i] = medianOf (subjects[i].runMeans);
        medians[i] = medianOf (subjects[i].runMedians);

        juce::DynamicObject::Ptr figures (new juce::DynamicObject());
        figures->setProperty ("plugin", subjects[i].plugin->getName());
        figures->setProperty ("meanBlockNs", means[i]);
        figures->setProperty ("medianBlockNs", medians[i]);
        root->setProperty (names[i], figures.get());
        subjects[i].plugin->releaseResources();
    }

    root->setProperty ("block", options.blockSize);
    root->setProperty ("rounds", options.rounds);
    root->setProperty ("blocksPerRun", options.blocksPerRun);
    root->setProperty ("ratioOfMeans", means[1] > 0.0 ? means[0] / means[1] : 0.0);
    root->setProperty ("ratioOfMedians", medians[1] > 0.0 ? medians[0] / medians[1] : 0.0);
    std::cout << juce::JSON::toString (root.get()) << std::endl;
    return 0;
}

// row:column pairs, comma separated, as (column, row) points
juce::Array<juce::Point<int>> parseCells (const juce::String& text)
{
    juce::Array<juce::Point<int>> cells;
    for (const auto& pair : juce::StringArray::fromTokens (text, ",", ""))
        cells.add ({ pair.fromFirstOccurrenceOf (":", false, false).getIntValue(),
                     pair.upToFirstOccurrenceOf (":", false, false).getIntValue() });
    return cells;
}

int runCommand (const juce::StringArray& args)
{
    if (args.size() < 2)
        return fail ("usage: KadroTestHost factory|indexes|describe|run|serve|editor <bundle.vst3>, release <a.vst3> [<b.vst3>] [options], bench <a.vst3> <b.vst3> [options],"
                     " or standalone <program> [options]");

    const auto command = args[0];

    if (command == "standalone")
    {
        StandaloneCheckOptions options;
        options.program = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
        for (int i = 2; i + 1 < args.size(); i += 2)
        {
            if (args[i] == "--png")           options.png = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
            else if (args[i] == "--name")     options.windowName = args[i + 1];
            else if (args[i] == "--rounds")   options.rounds = args[i + 1].getIntValue();
            else if (args[i] == "--layout")   options.layout = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
            else if (args[i] == "--click")    options.clicks = parseCells (args[i + 1]);
            else return fail ("unknown option " + args[i]);
        }
        return runStandaloneCheck (options);
    }

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

    if (! bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    if (command == "factory")
        return printFactory (bundle);

    if (command == "describe")
        return describe (bundle);

    if (command == "indexes")
        return probeHostIndexes (bundle);

    if (command == "editor")
    {
        EditorCheckOptions options;
        for (int i = 2; i + 1 < args.size(); i += 2)
        {
            const auto& key = args[i];
            const auto& value = args[i + 1];
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);

            if (key == "--layout")     options.layout = file;
            else if (key == "--png")   options.png = file;
            else if (key == "--click") options.clicks = parseCells (value);
            else return fail ("unknown option " + key);
        }

        if (options.layout == juce::File())
            return fail ("editor needs --layout (what KadroEditorLayout prints)");

        return runEditorCheck (bundle, options);
    }

    if (command == "bench")
    {
        if (args.size() < 3 || ! juce::File::getCurrentWorkingDirectory().getChildFile (args[2]).isDirectory())
            return fail ("bench needs two bundles");

        const juce::File other (juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));

        BenchOptions options;
        for (int i = 3; i + 1 < args.size(); i += 2)
        {
            const auto& key = args[i];
            const auto& value = args[i + 1];
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);

            if (key == "--block")                 options.blockSize = value.getIntValue();
            else if (key == "--rate")             options.sampleRate = value.getDoubleValue();
            else if (key == "--bpm")              options.bpm = value.getDoubleValue();
            else if (key == "--rounds")           options.rounds = value.getIntValue();
            else if (key == "--blocks")           options.blocksPerRun = value.getIntValue();
            else if (key == "--cpu")              options.cpu = value.getIntValue();
            else if (key == "--plugin-state-a")   options.pluginStateA = file;
            else if (key == "--plugin-state-b")   options.pluginStateB = file;
            else return fail ("unknown option " + key);
        }

        if (options.blockSize <= 0 || options.sampleRate <= 0.0 || options.bpm <= 0.0 || options.rounds < 1 || options.blocksPerRun < 1)
            return fail ("block, rate, bpm, rounds and blocks must be positive");

        return bench (bundle, other, options);
    }

    if (command == "release")
    {
        ReleaseCheckOptions options;
        options.bundles.add (bundle);
        int i = 2;

        if (args.size() > 2 && ! args[2].startsWith ("--"))
            options.bundles.add (juce::File::getCurrentWorkingDirectory().getChildFile (args[i++]));

        for (; i < args.size(); ++i)
        {
            const auto& key = args[i];
            const auto value = args[i + 1];

            if (key == "--editor")              { options.editor = true; continue; }
            if (key == "--companion")           { options.companion = true; continue; }

            if (key == "--rounds")              options.rounds = value.getIntValue();
            else if (key == "--busy")           options.busyRequests = value.getIntValue();
            else if (key == "--bridge-root")    options.bridgeRoot = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else return fail ("unknown option " + key);

            ++i;
        }

        for (const auto& b : options.bundles)
            if (! b.isDirectory())
                return fail ("no bundle at " + b.getFullPathName());

        if (options.rounds < 1 || options.busyRequests < 0 || (options.busyRequests > 0 && options.bridgeRoot == juce::File()))
            return fail ("rounds must be positive; --busy needs --bridge-root");

        return runReleaseCheck (options);
    }

    if (command == "serve")
    {
        ServeOptions options;
        for (int i = 2; i < args.size(); ++i)
        {
            const auto& key = args[i];
            const auto value = args[i + 1];

            if (key == "--play")                { options.play = true; continue; }
            if (key == "--editor")              { options.editor = true; continue; }

            if (key == "--seconds")             options.seconds = value.getDoubleValue();
            else if (key == "--instances")      options.instances = value.getIntValue();
            else if (key == "--save-every-ms")  options.saveEveryMs = value.getIntValue();
            else if (key == "--bpm")            options.bpm = value.getDoubleValue();
            else if (key == "--rate")           options.sampleRate = value.getDoubleValue();
            else if (key == "--block")          options.blockSize = value.getIntValue();
            else if (key == "--plugin-state")   options.pluginState = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else return fail ("unknown option " + key);

            ++i;
        }

        if (options.instances < 1 || options.blockSize <= 0 || options.sampleRate <= 0.0 || options.bpm <= 0.0)
            return fail ("instances, block, rate and bpm must be positive");

        return serve (bundle, options);
    }

    if (command != "run")
        return fail ("unknown command " + command);

    RunOptions options;
    for (int i = 2; i + 1 < args.size(); i += 2)
    {
        const auto& key = args[i];
        const auto& value = args[i + 1];
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);

        if (key == "--beats")               options.beats = value.getDoubleValue();
        else if (key == "--bpm")            options.bpm = value.getDoubleValue();
        else if (key == "--rate")           options.sampleRate = value.getDoubleValue();
        else if (key == "--block")          options.blockSize = value.getIntValue();
        else if (key == "--stopped-blocks") options.stoppedBlocks = value.getIntValue();
        else if (key == "--state-in")       options.stateIn = file;
        else if (key == "--state-out")      options.stateOut = file;
        else if (key == "--plugin-state")   options.pluginStatesIn.push_back (file);
        else if (key == "--plugin-state-out") options.pluginStateOut = file;
        else if (key == "--midi-out")       options.midiOut = file;
        else return fail ("unknown option " + key);
    }

    if (options.blockSize <= 0 || options.sampleRate <= 0.0 || options.bpm <= 0.0 || options.beats < 0.0)
        return fail ("block, rate and bpm must be positive");

    return run (bundle, options);
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto result = runCommand (args);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
