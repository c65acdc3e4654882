"""The editor and the Standalone on a real X display, used from outside as a person would.

The test host opens the built Kadro.vst3's editor in a window of its own, clicks grid cells
through the X server (XTEST) into the plug-in's window, reads what the window shows back as
pixels, and plays the transport through processBlock. Cell positions come from the grid's
own bounds, which KadroEditorLayout finds among the editor's children by component id.

Run by CTest under xvfb-run; exits with 77 (skipped) without a display.
"""

import json
import os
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


def run(args, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    done = subprocess.run(args, capture_output=True, text=True, timeout=240, env=env)
    if done.returncode != 0:
        raise AssertionError(f"{os.path.basename(args[0])} failed ({done.returncode}): {done.stderr[-2000:]}")
    return json.loads(done.stdout)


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
