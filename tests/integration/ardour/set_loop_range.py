"""Sets the saved session's loop range, as the user would have dragged it in the editor.

Ardour's Lua has no way to make the loop range, so it goes into the session file: a
location flagged IsAutoLoop, in musical time (Ardour's 1920 ticks a beat).

usage: set_loop_range.py <session.ardour> <start beat> <end beat>
"""

import re
import sys

TICKS_PER_BEAT = 1920


def main() -> int:
    session_path = sys.argv[1]
    start, end = (int(float(beat) * TICKS_PER_BEAT) for beat in sys.argv[2:4])
    with open(session_path, encoding="utf-8") as f:
        session = f.read()
    # the location takes the session's next object id
    counter = re.search(r' id-counter="(\d+)"', session)
    if counter is None:
        print("the session has no id counter", file=sys.stderr)
        return 1
    next_id = int(counter.group(1))
    session = session.replace(counter.group(0), ' id-counter="%d"' % (next_id + 1), 1)
    loop = ('<Location id="%d" name="Loop" start="b%d" end="b%d" flags="IsAutoLoop,IsHidden" locked="0" '
            'timestamp="0" cue="0"/>' % (next_id, start, end))
    session, count = re.subn(r"<Locations/>", "<Locations>" + loop + "</Locations>", session, count=1)
    if count != 1:
        print("the session already holds locations", file=sys.stderr)
        return 1
    with open(session_path, "w", encoding="utf-8") as f:
        f.write(session)
    return 0


if __name__ == "__main__":
    sys.exit(main())
