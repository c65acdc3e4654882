"""Checks where the kicks fell on each pass of a loop, from the log of the MIDI logger
(tools/latencyprobe/MidiLogger.cpp) placed after Kadro and a plug-in with latency.

The logger sits after the latency, so its timeline is the one the host compensates to:
each pass must hold exactly one kick on every beat of the loop, on its sample within the
host's rounding of the beat position it gives the plug-in (1/1920 beat) and half a sample.
A pass runs from one loop jump (the logger's position going from the loop end back to its
start) to the next. What comes before the first jump is not checked: the host starts the
plug-ins before the latency already past the loop start, and may relocate while it starts.

usage: check_loop_kicks.py <logger log> <kick note number> <least passes>
"""

import sys

TICKS_PER_BEAT = 1920


def main() -> int:
    log_path, kick, least = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(log_path) as f:
        lines = [line.split() for line in f]
    tempo = next((values for word, *values in lines if word == "tempo"), None)
    loop = next((values for word, *values in lines if word == "loop"), None)
    if tempo is None or loop is None:
        print("the logger saw no looped playing:\n%s" % "\n".join(" ".join(line) for line in lines))
        return 1
    bpm, rate = (float(v) for v in tempo)
    per_beat = rate * 60 / bpm
    loop_start, loop_end = (float(v) * per_beat for v in loop)
    tolerance = per_beat / TICKS_PER_BEAT + 0.5

    # segments[0] is before the first loop jump, segments[-1] is cut by the stop
    segments, faults = [[]], []
    for word, *values in lines:
        if word == "jump":
            before, after = (int(v) for v in values)
            if abs(before - loop_end) <= 1 and abs(after - loop_start) <= 1:
                segments.append([])
            elif len(segments) > 1:
                faults.append("pass %d: the host went from sample %d to %d" % (len(segments) - 1, before, after))
        elif word == "note" and int(values[0]) == kick:
            segments[-1].append(int(values[1]))
    # The loop start's beat may round to a sample just before the loop end, ahead of the jump:
    # that kick is the next pass's, that many samples early.
    for this, following in zip(segments, segments[1:]):
        early = [k for k in this if k > loop_end - tolerance]
        this[:] = [k for k in this if k not in early]
        following[:0] = [round(k - (loop_end - loop_start)) for k in early]
    passes = segments[1:-1]

    beats = [beat * per_beat for beat in range(round(float(loop[0])), round(float(loop[1])))]
    for number, kicks in enumerate(passes, 1):
        for beat in beats:
            on_it = sum(1 for k in kicks if abs(k - beat) <= tolerance)
            if on_it != 1:
                faults.append("pass %d: %d kicks on sample %d" % (number, on_it, beat))
        for k in kicks:
            if all(abs(k - beat) > tolerance for beat in beats):
                faults.append("pass %d: a kick on sample %d, off the beats" % (number, k))
    if len(passes) < least:
        faults.append("only %d passes from one loop jump to the next, %d wanted" % (len(passes), least))

    def shown(kicks):
        return ", ".join("%d (%+.0f)" % (k, k - min(beats, key=lambda b: abs(k - b))) for k in kicks) or "none"

    print("loop samples %d to %d, %g samples a beat; a kick is on its beat within %.1f samples"
          % (loop_start, loop_end, per_beat, tolerance))
    print("before the first loop jump (not checked): kicks at %s" % shown(segments[0]))
    for number, kicks in enumerate(passes, 1):
        print("pass %2d: kicks at %s" % (number, shown(kicks)))
    print("after the last loop jump (cut by the stop, not checked): kicks at %s" % shown(segments[-1]))
    if faults:
        print("\n".join(faults))
        return 1
    print("each of %d passes has one kick on every beat" % len(passes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
