#!/usr/bin/env bash
# The README's first sound in Ardour, headless: a MIDI track with Kadro and ACE Fluid Synth
# after it, the synth playing the General MIDI sound font TimGM6mb.sf2. Kadro gets a song as
# its stored state and one of its rows is muted through its host parameter; the transport
# rolls and the MIDI that leaves the track (what the synth was given) is recorded.
#
# The sound is then made from that MIDI by fluidsynth, the engine inside ACE Fluid Synth,
# with the same sound font, and its onsets and silences are checked. ACE Fluid Synth does
# load the font here (the recording waits until it sounds), but Ardour's headless export of
# the track (Session:simple_export) came out as one loud, sustained sound in which no hit
# stands out, while the same MIDI through fluidsynth gives the expected drums.
#   run_ardour_gm_synth.sh <Kadro.vst3> <Kadro state file> <mute parameter name> <check_drum_audio.py arguments...>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sound_font=/usr/share/sounds/sf2/TimGM6mb.sf2
[[ -f "$sound_font" ]] || { echo "$sound_font is missing (Debian package timgm6mb-soundfont)"; exit 1; }
command -v fluidsynth > /dev/null || { echo "fluidsynth is missing (Debian package fluidsynth)"; exit 1; }

source "$here/ardour_home.sh"
ardour_home "$1"
state=$2
export MUTE_PARAMETER=$3
shift 3

export PLUGIN_NAME=Kadro SESSION_DIR="$work/session"
timeout 120 ardour7-lua "$here/create_gm_session.lua" > "$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }
grep -q "SESSION SAVED" "$work/create.log" || { cat "$work/create.log"; exit 1; }
grep "^plugin" "$work/create.log"

# What Ardour would have stored after the user chose the pattern in Kadro's editor and the
# sound font in the synth's window.
python3 "$here/set_plugin_state.py" "$SESSION_DIR/check.ardour" ABCDEF019182FAEB4F74726C4B616472 "$state"
python3 "$here/set_sound_font.py" "$SESSION_DIR" "$sound_font"

SOURCE_TRACK=Drums WAIT_FOR_SYNTH=1 SECONDS_ROLL="${SECONDS_ROLL:-3.9}" \
    timeout 240 ardour7-lua "$here/record_plugin_midi.lua" > "$work/session.log" 2>&1 || { cat "$work/session.log"; exit 1; }
grep -E "^(synth|set|connect|region|  note|NOTES RECORDED)" "$work/session.log" || true
grep -q "^NOTES RECORDED" "$work/session.log" || { echo "the session did not finish"; cat "$work/session.log"; exit 1; }

python3 "$here/notes_to_midi.py" "$work/session.log" "$work/drums.mid"
fluidsynth -ni -q -r 48000 -F "$work/drums.wav" "$sound_font" "$work/drums.mid" > "$work/fluidsynth.log" 2>&1 \
    || { cat "$work/fluidsynth.log"; exit 1; }
python3 "$here/check_drum_audio.py" "$work/drums.wav" "$@"
