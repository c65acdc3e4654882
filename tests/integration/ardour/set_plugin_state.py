"""Puts a plug-in state block into the saved session, as the host would have stored it.

Ardour keeps a VST3 plug-in's state in the session file as the base64 of a preset blob
(the <chunk> of the plug-in's <vst3> node).

usage: set_plugin_state.py <session.ardour> <class id hex> <plug-in state file>
"""

import base64
import re
import sys

from make_vstpreset import make_preset


def main() -> int:
    session_path, class_id, state_path = sys.argv[1:4]
    with open(state_path, "rb") as f:
        preset = make_preset(class_id, f.read())
    with open(session_path, encoding="utf-8") as f:
        session = f.read()
    chunk = "<chunk>" + base64.b64encode(preset).decode("ascii") + "</chunk>"
    session, count = re.subn(r"<chunk>[^<]*</chunk>", lambda _: chunk, session, count=1)
    if count != 1:
        print("the session holds no plug-in state to replace", file=sys.stderr)
        return 1
    with open(session_path, "w", encoding="utf-8") as f:
        f.write(session)
    return 0


if __name__ == "__main__":
    sys.exit(main())
