"""Puts a plug-in state block into the saved session, as the host would have stored it.

Ardour keeps a VST3 plug-in's state in the session file as the base64 of a preset blob
(the <chunk> of the plug-in's <vst3> node).

usage: set_plugin_state.py <session.ardour> <class id hex> <plug-in state file>
"""

import base64
import sys

from make_vstpreset import make_preset
from session_file import replace_once


def main() -> int:
    session_path, class_id, state_path = sys.argv[1:4]
    with open(state_path, "rb") as f:
        preset = make_preset(class_id, f.read())
    chunk = "<chunk>" + base64.b64encode(preset).decode("ascii") + "</chunk>"
    replaced = replace_once(session_path, r"<chunk>[^<]*</chunk>", lambda _: chunk,
                            "the session holds no plug-in state to replace")
    return 0 if replaced else 1


if __name__ == "__main__":
    sys.exit(main())
