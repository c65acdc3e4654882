"""Sets the saved session's loop range, as the user would have dragged it in the editor.

Ardour's Lua has no way to make the loop range, so it goes into the session file: a
location flagged IsAutoLoop, in musical time (Ardour's 1920 ticks a beat).

usage: set_loop_range.py <session.ardour> <start beat> <end beat>
"""

import re
import sys

from session_file import replace_once

TICKS_PER_BEAT = 1920


def main() -> int:
    session_path = sys.argv[1]
    start, end = (int(float(beat) * TICKS_PER_BEAT) for beat in sys.argv[2:4])
    # the location takes the session's next object id
    with open(session_path, encoding="utf-8") as f:
        counter = re.search(r' id-counter="(\d+)"', f.read())
    if counter is None:
        print("the session has no id counter", file=sys.stderr)
        return 1
    next_id = int(counter.group(1))
    loop = ('<Location id="%d" name="Loop" start="b%d" end="b%d" flags="IsAutoLoop,IsHidden" locked="0" '
            'timestamp="0" cue="0"/>' % (next_id, start, end))
    replaced = (replace_once(session_path, r' id-counter="\d+"', lambda _: ' id-counter="%d"' % (next_id + 1),
                             "the session has no id counter")
                and replace_once(session_path, r"<Locations/>", lambda _: "<Locations>" + loop + "</Locations>",
                                 "the session already holds locations"))
    return 0 if replaced else 1


if __name__ == "__main__":
    sys.exit(main())
