#!/usr/bin/env bash
# Kadro in Ardour (headless) recording with the session's count-in from the playhead at <start
# beat> (0 unless given), with a plug-in after it on the same track that reports latency (it
# delays the MIDI by as much), or, at a latency of 0, nothing between it and the logger. While
# it counts in, Ardour hands the plug-ins blocks it says are not playing whose beat position
# runs on, ahead by the latency, from a bar line up to the start, cuts a block there and says
# playing from the cycle its transport starts in: its first block played is what is left of
# that cycle (512 samples of a 1024-sample one), and may lie before the start. A MIDI logger
# after the latency writes down each block and note on its own, compensated, timeline; the
# chain file says what each step of the take holds.
#   run_ardour_count_in.sh <Kadro.vst3> <Kadro state file> <KadroLatencyProbe.vst3> <KadroMidiLogger.vst3>
#                          <latency in samples> <chain file> [<start beat>]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_home.sh"
ardour_home "$1" "$3" "$4"
kadro_session "$2"
add_probe_and_logger "$5"

# seven bars from the start: the three-bar chain twice and its first bar again
bars=7
start=${7:-0}
export KADRO_MIDI_LOG="$work/midi.log" START_BEAT=$start
STOP_BEAT=$(python3 -c "import sys; print(float(sys.argv[1]) + $bars * 4 + 1)" "$start")
export STOP_BEAT
timeout 240 ardour7-lua "$here/record_count_in.lua" > "$work/record.log" 2>&1 || { cat "$work/record.log"; exit 1; }
grep -q "^RECORDED" "$work/record.log" || { echo "the session did not finish"; cat "$work/record.log"; exit 1; }
grep -E "^(count-in|Kadro Section|plugin|track latency|session latency|TAKE REGIONS|region|  take note)" "$work/record.log"

python3 "$here/check_count_in.py" "$KADRO_MIDI_LOG" "$6" "$5" 4 "$bars" "$start"
