#!/usr/bin/env bash
# The README's first sound in Ardour, headless: a MIDI track "Kadro" with Kadro, and a MIDI
# track "Drums" with ACE Fluid Synth playing the General MIDI font TimGM6mb.sf2, fed from the
# Kadro track and with its channel 10 set to the font's drum kit. Kadro gets a song as its
# stored state and one of its rows is muted through its host parameter; the session is saved,
# loaded again and exported by Ardour, and the sound of the export is checked.
#   run_ardour_gm_synth.sh <Kadro.vst3> <Kadro state file> <mute parameter name> <check_drum_audio.py arguments...>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sound_font=/usr/share/sounds/sf2/TimGM6mb.sf2
[[ -f "$sound_font" ]] || { echo "$sound_font is missing (Debian package timgm6mb-soundfont)"; exit 1; }

source "$here/ardour_home.sh"
ardour_home "$1"
state=$2
export MUTE_PARAMETER=$3
shift 3

# Ardour 7.3's AVX-512 mixing routine can write past the end of a short buffer, and its export
# mixes such buffers where a port's delay line wraps: on an AVX-512 processor an export now and
# then corrupts the heap and Ardour aborts. Its SSE routines are used instead (flush-to-zero,
# denormals-are-zero, SSE, SSE2).
export ARDOUR_FPU_FLAGS=15

export PLUGIN_NAME=Kadro SESSION_DIR="$work/session" EXPORT_DIR="$work/export"
timeout 120 ardour7-lua "$here/create_gm_session.lua" > "$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
grep -q "SESSION SAVED" "$work/create.log" || { cat "$work/create.log"; exit 1; }
grep "^track" "$work/create.log"

# What Ardour would have stored after the user chose the pattern in Kadro's editor and the
# sound font in the synth's window.
python3 "$here/set_plugin_state.py" "$SESSION_DIR/check.ardour" ABCDEF019182FAEB4F74726C4B616472 "$state"
python3 "$here/set_sound_font.py" "$SESSION_DIR" "$sound_font"

mkdir -p "$EXPORT_DIR"
SECONDS_ROLL="${SECONDS_ROLL:-3.9}" timeout 240 ardour7-lua "$here/export_gm_session.lua" > "$work/export.log" 2>&1 \
    || { cat "$work/export.log"; exit 1; }
grep -q "^EXPORTED" "$work/export.log" || { echo "the export did not finish"; cat "$work/export.log"; exit 1; }
python3 "$here/check_drum_audio.py" "$EXPORT_DIR/drums.wav" "$@"
