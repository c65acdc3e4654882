"""Checks every note of every pass of a looped bar, from the log of the MIDI logger
(tools/latencyprobe/MidiLogger.cpp) placed after Kadro and a plug-in with latency.

The logger sits after the latency, so its timeline is the one the host compensates to. Its
positions come from the beat position the host hands over, on the host's 1/1920-beat grid, so
a note is on its step when it lies within that rounding and half a sample of the step's sample.

A pass runs from one loop jump (the position going from the loop end back to its start) to the
next, and must hold exactly the notes of the pass file, each once, on its step, at its
velocity, and nothing else. A note on the loop start's step that the rounding puts just before
the loop end, ahead of the jump, is the next pass's. The first pass runs from where play starts
to the first loop end. Ardour pre-rolls the plug-ins before a latency at the start of play by
its session's latency, handing Kadro a beat position before the loop start (its time in samples
is then negative, which JUCE reports as 0), so Kadro meets the loop start's step and the first
pass must be whole. When Ardour has not worked out its session's latency it starts them at the
loop start plus the latency instead, and the first pass is checked from the first step Kadro
could play. What comes after the last loop jump is cut by the stop and only shown. Note-offs
are not checked.

When play starts before the loop, the first pass runs from there through the loop's first time
round, straight on as the song plays, and a first-pass file says what it holds: its steps, of
the pass file's length each, end at the loop end. It is checked only when Ardour pre-rolled: a
Kadro started after the song's start lays the chain's bars from where it started, not from the
song's bar lines, so the first pass is then only shown; the passes between loop jumps are
checked either way.

Exits with 0 when every checked note is right and the first pass was checked whole, 1 on a
fault, and 3 (PARTLY_CHECKED) when every checked note is right but Ardour did not pre-roll, so
the first pass was checked only from a later step or not at all: this run checked less than the
test claims, and the caller plays a new session in a new Ardour or skips the test.

usage: check_loop_passes.py <logger log> <pass file> <latency in samples> <least passes> [<first-pass file>]
"""

import math
import sys

TICKS_PER_BEAT = 1920
PARTLY_CHECKED = 3


def read_pass(path):
    """The pass file's rows: (name, note, velocity, steps), steps a string of x and '.'."""
    rows = []
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, note, velocity, steps = line.split()
                rows.append((name, int(note), int(velocity), steps))
    if not rows or len({len(steps) for *_, steps in rows}) != 1:
        raise SystemExit("%s: no rows, or rows of different lengths" % path)
    return rows


def judge_note(wanted, found, key, velocity, what, elsewhere):
    """Takes a note heard on a step, key (note, step), into found: what is wrong with it, or
    None. elsewhere says why a note the step should not hold is wrong."""
    found.setdefault(key, []).append(velocity)
    if key not in wanted:
        return "%s, %s" % (what, elsewhere)
    if len(found[key]) > 1:
        return "%s again" % what
    if velocity != wanted[key]:
        return "%s at velocity %d, not %d" % (what, velocity, wanted[key])
    return None


class Segment:
    """What the logger saw between two loop jumps."""

    def __init__(self, start):
        self.start = start
        self.notes = []     # (note, velocity, sample, whether it came ahead of the loop jump)


