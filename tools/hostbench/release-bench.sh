#!/usr/bin/env bash
# Create and release times of Kadro beside the trivial instrument's, through JUCE's VST3
# wrapper in the test host, for each way a host lets an instance go: alone, beside a second
# instance, after its editor was open (needs an X display), with its assistant bridge busy.
#   release-bench.sh <KadroTestHost> <Kadro.vst3> <KadroTrivialInstrument.vst3> [rounds]
# Prints one line per case and plug-in: the scan (one instance made and deleted), then median
# and worst create and release time, in ms.
set -euo pipefail

host=$1 kadro=$2 trivial=$3 rounds=${4:-10}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
root="$home/.config/OSTREL/MCP/bridge/v1/instances"

cases=("alone|" "second instance alive|--companion" "bridge busy|--busy 48 --bridge-root $root")
[[ -n "${DISPLAY:-}" ]] && cases+=("editor was open|--editor")

printf '%-24s %-24s %8s %16s %16s\n' "case" "plug-in" "scan" "create med/max" "release med/max"
for entry in "${cases[@]}"; do
    name=${entry%%|*} options=${entry#*|}
    # shellcheck disable=SC2086
    "$host" release "$kadro" "$trivial" --rounds "$rounds" $options 2>/dev/null | python3 -c '
import json, sys
name = sys.argv[1]
for s in json.load(sys.stdin)["subjects"]:
    c, r = s["createMs"], s["releaseMs"]
    print("%-24s %-24s %8.1f %7.1f/%-8.1f %7.1f/%-8.1f" % (name, s["name"], s["scanMs"], c["median"], c["max"], r["median"], r["max"]))
' "$name"
done
