#include "SimulatedHost.h"

#include <algorithm>
#include <cmath>
#include <sstream>

double SimulatedHost::ppqOf (double sample) const noexcept
{
    const double exact = sample / samplesPerBeat();
    return rounded ? std::round (exact * 1920.0) / 1920.0 : exact;
}

std::pair<int, double> SimulatedHost::placeOf (int pass, double position, double early) const noexcept
{
    // a latency near the loop's length puts a plug-in a second loop end ahead before the jump
    while (tellsLoop() && position >= (double) loopEnd - early)
    {
        ++pass;
        position -= (double) loopLength();
    }

    return { pass, position };
}

std::string SimulatedHost::describe() const
{
    static const char* const kinds[] = { "cuts its cycles at the loop end", "wraps inside its blocks", "gives no loop points" };
    std::ostringstream out;
    out.precision (17);
    out << "host: " << kinds[(int) kind] << ", " << sampleRate << " Hz, " << bpm << " BPM, blocks up to " << maxBlock << ", "
        << (rounded ? "ppq rounded to 1/1920" : "exact ppq")
        << "\n  loop " << loopStartBeat() << " .. " << loopEndBeat() << " (samples " << loopStart << " .. "
        << loopEnd << "), transport from sample " << start << ", latency " << latency
        << "\n  cycles " << (cycle > 0 ? std::to_string (cycle) : std::string ("drawn per block"))
        << (longMiddles ? ", long in the middle of a pass" : "") << ", pre-roll cycle " << preRollCycle << ", " << loopJumps
        << " loop jumps, then " << lastPass << " samples";

    if (countsIn)
        out << "\n  a count-in in " << beatsPerBar << "/4, saying playing from sample " << countInPlaysFrom()
            << (standsBeforeCountIn ? "" : ", not standing before it") << (tellsTimeSignature ? "" : ", no time signature");

    return out.str();
}

std::vector<TransportBlock> transportBlocks (const SimulatedHost& host, SeededRandom& random)
{
    const int window = 4 * (host.cycle > 0 ? host.cycle : host.maxBlock / 4);
    const int rounding = host.rounded ? std::max (1, (int) (host.samplesPerBeat() / 3840.0)) : 1;
    const int64_t end = host.loopStart + host.lastPass;
    std::vector<TransportBlock> blocks;
    int64_t t = host.start, passStart = host.start;
    int pass = 0;

    const auto period = [&]
    {
        const int own = host.cycle > 0 ? host.cycle : random.logBetween (16, host.maxBlock);

        // the last long one ends a few of the host's own before the loop end, at any phase
        if (host.longMiddles && t - passStart >= window)
            if (const int64_t room = host.loopEnd - window - random.below (own) - t; room >= own)
                return (int) std::min<int64_t> (room, random.between (host.maxBlock / 2, host.maxBlock));

        return own;
    };
    const auto finished = [&] { return pass > host.loopJumps || (pass == host.loopJumps && t >= end); };

    if (host.kind == SimulatedHost::Kind::wrapsInside)
    {
        while (! finished())
        {
            int n = period();

            if (host.cycle == 0 && t + n >= host.loopEnd - rounding && t < host.loopEnd - rounding && random.chance (0.5))
                n = (int) (host.loopEnd - random.between (1, rounding) - t);

            if (pass == host.loopJumps)
                n = (int) std::min<int64_t> (n, end - t);

            blocks.push_back ({ t, n, pass });
            t += n;

            if (t >= host.loopEnd)
            {
                t = host.loopStart + (t - host.loopEnd);
                passStart = host.loopStart;
                ++pass;
            }
        }

        return blocks;
    }

    // a period that meets the loop end is cut there; the rest of it plays from the loop start
    while (! finished())
    {
        for (int left = period(); left > 0 && ! finished();)
        {
            int64_t n = std::min<int64_t> (left, host.loopEnd - t);
            if (pass == host.loopJumps)
                n = std::min (n, end - t);

            blocks.push_back ({ t, (int) n, pass });
            t += n;
            left -= (int) n;

            if (t == host.loopEnd)
            {
                t = passStart = host.loopStart;
                ++pass;
            }
        }
    }

    return blocks;
}

namespace
{
    /** Where the count-in's positions begin: the first bar line at or after start less two bars,
        plus the latency. */
    int64_t countInFrom (const SimulatedHost& host)
    {
        const double bar = host.beatsPerBar * host.samplesPerBeat();
        const double barLine = std::ceil (((double) host.start - 2.0 * bar) / bar - 1.0e-9) * bar;
        return (int64_t) std::llround (barLine) + host.latency;
    }

    /** The count-in's blocks up to start + latency: cycles from its first position, cut at start
        and where it says playing; long runs of stopped cycles far from the start a few at a time. */
    void addCountIn (const SimulatedHost& host, std::vector<PluginBlock>& blocks)
    {
        const int64_t c = host.preRollCycle, from = countInFrom (host), to = host.start + host.latency;
        const int64_t chunk = c * std::max<int64_t> (1, host.maxBlock / c);
        const int64_t playsFrom = host.countInPlaysFrom();
        std::vector<int64_t> cuts { to, host.start, playsFrom };

        for (int64_t at = from; at < to; at += at + chunk < host.start - 4 * c ? chunk : c)
            cuts.push_back (at);

        std::sort (cuts.begin(), cuts.end());
        cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            if (cuts[i] >= from && cuts[i + 1] <= to)
                blocks.push_back ({ (int) (cuts[i + 1] - cuts[i]), cuts[i], 0, cuts[i] >= playsFrom });
    }
}

int64_t SimulatedHost::countInPlaysFrom() const noexcept
{
    const int64_t c = preRollCycle, from = countInFrom (*this), to = start + latency;
    const int64_t lastBoundary = from + (to - 1 - from) / c * c;
    return start < to ? std::max (lastBoundary, start) : lastBoundary;
}

std::vector<PluginBlock> pluginBlocks (const SimulatedHost& host, const std::vector<TransportBlock>& transport)
{
    std::vector<PluginBlock> blocks;

    if (! host.countsIn || host.standsBeforeCountIn)
        blocks.push_back ({ host.preRollCycle, host.start + host.latency, 0, false });

    if (host.countsIn)
    {
        addCountIn (host, blocks);
    }
    else if (host.kind != SimulatedHost::Kind::wrapsInside)
    {
        const int c = host.preRollCycle;
        const int cut = host.latency % c;
        // a long latency at short cycles takes its whole cycles a few at a time
        const int chunk = host.latency / c > 16 ? c * std::max (1, host.maxBlock / c) : c;

        blocks.push_back ({ c - cut, host.start + cut - c, 0 });
        if (cut > 0)
            blocks.push_back ({ cut, host.start, 0 });

        for (int64_t p = host.start + cut; p < host.start + host.latency;)
        {
            const int n = (int) std::min<int64_t> (chunk, host.start + host.latency - p);
            blocks.push_back ({ n, p, 0 });
            p += n;
        }
    }

    for (const auto& block : transport)
        blocks.push_back ({ block.samples, block.start + host.latency, block.pass });

    return blocks;
}

void handOver (BlockDriver& driver, const SimulatedHost& host, int samples, int64_t position, double ppq,
               bool playing, bool looping)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (host.bpm);
    info.setPpqPosition (ppq);
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / host.sampleRate);

    if (host.tellsTimeSignature)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { host.beatsPerBar, 4 });

    if (looping)
    {
        info.setIsLooping (true);
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { host.loopStartBeat(), host.loopEndBeat() });
    }

    driver.playHead.position = info;
    driver.audio.setSize (2, samples, false, false, true);
}