def main() -> int:
    log_path, pass_path = sys.argv[1:3]
    latency, least = int(sys.argv[3]), int(sys.argv[4])
    rows = read_pass(pass_path)
    first_rows = read_pass(sys.argv[5]) if len(sys.argv) > 5 else rows

    with open(log_path) as f:
        lines = [line.split() for line in f]
    tempo = next((values for word, *values in lines if word == "tempo"), None)
    loop = next((values for word, *values in lines if word == "loop"), None)
    if tempo is None or loop is None:
        print("the logger saw no looped playing:\n%s" % "\n".join(" ".join(line) for line in lines[:40]))
        return 1
    bpm, rate = (float(v) for v in tempo)
    per_beat = rate * 60 / bpm
    loop_start, loop_end = (float(v) * per_beat for v in loop)
    loop_length = loop_end - loop_start
    tolerance = per_beat / TICKS_PER_BEAT + 0.5
    # each block's position is rounded on its own: the next may start two roundings from where
    # the last one ended
    seam = 2 * per_beat / TICKS_PER_BEAT + 0.5
    steps = len(rows[0][3])
    step_length = loop_length / steps
    # where the first pass's step 1 lies
    first_origin = loop_end - len(first_rows[0][3]) * step_length

    # segments[0] is the first pass, segments[-1] is cut by the stop
    segments, faults, block_end = [], [], None
    for word, *values in lines:
        if word == "tempo" and segments:
            faults.append("the host stopped and rolled again")
        elif word == "block":
            position, length = float(values[0]), int(values[1])
            if block_end is None:
                segments.append(Segment(position))
            elif abs(position - block_end) > seam:
                if abs(block_end - loop_end) <= seam and abs(position - loop_start) <= tolerance:
                    segments.append(Segment(position))
                else:
                    faults.append("pass %d: the host went from sample %.0f to %.0f, not from the loop end to its start"
                                  % (len(segments), block_end, position))
            block_end = position + length
        elif word == "note" and segments:
            segments[-1].notes.append((int(values[0]), int(values[1]), float(values[2]), False))
    if not segments:
        print("the logger saw no block")
        return 1
    for this, following in zip(segments, segments[1:]):
        early = [n for n in this.notes if n[2] > loop_end - tolerance]
        this.notes = [n for n in this.notes if n not in early]
        following.notes[:0] = [(note, velocity, sample - loop_length, True) for note, velocity, sample, _ in early]

    passes = segments[:-1]
    kadro_start = segments[0].start + latency
    names = {note: name for name, note, *_ in first_rows + rows}

    def step_of(sample, origin, steps):
        """The step a note is on, or None when it is on none of the steps from origin on."""
        step = round((sample - origin) / step_length)
        on_it = 0 <= step < steps and abs(sample - (origin + step * step_length)) <= tolerance
        return step if on_it else None

    wrong_passes = []

    def check(number, notes, first_step, rows, origin, checked=True):
        """A line showing the pass, row by row, as steps; its faults go to faults when checked."""
        steps = len(rows[0][3])
        wanted = {(note, step): velocity for _, note, velocity, pattern in rows
                  for step, hit in enumerate(pattern) if hit == "x" and step >= first_step}
        found, wrong = {}, []
        for note, velocity, sample, ahead in notes:
            name = "%s %d" % (names.get(note, "note"), note)
            step = step_of(sample, origin, steps)
            came = ", played ahead of the loop jump" if ahead else ""
            if step is None:
                wrong.append("%s at sample %.1f%s, on no step" % (name, sample, came))
                continue
            where = "step %d (sample %.1f, %+.1f%s)" % (step + 1, sample, sample - (origin + step * step_length), came)
            fault = judge_note(wanted, found, (note, step), velocity, "%s on %s" % (name, where), "not in the pattern")
            if fault:
                wrong.append(fault)
        for (note, step), velocity in sorted(wanted.items(), key=lambda item: (item[0][1], item[0][0])):
            if (note, step) not in found:
                wrong.append("%s %d missing on step %d (sample %.0f)"
                             % (names.get(note, "note"), note, step + 1, origin + step * step_length))

        # x: one note-on on the step, 2..9: more than one
        shown = []
        for note in list(names) + sorted({n for n, *_ in notes} - set(names)):
            counts = [len(found.get((note, step), [])) for step in range(steps)]
            if any(counts) or any(n == note for n, _ in wanted):
                shown.append("%s %s" % (names.get(note, str(note)),
                                        "".join(".x23456789"[min(c, 9)] for c in counts)))
        if not checked:
            return "pass %2d: %s   (not checked)" % (number, "  ".join(shown))
        faults.extend("pass %d: %s" % (number, why) for why in wrong)
        if wrong:
            wrong_passes.append(number)
        return "pass %2d: %s%s" % (number, "  ".join(shown), "   <- wrong" if wrong else "")

    print("loop samples %.0f to %.0f, %g samples a beat; a note is on its step within %.1f samples"
          % (loop_start, loop_end, per_beat, tolerance))
    first_step = max(0, math.ceil((kadro_start - tolerance - first_origin) / step_length))
    first_checked = first_rows is rows or first_step == 0
    print("play started at sample %.0f on the logger's timeline, %.0f on Kadro's (%d samples of latency ahead): %s"
          % (segments[0].start, kadro_start, latency,
             "Ardour pre-rolled, so the first pass must be whole" if kadro_start < first_origin - tolerance
             else "Ardour did not pre-roll, so the first pass is checked from step %d" % (first_step + 1) if first_checked
             else "Ardour did not pre-roll, so the first pass, laid from where Kadro started, is not checked"))
    if first_rows is not rows:
        print("the first pass, from sample %.0f, must play: %s"
              % (first_origin, "  ".join("%s %s" % (name, pattern) for name, _, _, pattern in first_rows if "x" in pattern)))
    print("every %spass must play: %s" % ("" if first_rows is rows else "other ",
          "  ".join("%s %s" % (name, pattern) for name, _, _, pattern in rows if "x" in pattern)))
    lines_shown = [check(number, segment.notes, first_step, first_rows, first_origin, first_checked) if number == 1
                   else check(number, segment.notes, 0, rows, loop_start)
                   for number, segment in enumerate(passes, 1)]
    print("\n".join(lines_shown))
    cut = ", ".join("%s %d at %.1f" % (names.get(n, "note"), n, s) for n, _, s, _ in segments[-1].notes) or "none"
    print("after the last loop jump (cut by the stop, not checked): %s" % cut)

    if len(passes) - 1 < least:
        faults.append("only %d passes from one loop jump to the next, %d wanted" % (len(passes) - 1, least))
    if faults:
        print("\n".join(faults))
        print("%d of %d passes wrong%s" % (len(wrong_passes), len(passes),
                                          ": " + ", ".join(map(str, wrong_passes)) if wrong_passes else ""))
        return 1
    print("each of %d passes holds exactly its notes, %s"
          % (len(passes), "the first pass too" if first_step == 0 else "the first from step %d" % (first_step + 1)
             if first_checked else "the first not checked"))
    if first_step > 0 or not first_checked:
        print("PARTLY CHECKED: Ardour did not pre-roll the plug-ins, so the first pass was %s"
              % ("checked only from step %d" % (first_step + 1) if first_checked else "not checked"))
        return PARTLY_CHECKED
    return 0


if __name__ == "__main__":
    sys.exit(main())
