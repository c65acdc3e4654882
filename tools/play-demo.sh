#!/usr/bin/env bash
# Plays two bars at 120 BPM through a built Kadro.vst3 in the test host, prints the notes
# and writes them as a MIDI file. With a state file the plug-in first gets that state, as a
# host hands over the one stored in a song (KadroMakeState writes one for a built-in pattern).
#   play-demo.sh <KadroTestHost> <Kadro.vst3> <out.mid> [<plug-in state file>]
set -euo pipefail
host=$1 bundle=$2 out=$3
state=()
if [[ $# -ge 4 ]]; then
    state=(--plugin-state "$4")
fi
json=$("$host" run "$bundle" "${state[@]}" --beats 8 --bpm 120 --rate 48000 --block 512 --midi-out "$out" 2>/dev/null)
python3 - "$json" "$out" <<'PY'
import json, sys
report = json.loads(sys.argv[1])
notes = [e for e in report["events"] if (e["bytes"][0] & 0xF0) == 0x90 and e["bytes"][2] > 0]
print(f"Played 2 bars at 120 BPM: {len(notes)} notes, audio silent: {report['audioSilent']}")
for e in notes:
    status, note, velocity = e["bytes"]
    print(f"  sample {e['sample']:>7}  channel {(status & 0x0F) + 1:>2}  note {note:>3}  velocity {velocity:>3}")
if not notes:
    print("  (the default project is silent: no pattern is loaded)")
print(f"MIDI file: {sys.argv[2]}")
PY
