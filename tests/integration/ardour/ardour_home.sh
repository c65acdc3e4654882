# Sourced by the Ardour test scripts: a throw-away home for Ardour and the plug-in, with
# Kadro.vst3 (and any test plug-ins given after it) installed in it and scanned by Ardour's
# VST3 scanner.
#   ardour_home <Kadro.vst3> [<other.vst3>...]
#       sets work (removed on exit unless KADRO_ARDOUR_KEEP is set), HOME and the XDG
#       folders, and scan_cache (the scanner's record of Kadro.vst3)
ardour_home() {
    local bundle
    bundle=$(cd "$1" && pwd)
    work=$(mktemp -d)
    if [[ -n "${KADRO_ARDOUR_KEEP:-}" ]]; then
        echo "keeping the session, logs and sound in $work"
    else
        trap 'rm -rf "$work"' EXIT
    fi

    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share"
    export LD_LIBRARY_PATH=/usr/lib/ardour7
    mkdir -p "$HOME/.vst3"
    cp -r "$bundle" "$HOME/.vst3/Kadro.vst3"
    local other others=()
    for other in "${@:2}"; do
        others+=("$HOME/.vst3/$(basename "$(cd "$other" && pwd)")")
        cp -r "$other" "${others[-1]}"
    done

    # Ardour trusts its scan cache only when it is newer than the module, to the second.
    find "$HOME/.vst3" -exec touch -d '2020-01-01 00:00:00' {} +

    /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Kadro.vst3" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }
    scan_cache=$(find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v3i' | head -n 1)
    [[ -n "$scan_cache" ]] || { echo "scanner wrote no cache"; cat "$work/scan.log"; exit 1; }
    for other in "${others[@]}"; do
        /usr/lib/ardour7/ardour-vst3-scanner -f "$other" >> "$work/scan.log" 2>&1 \
            || { cat "$work/scan.log"; exit 1; }
    done
}

ardour_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The session with Kadro on "Src" holding a stored state (after ardour_home; sets SESSION_DIR).
# Ardour 7.3's AVX-512 mixing routines are kept out, as in run_ardour_gm_synth.sh.
#   kadro_session <Kadro state file>
kadro_session() {
    export ARDOUR_FPU_FLAGS=15 PLUGIN_NAME=Kadro SESSION_DIR="$work/session"
    timeout 120 ardour7-lua "$ardour_scripts/create_session.lua" > "$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
    grep -q "SESSION SAVED" "$work/create.log" || { cat "$work/create.log"; exit 1; }
    python3 "$ardour_scripts/set_plugin_state.py" "$SESSION_DIR/check.ardour" ABCDEF019182FAEB4F74726C4B616472 "$1"
}

# The latency probe (reporting the given latency) and the MIDI logger saved after Kadro; at a
# latency of 0 the logger alone.
#   add_probe_and_logger <latency in samples>
add_probe_and_logger() {
    export KADRO_PROBE_LATENCY=$1
    timeout 120 ardour7-lua "$ardour_scripts/add_latency_probe.lua" > "$work/add.log" 2>&1 || { cat "$work/add.log"; exit 1; }
    grep -q "SESSION SAVED" "$work/add.log" || { cat "$work/add.log"; exit 1; }
}
