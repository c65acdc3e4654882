"""The editor and the Standalone on a real X display, used from outside as a person would.

The test host opens the built Kadro.vst3's editor in a window of its own, clicks grid cells
through the X server (XTEST) into the plug-in's window, reads what the window shows back as
pixels, and plays the transport through processBlock. Cell positions come from the grid's
own bounds, which KadroEditorLayout finds among the editor's children by component id.

Run by CTest under xvfb-run; exits with 77 (skipped) without a display.

In a sanitizer build (KADRO_SANITIZE) the programs started here, and the Standalone the test
host starts, write their sanitizer reports to files (log_path), read when each program ends.
The test fails on any AddressSanitizer or ThreadSanitizer report, on a LeakSanitizer report from
any program but the test host, and on undefined behaviour located in our own sources. It only
counts and prints the test host's leaks (it unloads the plug-in before its leak check, which
cmake/IntegrationTests.cmake turns off) and undefined behaviour located elsewhere, in JUCE or a
system library: such a report says only where it happened, so undefined behaviour inside JUCE
that our call caused is counted, not failed on.
"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HOST = os.environ.get("KADRO_TESTHOST", "")
BUNDLE = os.environ.get("KADRO_VST3", "")
LAYOUT = os.environ.get("KADRO_EDITOR_LAYOUT", "")
STANDALONE = os.environ.get("KADRO_STANDALONE", "")
PICTURES = os.environ.get("KADRO_PICTURES", "")

# General MIDI drum notes of the default kit's rows, all on channel 10.
KICK, SNARE, CLOSED_HAT = 36, 38, 42


# Our own sources: undefined behaviour located there fails the test.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OWN_SOURCES = [os.path.join(ROOT, folder) for folder in ("src", "tools", "tests")]

# The line each sanitizer report starts with: "==12==ERROR: AddressSanitizer: ...", "ERROR:
# LeakSanitizer", "WARNING: ThreadSanitizer", "ERROR: UndefinedBehaviorSanitizer: SEGV ...", or
# UndefinedBehaviorSanitizer's "file:line:col: runtime error: ...". Each ends at its SUMMARY line.
REPORT_START = re.compile(r"(ERROR|WARNING): [A-Za-z]+Sanitizer\b|: runtime error: ")
UB_PLACE = re.compile(r"^(.*?):\d+(?::\d+)?: runtime error: ")


def sanitizer_reports(text):
    """The sanitizer reports in a program's output, each as its lines joined."""
    reports, current = [], None
    for line in text.splitlines():
        if REPORT_START.search(line):
            if current:
                reports.append("\n".join(current))
            current = [line]
        elif current is not None:
            current.append(line)
            if line.startswith("SUMMARY: "):
                reports.append("\n".join(current))
                current = None
    if current:
        reports.append("\n".join(current))
    return reports


def unchecked_because(report, from_test_host):
    """Why a report is only counted, or None when it fails the test."""
    first = report.split("\n", 1)[0]
    if "ERROR: LeakSanitizer" in first and from_test_host:
        return "leak in the test host"
    place = UB_PLACE.match(first.strip())
    if place and not in_our_sources(place.group(1)):
        return "undefined behaviour outside our sources"
    return None


def in_our_sources(path):
    """Whether a source path a sanitizer names is one of ours. Our files are named as the
    compiler was given them, relative to the build folder ("../../src/..."), which is where
    CTest runs this test; JUCE's by their absolute paths."""
    candidates = [os.path.abspath(path)]
    if not os.path.isabs(path):
        rest = os.path.normpath(path)
        while rest.startswith(os.pardir + os.sep):
            rest = rest[len(os.pardir + os.sep):]
        candidates.append(os.path.join(ROOT, rest))
    return any(os.path.isfile(candidate) and candidate.startswith(folder + os.sep)
               for candidate in candidates for folder in OWN_SOURCES)


def with_sanitizer_logs(env, prefix):
    """env with every sanitizer writing to <prefix>.<pid> rather than to stderr: the Standalone's
    output reaches the test only as the test host's last 4000 characters of it."""
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
        env[name] = ":".join(option for option in (env.get(name, ""), "log_path=" + prefix) if option)
    return env


def check_sanitizer_reports(name, pid, stderr, logs_prefix):
    """Fails with the reports of the program (pid) and of what it started that a sanitizer
    wrote to stderr or to its log files; prints the ones only counted."""
    sources = [(pid, stderr)]
    for path in sorted(glob.glob(glob.escape(logs_prefix) + ".*")):
        with open(path, errors="replace") as f:
            sources.append((int(path.rsplit(".", 1)[1]), f.read()))
    failing, counted = [], {}
    for source_pid, text in sources:
        who = name if source_pid == pid else f"a program {name} started (pid {source_pid})"
        for report in sanitizer_reports(text):
            why = unchecked_because(report, source_pid == pid and name == os.path.basename(HOST))
            if why:
                key = (who, why, report.split("\n", 1)[0].strip())
                counted[key] = counted.get(key, 0) + 1
            else:
                failing.append(f"--- from {who}:\n{report}")
    shown = [f"not checked here ({why}), {count} x from {who}: {first}" for (who, why, first), count in counted.items()]
    for line in shown:
        print(line, file=sys.stderr)
    if failing:
        raise AssertionError(f"{len(failing)} sanitizer reports from {name} or what it started:\n"
                             + "\n".join(failing))
    return shown


