"""Checks a take recorded with the host's count-in, from the log of the MIDI logger
(tools/latencyprobe/MidiLogger.cpp) placed after Kadro and a plug-in with latency.

The logger sits after the latency, so its timeline is the one the host compensates to. Its
positions come from the beat position the host hands over, on the host's 1/1920-beat grid, so
a note is on its step when it lies within that rounding and half a sample of the step's sample.

The host must have counted in: blocks it says are not playing ("idle" lines) whose position runs
on, block after block, over most of two bars up to where it says playing. Then, from beat 0 on,
step n of the take must hold exactly the notes of column n (modulo the columns' count) of the
chain file, each once, on its step, at its velocity, and nothing else, through the given number
of bars: each bar begins with its own pattern's first step. Only beat 0's notes may come late,
by up to one of the host's cycles: the host cuts a block at the start and may say playing only
in the next. A note before beat 0 is one played in the count-in. What comes after the last
checked bar is cut by the stop and only shown. Note-offs are not checked.

usage: check_count_in.py <logger log> <chain file> <latency in samples> <steps a beat> <bars>
"""

import sys

from check_loop_passes import judge_note, read_pass

TICKS_PER_BEAT = 1920
BEATS_PER_BAR = 4
# Ardour counts in two bars from a bar line; the blocks before its first still count as stopped
LEAST_COUNT_IN_BEATS = 7


def main() -> int:
    log_path, chain_path = sys.argv[1:3]
    latency, steps_per_beat, bars = (int(v) for v in sys.argv[3:6])
    rows = read_pass(chain_path)
    columns = len(rows[0][3])

    with open(log_path) as f:
        lines = [line.split() for line in f]
    tempo = next((values for word, *values in lines if word == "tempo"), None)
    if tempo is None:
        print("the logger saw no playing:\n%s" % "\n".join(" ".join(line) for line in lines[:40]))
        return 1
    bpm, rate = (float(v) for v in tempo)
    per_beat = rate * 60 / bpm
    tolerance = per_beat / TICKS_PER_BEAT + 0.5
    # each block's position is rounded on its own: the next may start two roundings from where
    # the last one ended
    seam = 2 * per_beat / TICKS_PER_BEAT + 0.5
    step_length = per_beat / steps_per_beat
    steps = bars * BEATS_PER_BAR * steps_per_beat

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

    # the count-in: the idle blocks right before the first one played, running on
    run = []
    for block in reversed(idle):
        following = run[0] if run else played[0]
        if abs(block[0] + block[1] - following[0]) > seam:
            break
        run.insert(0, block)
    if not run:
        faults.append("the host did not count in: no block before the first played one ran on to it")
    else:
        counted = (played[0][0] - run[0][0]) / per_beat
        print("count-in: %d blocks not playing, from sample %.1f (beat %+.3f) to %.1f (beat %+.3f), then playing "
              "from %.1f (beat %+.4f) on the logger's timeline, %.1f on Kadro's (%d samples of latency ahead)"
              % (len(run), run[0][0], run[0][0] / per_beat, run[-1][0] + run[-1][1],
                 (run[-1][0] + run[-1][1]) / per_beat, played[0][0], played[0][0] / per_beat,
                 played[0][0] + latency, latency))
        print("  " + "\n  ".join(line for *_, line in run[:2] + [(0, 0, "...")] + run[-3:] + played[:3]))
        if counted < LEAST_COUNT_IN_BEATS:
            faults.append("the host counted in only %.3f beats, not two bars" % counted)
    if played[0][0] > tolerance:
        faults.append("the host said playing only from sample %.1f, after beat 0" % played[0][0])

    end = played[-1][0] + played[-1][1]
    checked_end = steps * step_length
    if end < checked_end:
        faults.append("the roll ended at sample %.0f, before bar %d did" % (end, bars))

    wanted = {}
    for _, note, velocity, pattern in rows:
        for step in range(steps):
            if pattern[step % columns] == "x":
                wanted[(note, step)] = velocity
    names = {note: name for name, note, *_ in rows}

    found, wrong, cut, wrong_bars = {}, [], [], set()
    per_bar = BEATS_PER_BAR * steps_per_beat
    for note, velocity, sample in notes:
        name = "%s %d" % (names.get(note, "note"), note)
        step = round(sample / step_length)
        late = sample - step * step_length
        if sample >= checked_end - tolerance:
            cut.append("%s at %.1f" % (name, sample))
            continue
        if sample < -tolerance:
            wrong.append("%s at sample %.1f (beat %+.3f), before beat 0: played in the count-in" % (name, sample, sample / per_beat))
            continue
        # beat 0's notes alone may come up to one cycle late
        first_late = 0 <= sample <= cycle + tolerance and (note, 0) in wanted and (note, 0) not in found
        if first_late:
            step, late = 0, sample
        elif abs(late) > tolerance:
            wrong.append("%s at sample %.1f (beat %.4f), on no step" % (name, sample, sample / per_beat))
            continue
        where = "step %d of bar %d (sample %.1f, %+.1f)" % (step % per_bar + 1, step // per_bar + 1, sample, late)
        fault = judge_note(wanted, found, (note, step), velocity, "%s on %s" % (name, where), "not in the chain there")
        if fault:
            wrong.append(fault)
            wrong_bars.add(step // per_bar)
    for (note, step), velocity in sorted(wanted.items(), key=lambda item: (item[0][1], item[0][0])):
        if (note, step) not in found:
            wrong.append("%s %d missing on step %d of bar %d (sample %.0f)"
                         % (names.get(note, "note"), note, step % per_bar + 1, step // per_bar + 1, step * step_length))
            wrong_bars.add(step // per_bar)

    # each bar as steps, x: one note-on on the step, 2..9: more than one
    print("steps of %.0f samples, a note on its step within %.1f samples, beat 0's up to %d late" % (step_length, tolerance, cycle))
    shown_notes = list(dict.fromkeys(names)) + sorted({n for n, *_ in notes} - set(names))
    for bar in range(bars):
        cells = []
        for note in shown_notes:
            counts = [len(found.get((note, step), [])) for step in range(bar * per_bar, (bar + 1) * per_bar)]
            if any(counts) or any((note, step) in wanted for step in range(bar * per_bar, (bar + 1) * per_bar)):
                cells.append("%s %s" % (names.get(note, str(note)), "".join(".x23456789"[min(c, 9)] for c in counts)))
        print("bar %d: %s%s" % (bar + 1, "  ".join(cells), "   <- wrong" if bar in wrong_bars else ""))
    print("after bar %d (cut by the stop, not checked): %s" % (bars, ", ".join(cut[:6]) + (" ..." if len(cut) > 6 else "") or "none"))
    first = sorted((sample, note, velocity) for note, velocity, sample in notes if 0 <= sample <= cycle + tolerance)
    print("beat 0: %s" % (", ".join("%s %d at %.1f (velocity %d)" % (names.get(n, "note"), n, s, v) for s, n, v in first)
                          or "nothing within a cycle"))

    faults.extend(wrong)
    if faults:
        print("\n".join(faults))
        return 1
    print("the count-in ran on up to the start; every step of %d bars holds exactly its notes, beat 0's too" % bars)
    return 0


if __name__ == "__main__":
    sys.exit(main())
