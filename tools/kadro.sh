#!/usr/bin/env bash
# The two commands of README.md.
#   bash tools/kadro.sh main   install what is needed, build Release, install Kadro.vst3, play it
#   bash tools/kadro.sh test   build Debug and run every test (unit, integration, real host)
#
# Kadro is built and installed for the user who runs the command; under sudo for the user who
# ran sudo: only the packages are installed as root, the rest runs as that user, so the build
# folder, the compiler cache and ~/.vst3/Kadro.vst3 are theirs.
#
# KADRO_JOBS sets how many compile jobs (and tests) run at once; by default one per processor.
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

# The clock of "Done in ...", kept across the switch to the user under sudo.
export KADRO_STARTED=${KADRO_STARTED:-$(date +%s)}

jobs=${KADRO_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "KADRO_JOBS must be a whole number of at least 1, not \"$jobs\"" >&2
    exit 2
fi

if [[ -z "${KADRO_PACKAGES_READY:-}" ]]; then
    KADRO_SETUP_LOG="$root/build/setup.log" bash tools/setup.sh
fi

# Under sudo: everything after the packages runs as the user who ran sudo.
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
    user_home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    # The set-up's log (and the build folder of an earlier run as root) become the user's.
    [[ -d "$root/build" ]] && chown -R "$SUDO_USER:" "$root/build"
    if ! runuser -u "$SUDO_USER" -- test -w "$root"; then
        echo "$root is not writable by $SUDO_USER: clone Kadro as $SUDO_USER (without sudo) and run this there" >&2
        exit 1
    fi
    echo "Build: as $SUDO_USER, for $SUDO_USER"
    exec runuser -u "$SUDO_USER" -- env HOME="$user_home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" \
        KADRO_PACKAGES_READY=1 KADRO_JOBS="$jobs" bash "$root/tools/kadro.sh" "$mode"
fi

launcher=()
if command -v ccache >/dev/null; then
    # One cache for both commands (in the user's ~/.cache/ccache): a second run compiles
    # only what changed. Release and Debug objects differ, so each compiles once.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Shows the end of a log after a failed step and stops.
fail_with_log() {
    echo "$1 failed. The end of $2:" >&2
    tail -n 40 "$2" >&2
    exit 1
}

# The time since the command started, as "12 min 5 s".
elapsed() {
    local seconds=$(( $(date +%s) - KADRO_STARTED ))
    echo "$((seconds / 60)) min $((seconds % 60)) s"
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
    echo "Build: configuring ($type, $dir, $jobs jobs at once)"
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
        # The plug-in, the Standalone application, and what this command uses to play it:
        # the headless test host and the state tool.
        configure_and_build build/release Release "$root/build/release.log" \
            Kadro_VST3 Kadro_Standalone KadroTestHost KadroMakeState
        bundle="build/release/Kadro_artefacts/Release/VST3/Kadro.vst3"
        standalone="$root/build/release/Kadro_artefacts/Release/Standalone/Kadro"
        mkdir -p "$HOME/.vst3"
        rm -rf "$HOME/.vst3/Kadro.vst3"
        cp -r "$bundle" "$HOME/.vst3/"
        echo "Install: $HOME/.vst3/Kadro.vst3 for $(id -un) (VST3 hosts look there)"
        echo "Install: the Standalone application is $standalone"

        # Two bars of a built-in pattern through the installed plug-in in the headless test
        # host; the pattern reaches the plug-in as a song's stored state would.
        out="$root/build/release/kadro-demo.mid"
        state="$root/build/release/kadro-demo.state"
        build/release/KadroMakeState --library "Deep House" "$state" > /dev/null
        echo "Play: the built-in pattern Deep House, handed to the plug-in as its stored state"
        bash tools/play-demo.sh "build/release/KadroTestHost_artefacts/Release/KadroTestHost" \
             "$HOME/.vst3/Kadro.vst3" "$out" "$state"
        echo "Done in $(elapsed)"

        if [[ -n "${DISPLAY:-}" && -z "${CI:-}" ]]; then
            echo "Play: opening the Standalone application; this command ends when you close its window"
            exec "$standalone"
        fi
        echo "Play: no display, so the Standalone application was not opened (start it with $standalone)"
        ;;
    test)
        # A warning in our own sources stops this build (JUCE's stay warnings): CI runs it.
        configure_and_build build/debug Debug "$root/build/debug.log" -- -DKADRO_WARNINGS_AS_ERRORS=ON
        cd build/debug
        echo "Test: running every test"
        # Editor tests need a display; everything else ignores it. CTest lists skipped tests
        # without their reason: the tests print it, and it is shown after CTest's summary.
        set +e
        xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure -j "$jobs" 2>&1 | tee "$root/build/ctest.log"
        status=${PIPESTATUS[0]}
        set -e
        python3 "$root/tools/testreport/skipped_reasons.py" . "$root/build/ctest.log"
        echo "Done in $(elapsed)"
        exit "$status"
        ;;
esac
