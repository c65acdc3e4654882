"""Checks a take recorded with the host's count-in from a start beat S, from the log of the MIDI
logger (tools/latencyprobe/MidiLogger.cpp) placed after Kadro and a plug-in with latency L, or
right after Kadro when L is 0.

The logger sits after the latency, so its timeline is the one the host compensates to: a note
Kadro sends on its own sample x is logged at x. Its positions come from the beat position the
host hands over, on the host's 1/1920-beat grid, so a note is on its step when it lies within
that rounding and half a sample of the step's sample. Kadro runs L samples ahead of the logger:
its first sample the host says playing, F, is the logger's first block played plus L.

The host must have stood at S, then counted in: blocks it says are not playing ("idle" lines)
whose position runs on, block after block, from the first bar line at or after S - 8 beats up
to where it says playing. With L > 0 it says playing from up to a cycle before S + L on
Kadro's timeline (F lies after S); with L = 0 it plays a pre-roll before S (F before S).

What Kadro must play, the rules the diagnosis names:
  - the chain starts at S: steps stay on the host's grid (sixteenth k on beat k/4), the chain's
    pattern at beat b is floor((b - S) / 4) modulo the chain's length and the step within it
    k modulo 16, so the chain file's column is the two together;
  - nothing sounds before S (such a note was played in the count-in or the pre-roll);
  - nothing sounds before F (Kadro heard the host say not playing);
  - of the steps that begin at or after S but before F (the host withheld them), the first
    sounds on F, late by as much, and the others stay unplayed;
  - every step from F on sounds on its own sample;
  - each of a step's notes sounds once, at its velocity, and no other note sounds.
The take is checked through the given number of bars from S; what comes after is cut by the
stop and only shown. Note-offs are not checked.

usage: check_count_in.py <logger log> <chain file> <latency in samples> <steps a beat> <bars> [<start beat>]
"""

import math
import sys

from check_loop_passes import judge_note, read_pass

TICKS_PER_BEAT = 1920
BEATS_PER_BAR = 4
# Ardour counts in from the first bar line at or after two bars before the start
COUNT_IN_BARS = 2


