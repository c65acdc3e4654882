"""Gives ACE Fluid Synth its sound font in a saved session, as choosing the file in the synth's
window leaves it: Ardour keeps an LV2 plug-in's state in the session folder as
plugins/<processor id>/<state dir>/state.ttl, and the synth keeps the file as its
urn:ardour:a-fluidsynth:sf2file property.

usage: set_sound_font.py <session folder> <file.sf2>
"""

import re
import sys
from pathlib import Path

STATE = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
\ta pset:Preset ;
\tlv2:appliesTo <urn:ardour:a-fluidsynth> ;
\tstate:state [
\t\t<urn:ardour:a-fluidsynth:sf2file> <{uri}>
\t] .
"""


def main() -> int:
    session, sound_font = Path(sys.argv[1]), Path(sys.argv[2]).resolve()
    text = (session / "check.ardour").read_text(encoding="utf-8")
    # The synth's <Processor id=...> and, inside it, the <lv2 ... state-dir=...> of its state.
    match = re.search(r'<Processor id="(\d+)"[^>]*unique-id="urn:ardour:a-fluidsynth".*?<lv2 [^>]*state-dir="([^"]+)"',
                      text, re.S)
    if not match:
        print("the session holds no ACE Fluid Synth state", file=sys.stderr)
        return 1
    state = session / "plugins" / match.group(1) / match.group(2) / "state.ttl"
    if not state.exists():
        print(f"{state} is missing", file=sys.stderr)
        return 1
    state.write_text(STATE.format(uri=sound_font.as_uri()), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
