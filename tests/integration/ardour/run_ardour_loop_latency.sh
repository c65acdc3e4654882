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
#   run_ardour_loop_latency.sh <Kadro.vst3> <Kadro state file> <KadroLatencyProbe.vst3> <KadroMidiLogger.vst3>
#                              <latency in samples> <pass file> [<first-pass file> <loop start beat>]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_home.sh"
ardour_home "$1" "$3" "$4"
kadro_session "$2"
loop_start=${8:-0}
python3 "$here/set_loop_range.py" "$SESSION_DIR/check.ardour" "$loop_start" $((loop_start + 4))
if [[ $# -ge 8 ]]; then export PLAY_FROM_BEAT=0; fi
add_probe_and_logger "$5"

# the first pass and ten from one loop jump to the next
export KADRO_MIDI_LOG="$work/midi.log" LOOP_JUMPS=11
timeout 240 ardour7-lua "$here/loop_with_latency.lua" > "$work/loop.log" 2>&1 || { cat "$work/loop.log"; exit 1; }
grep -q "^LOOPED" "$work/loop.log" || { echo "the session did not finish"; cat "$work/loop.log"; exit 1; }
grep -E "^(loop|rolled from|Kadro Section|plugin|track latency|session latency)" "$work/loop.log"

python3 "$here/check_loop_passes.py" "$KADRO_MIDI_LOG" "$6" "$5" $((LOOP_JUMPS - 1)) ${7:+"$7"}
