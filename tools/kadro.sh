#!/usr/bin/env bash
# The two commands of README.md.
#   bash tools/kadro.sh main   install what is needed, build Release, install Kadro.vst3, play it
#   bash tools/kadro.sh test   build Debug and run every test (unit, integration, real host)
#
# One line per step. What the package manager, CMake and the compiler say goes to log
# files under build/; when a step fails, the end of its log is shown. The test run shows
# CTest's own output.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=${1:-}
case "$mode" in
    main|test) ;;
    *) echo "usage: bash tools/kadro.sh main|test" >&2; exit 2 ;;
esac

KADRO_SETUP_LOG="$root/build/setup.log" bash tools/setup.sh

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Shows the end of a log after a failed step and stops.
fail_with_log() {
    echo "$1 failed. The end of $2:" >&2
    tail -n 40 "$2" >&2
    exit 1
}

# Ninja's progress lines start with "[n/N]"; the rest is the compiler speaking. On a
# terminal the count is rewritten in place, elsewhere (CI logs) a line every 50 steps.
show_progress() {
    local line last=""
    while IFS= read -r line; do
        if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]] && (( BASH_REMATCH[1] > 0 )); then
            last="${BASH_REMATCH[1]}/${BASH_REMATCH[2]}"
            if [[ -t 1 ]]; then
                printf '\rBuild: compiling %s ' "$last"
            elif (( BASH_REMATCH[1] == BASH_REMATCH[2] || BASH_REMATCH[1] % 50 == 0 )); then
                echo "Build: compiling $last"
            fi
        fi
    done
    if [[ -t 1 && -n "$last" ]]; then
        printf '\n'
    fi
}

# configure_and_build <folder> <build type> <log> [targets...] [-- cmake options...]:
# CMake's and the compiler's output go to the log; the build shows its progress as "n/N".
configure_and_build() {
    local dir=$1 type=$2 log=$3
    shift 3
    local names=() targets=() options=()
    while [[ $# -gt 0 && "$1" != "--" ]]; do
        names+=("$1")
        shift
    done
    if [[ $# -gt 0 ]]; then
        shift
    fi
    options=("$@")
    if [[ ${#names[@]} -gt 0 ]]; then
        targets=(--target "${names[@]}")
    fi

    mkdir -p "$(dirname "$log")"
    : > "$log"
    echo "Build: configuring ($type, $dir)"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" "${options[@]}" >> "$log" 2>&1 \
        || fail_with_log "Configuring" "$log"

    set +e
    cmake --build "$dir" -j "$jobs" "${targets[@]}" 2>&1 | tee -a "$log" | show_progress
    local status=${PIPESTATUS[0]}
    set -e
    [[ $status -eq 0 ]] || fail_with_log "The build" "$log"

    local warnings
    warnings=$(grep -c "warning: " "$log" || true)
    if [[ $warnings -gt 0 ]]; then
        echo "Build: done, with $warnings compiler warnings (see $log)"
    else
        echo "Build: done"
    fi
}

case "$mode" in
    main)
        # Only what this command uses: the plug-in, the headless test host and the state tool.
        configure_and_build build/release Release "$root/build/release.log" \
            Kadro_VST3 Kadro_Standalone KadroTestHost KadroMakeState
        bundle="build/release/Kadro_artefacts/Release/VST3/Kadro.vst3"
        mkdir -p "$HOME/.vst3"
        rm -rf "$HOME/.vst3/Kadro.vst3"
        cp -r "$bundle" "$HOME/.vst3/"
        echo "Install: $HOME/.vst3/Kadro.vst3 (VST3 hosts look there)"
        echo "Install: the Standalone application is $root/build/release/Kadro_artefacts/Release/Standalone/Kadro"

        # Two bars of a built-in pattern through the installed plug-in in the headless test
        # host; the pattern reaches the plug-in as a song's stored state would.
        out="$root/build/release/kadro-demo.mid"
        state="$root/build/release/kadro-demo.state"
        build/release/KadroMakeState --library "Deep House" "$state" > /dev/null
        echo "Play: the built-in pattern Deep House, handed to the plug-in as its stored state"
        bash tools/play-demo.sh "build/release/KadroTestHost_artefacts/Release/KadroTestHost" \
             "$HOME/.vst3/Kadro.vst3" "$out" "$state"

        if [[ -n "${DISPLAY:-}" && -z "${CI:-}" ]]; then
            echo "Play: opening the Standalone application"
            exec "$root/build/release/Kadro_artefacts/Release/Standalone/Kadro"
        fi
        ;;
    test)
        configure_and_build build/debug Debug "$root/build/debug.log"
        cd build/debug
        echo "Test: running every test"
        # Editor tests need a display; everything else ignores it.
        xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure -j "$jobs"
        ;;
esac
