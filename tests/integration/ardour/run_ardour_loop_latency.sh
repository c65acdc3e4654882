#!/usr/bin/env bash
# Kadro in Ardour (headless) looping one bar of a chain of two different bars, with a plug-in
# after it on the same track that reports latency (it delays the MIDI by as much): Ardour then
# runs Kadro that far ahead of the timeline, so Kadro meets each loop end inside a block that
# reaches past it, or, at some latencies, in a block that starts a few samples before the loop
# end which Ardour's 1/1920-beat rounding puts on the loop end. Every pass, the first too, must
# play the chain's first bar: a MIDI logger after the latency writes down each note where it
# falls on its own, compensated, timeline, and the pass file says what each pass holds.
# The one-bar loop starts at beat 0, or at <loop start> with play starting at beat 0 and
# running into it: the first-pass file says what plays from beat 0 to the first loop end.
# Exits with 77 (skipped) when Ardour did not pre-roll the plug-ins in any of its runs.
#   run_ardour_loop_latency.sh <Kadro.vst3> <Kadro state file> <KadroLatencyProbe.vst3> <KadroMidiLogger.vst3>
#                              <latency in samples> <pass file> [<first-pass file> <loop start beat>]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_home.sh"
ardour_home "$1" "$3" "$4"
loop_start=${8:-0}
if [[ $# -ge 8 ]]; then export PLAY_FROM_BEAT=0; fi

# The saved session: Kadro with the stored song on "Src", the loop range, the probe and the logger.
make_session() {
    if [[ -n "${SESSION_DIR:-}" ]]; then
        rm -rf "$SESSION_DIR"
    fi
    kadro_session "$state"
    python3 "$here/set_loop_range.py" "$SESSION_DIR/check.ardour" "$loop_start" $((loop_start + 4))
    add_probe_and_logger "$latency"
}
state=$2 latency=$5

# the first pass and ten from one loop jump to the next
export LOOP_JUMPS=11

# Ardour pre-rolls the plug-ins only when it has the track's latency in its session's, which it
# has not when the track's outputs reach nothing: on a loaded machine the session has been saved
# before Ardour connected them to the master bus (in a thread of its own), and then it never
# pre-rolls. The checker then checks the first pass only in part and says so (exit 3); the test
# makes a new session and plays it in a new Ardour, and if none pre-rolled it is skipped (77).
runs=3
for run in $(seq "$runs"); do
    if (( run > 1 )); then
        echo "run $run of $runs: a new session, in a new Ardour"
    fi
    # made as the first one was, without a log; the logger appends, so each run has a log of its own
    unset KADRO_MIDI_LOG
    make_session
    export KADRO_MIDI_LOG="$work/midi-$run.log"
    timeout 240 ardour7-lua "$here/loop_with_latency.lua" > "$work/loop.log" 2>&1 || { cat "$work/loop.log"; exit 1; }
    grep -q "^LOOPED" "$work/loop.log" || { echo "the session did not finish"; cat "$work/loop.log"; exit 1; }
    grep -E "^(loop|rolled from|Kadro Section|plugin|output|track latency|session latency)" "$work/loop.log"

    checked=0
    python3 "$here/check_loop_passes.py" "$KADRO_MIDI_LOG" "$6" "$5" $((LOOP_JUMPS - 1)) ${7:+"$7"} || checked=$?
    [[ $checked -eq 3 ]] || exit "$checked"
done
echo "Ardour did not pre-roll the plug-ins in any of $runs sessions (the track's latency was not in the session's), so the first pass was never checked whole: skipped"
exit 77