def main() -> int:
    log_path, chain_path = sys.argv[1:3]
    latency, steps_per_beat, bars = (int(v) for v in sys.argv[3:6])
    start_beat = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0
    rows = read_pass(chain_path)
    columns = len(rows[0][3])
    per_bar = BEATS_PER_BAR * steps_per_beat
    patterns = columns // per_bar

    with open(log_path) as f:
        lines = [line.split() for line in f]
    tempo = next((values for word, *values in lines if word == "tempo"), None)
    if tempo is None:
        print("the logger saw no playing:\n%s" % "\n".join(" ".join(line) for line in lines[:40]))
        return 1
    bpm, rate = (float(v) for v in tempo[:2])
    per_beat = rate * 60 / bpm
    tolerance = per_beat / TICKS_PER_BEAT + 0.5
    # each block's position is rounded on its own: the next may start two roundings from where
    # the last one ended
    seam = 2 * per_beat / TICKS_PER_BEAT + 0.5
    step_length = per_beat / steps_per_beat
    bar_length = BEATS_PER_BAR * per_beat
    start = math.floor(start_beat * per_beat + 0.5)    # where the test put the playhead
    checked_end = start + bars * bar_length

    def beat(sample):
        return sample / per_beat

    faults = []
    idle, played, notes = [], [], []     # blocks (position, length, line); notes (note, velocity, sample)
    for word, *values in lines:
        if word == "tempo" and played:
            faults.append("the host stopped and rolled again")
        elif word in ("idle", "block"):
            block = (float(values[0]), int(values[1]), " ".join([word] + values))
            if word == "block":
                played.append(block)
            elif not played:
                idle.append(block)
        elif word == "note":
            notes.append((int(values[0]), int(values[1]), float(values[2])))
    if not played:
        print("the logger saw no block played")
        return 1
    cycle = max(length for _, length, _ in played)
    first_played = played[0][0] + latency       # F, on Kadro's (and the notes') timeline

    # the count-in: the idle blocks right before the first one played, running on
    run = []
    for block in reversed(idle):
        following = run[0] if run else played[0]
        if abs(block[0] + block[1] - following[0]) > seam:
            break
        run.insert(0, block)
    stood = idle[len(idle) - len(run) - 1][0] if len(idle) > len(run) else None
    if stood is None or abs(stood - start) > tolerance:
        faults.append("the host stood at %s before the count-in, not at the start (sample %d, beat %g)"
                      % ("nothing logged" if stood is None else "sample %.1f" % stood, start, start_beat))
    if not run:
        faults.append("the host did not count in: no block before the first played one ran on to it")
    else:
        bar_line = math.ceil((start_beat - COUNT_IN_BARS * BEATS_PER_BAR) / BEATS_PER_BAR - 1e-9) * bar_length
        print("count-in: %d blocks not playing, from sample %.1f (beat %+.3f) to %.1f (beat %+.3f), then playing "
              "from %.1f (beat %+.4f) on the logger's timeline, %.1f on Kadro's (%d samples of latency ahead)"
              % (len(run), run[0][0], beat(run[0][0]), run[-1][0] + run[-1][1], beat(run[-1][0] + run[-1][1]),
                 played[0][0], beat(played[0][0]), first_played, latency))
        print("  " + "\n  ".join(line for *_, line in run[:2] + [(0, 0, "...")] + run[-3:] + played[:3]))
        if abs(run[0][0] - bar_line) > seam:
            faults.append("the host counted in from sample %.1f (beat %+.3f), not from the bar line at beat %+g"
                          % (run[0][0], beat(run[0][0]), beat(bar_line)))

    end = played[-1][0] + played[-1][1]
    if end < checked_end:
        faults.append("the roll ended at sample %.0f, before bar %d from the start did" % (end, bars))

    # the take's steps, from the first at or after S; those the host withheld begin before F
    steps = [k for k in range(math.ceil((start - tolerance) / step_length), math.ceil(checked_end / step_length))
             if k * step_length < checked_end - tolerance]
    withheld = [k for k in steps if k * step_length < first_played - tolerance]
    late = withheld[0] if withheld else None

    def pattern_at(k):
        return math.floor((k * step_length - start + tolerance) / bar_length) % patterns

    def column(k):
        return pattern_at(k) * per_bar + k % per_bar

    def where(k):
        return "step %d of pattern %d (beat %.2f)" % (k % per_bar + 1, pattern_at(k) + 1, k / steps_per_beat)

    names = {note: name for name, note, *_ in rows}
    chain = {}      # step -> [(note, velocity)] the chain holds there
    for k in steps:
        chain[k] = [(note, velocity) for _, note, velocity, cells in rows if cells[column(k)] == "x"]
    wanted = {(note, k): velocity for k in steps if k not in withheld[1:] for note, velocity in chain[k]}

    def holding(k):
        return ", ".join("%s %d v%d" % (names.get(n, "note"), n, v) for n, v in chain[k]) or "nothing"

    def chain_there(k):
        bar = math.floor((k * step_length - start + tolerance) / bar_length)
        return ("the chain starts at S: its pattern %d plays from beat %g to %g, and its step %d holds %s there"
                % (pattern_at(k) + 1, beat(start + bar * bar_length), beat(start + (bar + 1) * bar_length),
                   k % per_bar + 1, holding(k)))

    print("start S: beat %g (sample %d); Kadro's first playing sample F: %.1f (beat %+.4f), the logger's first "
          "block played plus %d" % (start_beat, start, first_played, beat(first_played), latency))
    if late is None:
        print("%s: every step of the take sounds on its own sample"
              % ("F lies before S" if first_played < start else "no step begins between S and F"))
    else:
        print("steps the host withheld (from S, before F): %s sounds on F%s"
              % (where(late), "; " + ", ".join(where(k) for k in withheld[1:]) + " stay unplayed" if len(withheld) > 1 else ""))

    found, wrong, cut, wrong_steps = {}, [], [], set()
    for note, velocity, sample in sorted(notes, key=lambda n: n[2]):
        name = "%s %d v%d at sample %.1f (beat %+.4f)" % (names.get(note, "note"), note, velocity, sample, beat(sample))
        if sample >= checked_end - tolerance:
            cut.append("%s %d at %.1f" % (names.get(note, "note"), note, sample))
            continue
        if sample < start - tolerance:
            wrong.append("%s, before the start S (beat %g): nothing before S sounds (played in the %s)"
                         % (name, start_beat, "count-in" if sample < first_played - seam else "host's pre-roll"))
            continue
        near_f = abs(sample - first_played) <= seam
        if near_f and late is not None and (note, late) in wanted and (note, late) not in found:
            fault = judge_note(wanted, found, (note, late), velocity,
                               "%s on F for %s, the first step the host withheld" % (name, where(late)), "")
            if fault:
                wrong.append(fault)
                wrong_steps.add(late)
            continue
        if sample < first_played - seam:
            wrong.append("%s, before Kadro's first playing sample F (%.1f): nothing sounds while the host says not "
                         "playing" % (name, first_played))
            continue
        k = round(sample / step_length)
        if abs(sample - k * step_length) > tolerance:
            if near_f and late is None:
                wrong.append("%s, on F though no step begins between S and F: a step before S, which the host "
                             "never reached" % name)
            elif near_f:
                wrong.append("%s, on F, where only the first step the host withheld sounds (%s, holding %s): "
                             "a step before S, which the host never reached, or a withheld one after the first, "
                             "which stay unplayed" % (name, where(late), holding(late)))
            else:
                wrong.append("%s, on no step: every step from F on sounds on its own sample" % name)
            continue
        if k in withheld:
            wrong.append("%s, on %s, which the host withheld before F: only the first withheld step sounds, on F"
                         % (name, where(k)))
            wrong_steps.add(k)
            continue
        fault = judge_note(wanted, found, (note, k), velocity, "%s on %s" % (name, where(k)),
                           "not in the chain there: " + chain_there(k))
        if fault:
            wrong.append(fault)
            wrong_steps.add(k)
    for (note, k), velocity in sorted(wanted.items(), key=lambda item: (item[0][1], item[0][0])):
        if (note, k) in found:
            continue
        what = "%s %d v%d missing on %s" % (names.get(note, "note"), note, velocity, where(k))
        if k == late:
            what += ", the first step the host withheld, which sounds on F (sample %.1f)" % first_played
        elif abs(k * step_length - start) <= tolerance:
            what += ", the start's own step, which sounds on its sample %.0f" % (k * step_length)
        else:
            what += ", which sounds on its own sample %.0f" % (k * step_length)
        wrong.append(what)
        wrong_steps.add(k)

    # each bar of the take from S as steps, x: one note-on heard for the step, 2..9: more than
    # one; under a wrong bar what the chain from S holds there
    print("steps of %.0f samples, a note on its step within %.1f samples, on F within %.1f" % (step_length, tolerance, seam))
    shown_notes = list(dict.fromkeys(names)) + sorted({n for n, *_ in notes} - set(names))
    for bar in range(bars):
        bar_steps = [k for k in steps if start + bar * bar_length - tolerance <= k * step_length < start + (bar + 1) * bar_length - tolerance]
        if not bar_steps:
            continue
        cells, wants = [], []
        for note in shown_notes:
            counts = [len(found.get((note, k), [])) for k in bar_steps]
            want = ["x" if (note, k) in wanted else "-" if k in withheld[1:] else "." for k in bar_steps]
            if any(counts) or "x" in want:
                cells.append("%s %s" % (names.get(note, str(note)), "".join(".x23456789"[min(c, 9)] for c in counts)))
                wants.append("%s %s" % (" " * len(names.get(note, str(note))), "".join(want)))
        bad = any(k in wrong_steps for k in bar_steps)
        label = "bar %d from beat %5.2f, pattern %d from its step %2d:" % (
            bar + 1, bar_steps[0] / steps_per_beat, pattern_at(bar_steps[0]) + 1, bar_steps[0] % per_bar + 1)
        print("%s %s%s" % (label, "  ".join(cells), "   <- wrong" if bad else ""))
        if bad:
            print("%s %s" % (" " * (len(label) - 6) + "wanted", "  ".join(wants)))
    print("after bar %d (cut by the stop, not checked): %s" % (bars, ", ".join(cut[:6]) + (" ..." if len(cut) > 6 else "") or "none"))
    early = sorted((s, n, v) for n, v, s in notes if min(start, first_played) - cycle <= s <= max(start, first_played) + cycle)
    print("around S and F: %s" % (", ".join("%s %d at %.1f (velocity %d)" % (names.get(n, "note"), n, s, v) for s, n, v in early)
                                  or "nothing within a cycle"))

    faults.extend(wrong)
    if faults:
        print("\n".join(faults))
        return 1
    print("the count-in ran on up to the start; every step of %d bars from beat %g holds exactly its notes" % (bars, start_beat))
    return 0


if __name__ == "__main__":
    sys.exit(main())
