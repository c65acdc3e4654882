#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kadro need. Idempotent: when
# everything is present it only checks and returns.
set -euo pipefail

packages=(
    # toolchain
    build-essential clang cmake ninja-build pkg-config ccache
    # JUCE 7 with the VST3 SDK, and what its modules link
    juce-modules-source libcurl4-openssl-dev ca-certificates
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libasound2-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    # tests, benchmarks and fuzzers
    libgtest-dev libbenchmark-dev libclang-rt-14-dev python3 python3-mido midicsv
    # the service tests make a test certificate authority for their local https server
    openssl
    # editor tests and embedded fonts; the clipboard and drag tests talk to other X programs
    xvfb xauth fonts-dejavu-core xclip xdotool
    # the real host the integration tests load the plug-in in
    ardour
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "setup: run as root, or install sudo" >&2; exit 1; }
    sudo="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
