#!/usr/bin/env bash
# Closes an Ardour session with four Kadro tracks and one with four plain MIDI tracks (headless,
# Ardour's Lua tool), each after loading it again. Kadro's release trace must show every
# instance released with no wait run out; the two close times are printed beside each other
# and the Kadro one must stay within a generous bound of the plain one (a release that waits
# for a parked thread costs seconds per instance, far beyond it).
#   run_ardour_close.sh <Kadro.vst3>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_home.sh"
ardour_home "$1"

close_time() {   # <Kadro tracks> <plain tracks> <name>
    SESSION_DIR="$work/$3" KADRO_TRACKS=$1 PLAIN_TRACKS=$2 timeout 240 ardour7-lua "$here/close_session.lua" \
        > "$work/$3.log" 2>&1 || { cat "$work/$3.log"; exit 1; }
    grep "^CLOSED" "$work/$3.log" | awk '{ print $3 }'
}

plain=$(close_time 0 4 plain)
export KADRO_RELEASE_TRACE="$work/release-trace.jsonl"
kadro=$(close_time 4 0 kadro)
[[ -n "$plain" && -n "$kadro" ]] || { echo "a session did not close"; cat "$work"/*.log; exit 1; }
echo "Ardour: closing a session takes ${plain} s with four plain MIDI tracks, ${kadro} s with four Kadro tracks"

# Four instances made, four loaded again: eight releases, none of which gave up on a wait.
python3 - "$KADRO_RELEASE_TRACE" "$plain" "$kadro" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
assert len(lines) == 8, "expected 8 releases, the trace has %d: %r" % (len(lines), lines)
for line in lines:
    assert line["gaveUpWaits"] == 0, "a wait ran out: %r" % line
    assert line["bridge"] in ("under-message-lock", "on-message-thread", "handed-to-message-thread"), line
plain, kadro = float(sys.argv[2]), float(sys.argv[3])
assert kadro <= 10.0 * plain + 5.0, "closing four Kadro tracks took %.2f s against %.2f s" % (kadro, plain)
print("release trace: %s" % sorted(set(l["bridge"] for l in lines)))
PY
