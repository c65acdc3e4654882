"""Creates and releases instances of the built Kadro.vst3 in the headless test host, which
hosts it through JUCE's VST3 wrapper as a DAW does, and reads what the plug-in says of each
release (its release trace): no wait may have run out, and the assistant bridge must have
been ended without waiting for the message thread. Nothing here is timed.

Environment: KADRO_TESTHOST, KADRO_VST3. The editor cases need an X display (xvfb-run).
"""

import json
import os
import subprocess
import tempfile
import unittest

HOST = os.environ["KADRO_TESTHOST"]
BUNDLE = os.environ["KADRO_VST3"]
# The benchmark's yardstick, an instrument without an editor (tools/hostbench).
TRIVIAL = os.environ.get("KADRO_TRIVIAL_VST3")

# Ways a bridge may end without a wait on the message thread; "none" would mean an instance
# without its bridge, "no-message-loop" one whose loop had already gone.
ENDINGS = {"under-message-lock", "on-message-thread", "handed-to-message-thread"}


class ReleaseTests(unittest.TestCase):

    def release(self, rounds, *options):
        with tempfile.TemporaryDirectory(prefix="kadro-release-") as home:
            config = os.path.join(home, ".config")
            root = os.path.join(config, "OSTREL", "MCP", "bridge", "v1", "instances")
            trace = os.path.join(home, "release-trace.jsonl")
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, KADRO_RELEASE_TRACE=trace)
            done = subprocess.run([HOST, "release", BUNDLE, "--rounds", str(rounds), "--bridge-root", root, *options],
                                  capture_output=True, text=True, timeout=240, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(trace, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f if line.strip()]
            left = sorted(os.listdir(root)) if os.path.isdir(root) else []
            return json.loads(done.stdout)["subjects"][0], lines, left, done.stderr

    def check(self, rounds, *options):
        subject, lines, left, log = self.release(rounds, *options)
        # The scan makes and deletes one instance too.
        released = 1 + rounds + (1 if "--companion" in options else 0)
        self.assertEqual(subject["rounds"], rounds)
        self.assertEqual(len(lines), released, lines)
        for line in lines:
            self.assertEqual(line["gaveUpWaits"], 0, line)
            self.assertIn(line["bridge"], ENDINGS, line)
        # Every bridge went with its folder, wherever it was deleted.
        self.assertEqual(left, [])
        return subject, lines, log

    def test_release_never_waits_out_a_limit(self):
        cases = [
            ("alone", ()),
            ("beside a second instance", ("--companion",)),
            ("bridge answering", ("--busy", "48")),
            ("bridge answering, beside a second instance", ("--busy", "48", "--companion")),
        ]
        for name, options in cases:
            with self.subTest(name):
                subject, _, _ = self.check(3, *options)
                if "--busy" in options:
                    self.assertEqual(subject["busyFolders"], 3)
                    self.assertEqual(subject["busyAnswered"], 3)

    @unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
    def test_release_after_the_editor_was_open(self):
        for name, options in [("alone", ()), ("beside a second instance", ("--companion",))]:
            with self.subTest(name):
                self.check(2, "--editor", *options)

    @unittest.skipUnless(os.environ.get("DISPLAY") and TRIVIAL, "needs an X display and the trivial instrument")
    def test_a_plugin_without_an_editor_goes_beside_one_with(self):
        with tempfile.TemporaryDirectory(prefix="kadro-release-") as home:
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
            done = subprocess.run([HOST, "release", BUNDLE, TRIVIAL, "--rounds", "2", "--editor"],
                                  capture_output=True, text=True, timeout=240, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        kadro, trivial = json.loads(done.stdout)["subjects"]
        self.assertEqual((kadro["rounds"], kadro["editorsOpened"]), (2, 2))
        self.assertEqual((trivial["rounds"], trivial["editorsOpened"]), (2, 0))


if __name__ == "__main__":
    unittest.main()
