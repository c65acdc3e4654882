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
