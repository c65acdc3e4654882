#!/usr/bin/env bash
# Loads Kadro.vst3 in Ardour: first its VST3 scanner, then a headless session that puts the
# plug-in on a MIDI track, rolls the transport and records what the plug-in emits.
#   run_ardour_session.sh <Kadro.vst3> [expected-notes-file]
set -euo pipefail

bundle=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ardour and the plug-in see only a throw-away home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
export LD_LIBRARY_PATH=/usr/lib/ardour7
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/Kadro.vst3"

# Ardour trusts its scan cache only when it is newer than the module, to the second.
find "$HOME/.vst3" -exec touch -d '2020-01-01 00:00:00' {} +

/usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Kadro.vst3" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
cache=$(find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v3i' | head -n 1)
[[ -n "$cache" ]] || { echo "scanner wrote no cache"; cat "$work/scan.log"; exit 1; }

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

PLUGIN_NAME=Kadro SESSION_DIR="$work/session" SECONDS_ROLL="${SECONDS_ROLL:-4}" \
    timeout 240 ardour7-lua "$here/record_plugin_midi.lua" > "$work/session.log" 2>&1 || { cat "$work/session.log"; exit 1; }

grep -E "^(connect|region|  note|NOTES RECORDED)" "$work/session.log" || true
recorded=$(sed -n 's/^NOTES RECORDED:[[:space:]]*//p' "$work/session.log")
[[ -n "$recorded" ]] || { echo "the session did not finish"; cat "$work/session.log"; exit 1; }

expected=0
if [[ $# -ge 2 ]]; then
    expected=$(cat "$2")
fi
[[ "$recorded" == "$expected" ]] || { echo "recorded $recorded notes, expected $expected"; exit 1; }
echo "Ardour: Kadro ran on a MIDI track and emitted $recorded notes, as expected"
