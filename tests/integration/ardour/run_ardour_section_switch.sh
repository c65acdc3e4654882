#!/usr/bin/env bash
# Kadro in Ardour (headless) with a song of two one-bar sections, A (a kick on every eighth)
# and B (a snare on every eighth), looping A. While the transport rolls, the host moves the
# "Section" parameter to B (0.5: the middle of three steps, B then "Auto-Advance") once as
# automation and once as a moved control set from Ardour's own thread. Both times B must start
# at once, at the first eighth after the move, and loop: no kick after the first snare, an
# eighth missing nowhere, through bar 3 (where "Auto-Advance" would play A again).
#   run_ardour_section_switch.sh <Kadro.vst3> <Kadro state file>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_home.sh"
ardour_home "$1"

export PLUGIN_NAME=Kadro SESSION_DIR="$work/session"
timeout 120 ardour7-lua "$here/create_session.lua" > "$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
grep -q "SESSION SAVED" "$work/create.log" || { cat "$work/create.log"; exit 1; }
python3 "$here/set_plugin_state.py" "$SESSION_DIR/check.ardour" ABCDEF019182FAEB4F74726C4B616472 "$2"

switch() {   # <automation|control> <beat of the move>
    rm -rf "$work/run" && cp -r "$SESSION_DIR" "$work/run"
    SESSION_DIR="$work/run" MOVE=$1 MOVE_BEAT=$2 SECTION_VALUE=0.5 STOP_BEAT=13 \
        timeout 240 ardour7-lua "$here/switch_section.lua" > "$work/$1.log" 2>&1 || { cat "$work/$1.log"; exit 1; }
    grep -q "^SAMPLES PER BEAT" "$work/$1.log" || { echo "the session did not finish"; cat "$work/$1.log"; exit 1; }
    grep -E "^(TAKE REGIONS|  take region)" "$work/$1.log"

    python3 - "$1" "$work/$1.log" <<'PY'
import re, sys
how, log = sys.argv[1], open(sys.argv[2]).read()
per_beat = float(re.search(r"^SAMPLES PER BEAT\s+(\S+)", log, re.M).group(1))
moved, moved_by = (int(x) / per_beat for x in re.search(r"^MOVED (\d+) (\d+)", log, re.M).groups())
start = int(re.search(r"^region .* start (\d+)", log, re.M).group(1)) / per_beat
notes = [(start + int(b) + int(t) / 1920, int(n))
         for n, b, t in re.findall(r"^  note (\d+) time\(beats\) (\d+):(\d+)", log, re.M)]
KICK, SNARE = 36, 38
shown = " ".join("%g:%s" % (beat, "K" if n == KICK else "S" if n == SNARE else n) for beat, n in notes)
def fail(why):
    print("%s: %s (moved at beat %.3f)\n  %s" % (how, why, moved, shown))
    sys.exit(1)
snares = [beat for beat, n in notes if n == SNARE]
if not snares:
    fail("section B never played")
first = snares[0]
if any(n != KICK for beat, n in notes if beat < first):
    fail("section A played something but kicks")
# a moved control reaches the plug-in with one of the next cycles
if not moved <= first <= moved_by + 0.5 + (0.0 if how == "automation" else 0.25):
    fail("section B did not start at the first eighth after the move")
if any(n == KICK for beat, n in notes if beat >= first):
    fail("section A came back: B does not loop")
wanted = [first + 0.5 * i for i in range(int((12.5 - first) / 0.5) + 1)]
if [s for s in snares if s <= 12.5] != wanted:
    fail("B's eighths are not all there, once each, up to beat 12.5")
print("%s: moved at beat %.3f, B from beat %g, looping through beat 12.5" % (how, moved, first))
PY
}

switch automation 2.75
switch control 2.25
echo "Ardour: the Section parameter switches at once, as automation and as a moved control"
