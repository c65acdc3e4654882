#include "BlockDriver.h"

#include <ostream>

std::vector<DecodedMidi> decodeMidi (const juce::MidiBuffer& midi)
{
    std::vector<DecodedMidi> events;

    for (const auto metadata : midi)
    {
        DecodedMidi event;
        event.offset = metadata.samplePosition;
        event.status = metadata.numBytes > 0 ? metadata.data[0] : 0;

        if (metadata.numBytes >= 3 && (event.status & 0xe0) == 0x80)
        {
            event.channel = (event.status & 0x0f) + 1;
            event.note = metadata.data[1];
            event.velocity = metadata.data[2];
            event.kind = (event.status & 0xf0) == 0x90 && event.velocity > 0 ? DecodedMidi::noteOn : DecodedMidi::noteOff;
        }

        events.push_back (event);
    }

    return events;
}

void PrintTo (const DecodedMidi& m, std::ostream* os)
{
    const char* kinds[] { "on", "off", "other" };
    *os << "{ " << kinds[m.kind] << " at " << m.offset << ", ch " << m.channel << ", note " << m.note
        << ", vel " << m.velocity << " }";
}

BlockDriver::BlockDriver (double rate, int size)
    : processor (std::make_unique<KadroAudioProcessor>()),
      sampleRate (rate),
      blockSize (size),
      audio (2, size)
{
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    midi.ensureSize (64 * 1024);
}

std::vector<DecodedMidi> BlockDriver::runBlock (const juce::MidiBuffer& incoming)
{
    midi.clear();
    midi.addEvents (incoming, 0, -1, 0);
    processor->processBlock (audio, midi);
    return decodeMidi (midi);
}

std::vector<DecodedMidi> BlockDriver::playAt (double ppq, const juce::MidiBuffer& incoming)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setPpqPosition (ppq);
    playHead.position = info;
    nextBeat = ppq + beatsPerBlock();
    return runBlock (incoming);
}

std::vector<DecodedMidi> BlockDriver::stoppedBlock()
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (false);
    info.setBpm (bpm);
    info.setPpqPosition (nextBeat);
    playHead.position = info;
    return runBlock();
}

std::vector<DecodedMidi> BlockDriver::blockWithoutPosition()
{
    playHead.position = {};
    return runBlock();
}

std::vector<DecodedMidi> BlockDriver::playBlocks (int count)
{
    std::vector<DecodedMidi> all;

    for (int block = 0; block < count; ++block)
        for (auto event : playAt (nextBeat))
        {
            event.offset += block * blockSize;
            all.push_back (event);
        }

    return all;
}

void BlockDriver::setSections (const std::vector<std::vector<Kadro::PatternData>>& chains, int sectionRepeat)
{
    auto project = processor->patternEngine.getProject();
    project.sections.clear();

    for (size_t i = 0; i < chains.size(); ++i)
    {
        SongMode::Section section;
        section.name = "S" + juce::String ((int) i + 1);
        section.sequence = chains[i];
        section.repeatCount = sectionRepeat;
        project.sections.push_back (section);
    }

    project.activeSectionIndex = 0;
    processor->patternEngine.setProject (project);
}

void BlockDriver::setSectionStep (int index)
{
    auto* parameter = processor->sectionParameter;
    parameter->setValueNotifyingHost (sectionParameterValue (*parameter, index));
}

void BlockDriver::setParameter (const char* id, float plainValue)
{
    auto* parameter = processor->parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

Kadro::PatternData rowPattern (int row, const juce::String& steps, int repeatCount)
{
    Kadro::PatternData pattern;
    pattern.name = "Test " + steps;
    pattern.section = "Tests";
    pattern.instruments[row] = steps;
    pattern.repeatCount = repeatCount;
    return pattern;
}
