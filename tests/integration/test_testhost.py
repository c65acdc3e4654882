"""Loads the built Kadro.vst3 in the headless test host and checks what a host sees."""

import json
import os
import subprocess
import unittest

HOST = os.environ["KADRO_TESTHOST"]
BUNDLE = os.environ["KADRO_VST3"]


def host(*args):
    done = subprocess.run([HOST, *args], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"test host failed: {done.stderr}")
    return json.loads(done.stdout)


class FactoryTests(unittest.TestCase):
    def test_class_ids_never_change(self):
        factory = host("factory", BUNDLE)
        self.assertEqual(factory["vendor"], "OSTREL")
        ids = {c["category"]: c for c in factory["classes"]}
        component = ids["Audio Module Class"]
        controller = ids["Component Controller Class"]
        self.assertEqual(component["cid"], "ABCDEF019182FAEB4F74726C4B616472")
        self.assertEqual(controller["cid"], "ABCDEF011234ABCD4F74726C4B616472")
        for c in (component, controller):
            self.assertEqual(c["name"], "Kadro")
            self.assertEqual(c["version"], "1.3.8")
            self.assertEqual(c["subCategories"], "Instrument|Generator")
            self.assertEqual(c["classFlags"], 2)


class DescriptionTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.description = host("describe", BUNDLE)

    def test_identity(self):
        d = self.description
        self.assertEqual((d["name"], d["manufacturer"], d["version"]), ("Kadro", "OSTREL", "1.3.8"))
        self.assertTrue(d["isInstrument"])
        self.assertEqual(d["category"], "Instrument|Generator")
        self.assertEqual(d["tailSeconds"], 0.0)

    def test_buses_one_silent_stereo_output_and_midi_both_ways(self):
        d = self.description
        self.assertEqual(d["inputBuses"], [])
        self.assertEqual(d["outputBuses"], [{"name": "Output", "channels": 2, "enabled": True}])
        self.assertTrue(d["acceptsMidi"])
        self.assertTrue(d["producesMidi"])

    def test_program_list(self):
        # VST3 shows a program list only when there is more than one program, so the single
        # "Default" program is never offered to the host as a choice.
        self.assertIn(self.description["programs"], ([], ["Default"]))


class PlaybackTests(unittest.TestCase):
    def test_default_instance_is_silent(self):
        report = host("run", BUNDLE, "--beats", "8", "--bpm", "120", "--block", "512")
        self.assertTrue(report["audioSilent"])
        note_ons = [e for e in report["events"] if (e["bytes"][0] & 0xF0) == 0x90 and e["bytes"][2] > 0]
        self.assertEqual(note_ons, [])


if __name__ == "__main__":
    unittest.main()