def run(args, home):
    name = os.path.basename(args[0])
    logs_prefix = os.path.join(tempfile.mkdtemp(prefix="sanitizer-", dir=home), name)
    env = with_sanitizer_logs(dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config")), logs_prefix)
    program = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        stdout, stderr = program.communicate(timeout=240)
        ended = True
    except subprocess.TimeoutExpired:
        program.kill()
        stdout, stderr = program.communicate()
        ended = False
    counted = check_sanitizer_reports(name, program.pid, stderr, logs_prefix)
    if not ended or program.returncode != 0:
        why = "still ran after 240 s" if not ended else f"failed ({program.returncode})"
        raise AssertionError(f"{name} {why}: {stderr[-2000:]}" + "".join("\n" + line for line in counted))
    return json.loads(stdout)


def picture(name):
    if not PICTURES:
        return []
    os.makedirs(PICTURES, exist_ok=True)
    return ["--png", os.path.join(PICTURES, name)]


class HostedEditorTests(unittest.TestCase):
    """One hosted session: the default project shown, edits by clicks heard, playheads."""

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.TemporaryDirectory(prefix="kadro-editor-window-")
        layout = run([LAYOUT], cls.home.name)
        cls.layout = layout
        layout_file = os.path.join(cls.home.name, "layout.json")
        with open(layout_file, "w") as f:
            json.dump(layout, f)
        # kick on 1 and 9, snare on 5, closed hat on 3 (rows 0, 1 and 4)
        cls.clicks = [[0, 0], [0, 8], [1, 4], [4, 2]]
        cls.report = run([HOST, "editor", BUNDLE, "--layout", layout_file,
                          "--click", ",".join(f"{r}:{c}" for r, c in cls.clicks),
                          *picture("hosted-editor.png")], cls.home.name)

    @classmethod
    def tearDownClass(cls):
        cls.home.cleanup()

    def test_shows_the_default_project(self):
        r = self.report
        self.assertEqual((r["editorWidth"], r["editorHeight"]), (960, 518), "100 % fits the 1280 x 800 screen")
        self.assertEqual((self.layout["columns"], self.layout["rows"]), (16, 6))
        self.assertEqual((r["columnsSeen"], r["rowsSeen"]), (16, 6), "the window shows the 16 x 6 grid")
        self.assertEqual(r["cellsMarkedBeforeEdit"], [], "every cell of the default pattern is empty")
        self.assertEqual(r["notesBeforeEdit"], [], "the default pattern plays nothing")

    def test_clicked_cells_show_and_play_on_the_next_bar(self):
        r = self.report
        self.assertEqual(r["clickShown"], [True] * len(self.clicks))
        self.assertCountEqual(r["cellsMarked"], self.clicks, "exactly the clicked cells are marked")

        notes = r["notes"]
        for n in notes:
            self.assertAlmostEqual(n["step"], round(n["step"]), places=6, msg="no humanize by default: on the grid")
            self.assertEqual(n["channel"], 10)
            self.assertGreater(n["velocity"], 0)
        self.assertCountEqual([(round(n["step"]), n["note"]) for n in notes],
                              [(0, KICK), (8, KICK), (4, SNARE), (2, CLOSED_HAT)])

    def test_playheads_follow_the_transport(self):
        r = self.report
        self.assertEqual([(p["step"], p["litColumns"]) for p in r["playheads"]], [(3, [3]), (11, [11])])
        self.assertEqual(r["litAfterStop"], [], "no playhead once the transport stops")


class StandaloneTests(unittest.TestCase):
    def test_opens_a_window_named_kadro_shows_the_grid_stays_up_and_closes_cleanly(self):
        with tempfile.TemporaryDirectory(prefix="kadro-standalone-") as home:
            # the layout tool's opening answers the first-run welcome card in this HOME
            layout_file = os.path.join(home, "layout.json")
            with open(layout_file, "w") as f:
                json.dump(run([LAYOUT], home), f)
            r = run([HOST, "standalone", STANDALONE, "--rounds", "20", "--layout", layout_file,
                     "--click", "2:5", *picture("standalone.png")], home)
        self.assertTrue(r["windowFound"], r["output"][-1000:])
        self.assertEqual((r["gridShown"], r["columnsSeen"], r["rowsSeen"]), (True, 16, 6), "the default pattern's empty grid")
        self.assertEqual(r["clickShown"], [True], "a click through the X server marks its cell")
        self.assertEqual(r["roundsUp"], 20, "up and mapped for 20 checks, 100 ms apart")
        self.assertGreaterEqual((r["width"], r["height"]), (960, 518))
        self.assertGreater(r["distinctColours"], 50, "the window is painted, not blank")
        if r.get("closeRequests", 1) > 1:
            print(f"the close request was sent {r['closeRequests']} times", file=sys.stderr)
        self.assertTrue(r["closed"], "the window's close request ends the program")
        self.assertEqual(r["exitCode"], 0)
        self.assertNotIn("Leaked objects", r["output"])


if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        print("no X display: skipped")
        sys.exit(77)
    unittest.main(verbosity=2)
