#!/usr/bin/env bash
# Create and release times of Kadro beside the trivial instrument's, through JUCE's VST3
# wrapper in the test host, for each way a host lets an instance go: alone, beside a second
# instance, with its assistant bridge busy, and, when DISPLAY is set (e.g. under xvfb-run),
# after its editor was open (the trivial instrument has none: it is released as it is).
#   release-bench.sh [rounds]
# Builds what it needs (Kadro_VST3, KadroTrivialInstrument_VST3, KadroTestHost) in the
# Release build folder that `bash tools/kadro.sh main` made (KADRO_BUILD_DIR to use another;
# KADRO_JOBS compile jobs). Prints one line per case and plug-in: the scan (one instance made
# and deleted), then median and worst create and release time, in ms.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KADRO_BUILD_DIR:-$root/build/release}
rounds=${1:-10}
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: release-bench.sh [rounds]" >&2
    exit 2
fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    echo "release-bench: no build in $build: run bash tools/kadro.sh main first" >&2
    exit 1
fi

if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
fi
echo "Build: Kadro_VST3 KadroTrivialInstrument_VST3 KadroTestHost in $build"
cmake --build "$build" -j "${KADRO_JOBS:-$(nproc)}" --target Kadro_VST3 KadroTrivialInstrument_VST3 KadroTestHost > "$build/release-bench-build.log" 2>&1 || {
    echo "release-bench: the build failed. The end of $build/release-bench-build.log:" >&2
    tail -n 40 "$build/release-bench-build.log" >&2
    exit 1
}

type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
host="$build/KadroTestHost_artefacts/${type:-Release}/KadroTestHost"
kadro="$build/Kadro_artefacts/${type:-Release}/VST3/Kadro.vst3"
trivial="$build/KadroTrivialInstrument_artefacts/${type:-Release}/VST3/KadroTrivialInstrument.vst3"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
bridges="$home/.config/OSTREL/MCP/bridge/v1/instances"

cases=("alone|" "second instance alive|--companion" "bridge busy|--busy 48 --bridge-root $bridges")
[[ -n "${DISPLAY:-}" ]] && cases+=("editor was open|--editor")

printf '%-24s %-36s %8s %16s %16s\n' "case" "plug-in" "scan" "create med/max" "release med/max"
for entry in "${cases[@]}"; do
    name=${entry%%|*} options=${entry#*|}
    # shellcheck disable=SC2086
    if ! "$host" release "$kadro" "$trivial" --rounds "$rounds" $options > "$home/result.json" 2> "$home/host.log"; then
        echo "release-bench: KadroTestHost failed in the case \"$name\". The end of what it said:" >&2
        tail -n 20 "$home/host.log" >&2
        exit 1
    fi
    python3 -c '
import json, sys
name, editor = sys.argv[1], "--editor" in sys.argv[2]
with open(sys.argv[3], encoding="utf-8") as f:
    subjects = json.load(f)["subjects"]
for s in subjects:
    c, r = s["createMs"], s["releaseMs"]
    plugin = s["name"] + (" (no editor)" if editor and s["editorsOpened"] == 0 else "")
    print("%-24s %-36s %8.1f %7.1f/%-8.1f %7.1f/%-8.1f" % (name, plugin, s["scanMs"], c["median"], c["max"], r["median"], r["max"]))
' "$name" "$options" "$home/result.json"
done
