"""Edits a saved Ardour session file in place: what the tests set as a user would have."""

import re
import sys


def replace_once(session_path: str, pattern: str, replacement, missing: str) -> bool:
    """Replaces the first match of the regular expression pattern with replacement (a
    function of the match). Says missing on stderr and changes nothing when none matches."""
    with open(session_path, encoding="utf-8") as f:
        session = f.read()
    session, count = re.subn(pattern, replacement, session, count=1)
    if count != 1:
        print(missing, file=sys.stderr)
        return False
    with open(session_path, "w", encoding="utf-8") as f:
        f.write(session)
    return True
