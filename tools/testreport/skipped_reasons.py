"""Prints why each skipped test of a CTest run was skipped.

CTest lists skipped tests under "did not run" with no word of why; the tests themselves say
it in their output (GoogleTest's "Skipped" line with the message after it, a script's
"...: skipped" line), which CTest keeps in Testing/Temporary/LastTest.log.

usage: skipped_reasons.py <build folder> <file with CTest's printed output>
"""

import re
import sys
from pathlib import Path


def skipped_names(ctest_output):
    """The tests CTest listed as "(Skipped)" under "did not run"."""
    return re.findall(r"^\s*\d+ - (\S+) \(Skipped\)\s*$", ctest_output, re.M)


def outputs_by_name(log_text):
    """Each test's output in LastTest.log, by test name."""
    found = {}
    for record in re.split(r"^\d+/\d+ Testing: ", log_text, flags=re.M)[1:]:
        name = record.split("\n", 1)[0].strip()
        body = record.split("\nOutput:\n", 1)[-1].split("\n<end of output>", 1)[0]
        found[name] = body.split("-" * 58 + "\n", 1)[-1]
    return found


def reason_in(output):
    lines = [line.strip() for line in output.splitlines()]
    for index, line in enumerate(lines):
        # GoogleTest: "file:line: Skipped", then the message.
        if line.endswith(": Skipped") and index + 1 < len(lines) and lines[index + 1]:
            return lines[index + 1]
    for line in reversed(lines):
        if "skip" in line.lower() and not line.startswith("[  SKIPPED ]"):
            return line
    return "the test printed no reason"


def main():
    build, printed = Path(sys.argv[1]), Path(sys.argv[2])
    names = skipped_names(printed.read_text(errors="replace"))
    log = build / "Testing" / "Temporary" / "LastTest.log"
    outputs = outputs_by_name(log.read_text(errors="replace")) if log.exists() else {}
    for name in names:
        print(f"Test: {name} was skipped: {reason_in(outputs.get(name, ''))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
