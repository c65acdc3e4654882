#!/usr/bin/env bash
# Loads Kadro.vst3 in Ardour: first its VST3 scanner, then a headless session that puts the
# plug-in on a MIDI track (optionally with a stored plug-in state, as a saved song would
# hold it), rolls the transport and records what the plug-in emits.
#   run_ardour_session.sh <Kadro.vst3> [<plug-in state file> <expected notes file>]
# The expected notes file holds the "  note ..." lines the recording must print, in order
# (the length of the notes still sounding at the stop is not compared: see below).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_home.sh"
ardour_home "$1"
cache=$scan_cache

expect_attribute() {
    grep -q "$1=\"$2\"" "$cache" || { echo "scan: expected $1=\"$2\""; cat "$cache"; exit 1; }
}
expect_attribute name Kadro
expect_attribute vendor OSTREL
expect_attribute version 1.3.8
expect_attribute category "Instrument|Generator"
expect_attribute uid ABCDEF019182FAEB4F74726C4B616472
expect_attribute n_inputs 0
expect_attribute n_outputs 2
expect_attribute n_midi_inputs 1
expect_attribute n_midi_outputs 1
echo "scanner: identity, buses and class id as expected"

export PLUGIN_NAME=Kadro SESSION_DIR="$work/session"
timeout 120 ardour7-lua "$here/create_session.lua" > "$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
grep -q "SESSION SAVED" "$work/create.log" || { cat "$work/create.log"; exit 1; }

expected_notes="$work/no-notes"
: > "$expected_notes"
if [[ $# -ge 3 ]]; then
    python3 "$here/set_plugin_state.py" "$SESSION_DIR/check.ardour" ABCDEF019182FAEB4F74726C4B616472 "$2"
    expected_notes=$3
fi

# With notes expected the script waits for their take; without, for the stop alone.
expect_notes=0
if [[ -s "$expected_notes" ]]; then expect_notes=1; fi
EXPECT_NOTES=$expect_notes SECONDS_ROLL="${SECONDS_ROLL:-4}" timeout 240 ardour7-lua "$here/record_plugin_midi.lua" > "$work/session.log" 2>&1 \
    || { cat "$work/session.log"; exit 1; }

grep -E "^(connect|TAKE REGIONS|  take region|region|  note|NOTES RECORDED)" "$work/session.log" || true
grep -q "^NOTES RECORDED" "$work/session.log" || { echo "the session did not finish"; cat "$work/session.log"; exit 1; }

grep "^  note " "$work/session.log" > "$work/recorded-notes" || true

# The transport stops after a wall-clock wait, so the notes still sounding then end wherever
# the stop fell: their lengths are the stop's, not the plug-in's. Those notes (the ones ending
# last) have their length replaced by a mark, in both files; onsets, notes, channels,
# velocities and every other length must match exactly.
cut_by_stop() {
    python3 - "$1" "$2" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
ticks = lambda text: int(text.split(":")[0]) * 1920 + int(text.split(":")[1])
ends = []
for line in lines:
    m = re.search(r"time\(beats\) (\d+:\d+) len (\d+:\d+)$", line)
    ends.append(ticks(m.group(1)) + ticks(m.group(2)) if m else None)
last = max((e for e in ends if e is not None), default=None)
with open(sys.argv[2], "w") as out:
    for line, end in zip(lines, ends):
        out.write((re.sub(r"len \d+:\d+$", "len (cut by the stop)", line) if end == last else line) + "\n")
PY
}
cut_by_stop "$expected_notes" "$work/expected-compared"
cut_by_stop "$work/recorded-notes" "$work/recorded-compared"

if ! diff -u "$work/expected-compared" "$work/recorded-compared"; then
    echo "the recorded notes differ from the expected ones"
    exit 1
fi
recorded=$(wc -l < "$work/recorded-notes")
echo "Ardour: Kadro ran on a MIDI track and emitted $recorded notes, as expected"
