#!/usr/bin/env bash
# The two commands of README.md.
#   bash tools/kadro.sh main   install what is needed, build Release, install Kadro.vst3, play it
#   bash tools/kadro.sh test   build Debug and run every test (unit, integration, real host)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure_and_build() {
    local dir=$1 type=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" "$@"
    cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
    main)
        configure_and_build build/release Release
        bundle="build/release/Kadro_artefacts/Release/VST3/Kadro.vst3"
        mkdir -p "$HOME/.vst3"
        rm -rf "$HOME/.vst3/Kadro.vst3"
        cp -r "$bundle" "$HOME/.vst3/"
        echo "Installed $HOME/.vst3/Kadro.vst3"
        echo "Standalone: $root/build/release/Kadro_artefacts/Release/Standalone/Kadro"

        if [[ -n "${DISPLAY:-}" && -z "${CI:-}" ]]; then
            exec "$root/build/release/Kadro_artefacts/Release/Standalone/Kadro"
        fi

        # Headless: play two bars of a built-in pattern through the installed plug-in in the
        # test host; the pattern reaches the plug-in as a song's stored state would.
        out="$root/build/release/kadro-demo.mid"
        state="$root/build/release/kadro-demo.state"
        build/release/KadroMakeState --library "Deep House" "$state" > /dev/null
        echo "Pattern: Deep House (built-in), handed to the plug-in as its stored state"
        bash tools/play-demo.sh "build/release/KadroTestHost_artefacts/Release/KadroTestHost" \
             "$HOME/.vst3/Kadro.vst3" "$out" "$state"
        ;;
    test)
        configure_and_build build/debug Debug
        cd build/debug
        # Editor tests need a display; everything else ignores it.
        xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure -j "$jobs"
        ;;
    *)
        echo "usage: bash tools/kadro.sh main|test" >&2
        exit 2
        ;;
esac
