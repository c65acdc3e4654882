#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kadro need. Idempotent: when
# everything is present it only checks and returns.
#
# It says first what it will install and roughly how much it downloads, then one line per
# step. The package manager's own output goes to a log file (KADRO_SETUP_LOG, by default
# build/setup.log); when a step fails, the end of that log is shown.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
log=${KADRO_SETUP_LOG:-$root/build/setup.log}

packages=(
    # toolchain; patch applies cmake/patches to a copy of JUCE's VST3 wrapper
    build-essential clang cmake ninja-build pkg-config ccache patch
    # JUCE 7 with the VST3 SDK, and what its modules link
    juce-modules-source libcurl4-openssl-dev ca-certificates
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libasound2-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    # characters the embedded fonts lack are drawn with an installed font that fontconfig finds
    libfontconfig-dev
    # tests, benchmarks and fuzzers
    libgtest-dev libbenchmark-dev libclang-rt-14-dev python3 python3-mido midicsv
    # the service tests make a test certificate authority for their local https server
    openssl
    # editor tests and embedded fonts; the clipboard and drag tests talk to other X programs
    xvfb xauth fonts-dejavu-core xclip xdotool
    # installed fonts with Japanese and emoji, for the tests of names in them (about 3 MB)
    fonts-droid-fallback fonts-symbola
    # "Follow system" is tested against a real desktop setting daemon
    xsettingsd
    # the real host the integration tests load the plug-in in, and the General MIDI sound
    # font its ACE Fluid Synth plays Kadro's drums with (README's first sound)
    ardour timgm6mb-soundfont
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "Packages: all ${#packages[@]} that Kadro needs are installed"
    exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "setup: run as root, or install sudo" >&2; exit 1; }
    sudo="sudo"
fi

mkdir -p "$(dirname "$log")"
: > "$log"

# Runs a command with its output in the log; on failure shows the log's end and stops.
logged() {
    local what=$1
    shift
    if ! "$@" >> "$log" 2>&1; then
        echo "Packages: $what failed. The end of $log:" >&2
        tail -n 25 "$log" >&2
        exit 1
    fi
}

export DEBIAN_FRONTEND=noninteractive

echo "Packages: ${#missing[@]} of the ${#packages[@]} that Kadro needs are missing:"
fold -s -w 92 <<< "${missing[*]}" | sed 's/^/  /'
echo "  (the package manager's output goes to $log)"

echo "Packages: reading the package lists"
logged "Reading the package lists" $sudo apt-get update

# What apt would fetch, without fetching it: one line per archive, its size third.
uris=$(apt-get install --print-uris -qq -y --no-install-recommends "${missing[@]}" 2>> "$log" || true)
count=$(grep -c "^'" <<< "$uris" || true)
megabytes=$(awk "/^'/ { total += \$3 } END { printf \"%d\", (total + 500000) / 1000000 }" <<< "$uris")

echo "Packages: downloading ${count} packages, the missing ones with their dependencies (about ${megabytes} MB)"
logged "Downloading the packages" $sudo apt-get install -y --download-only --no-install-recommends "${missing[@]}"
echo "Packages: installing and configuring them (a few minutes)"
logged "Installing the packages" $sudo apt-get install -y --no-install-recommends "${missing[@]}"
echo "Packages: installed"
