"""Loads the built Kadro.vst3 in the headless test host and checks what a host sees."""

import json
import os
import struct
import subprocess
import tempfile
import unittest

HOST = os.environ["KADRO_TESTHOST"]
BUNDLE = os.environ["KADRO_VST3"]
MAKE_STATE = os.environ["KADRO_MAKE_STATE"]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "state")

# The plug-in reads kits from the per-user folder: point it at an empty one.
USER_HOME = tempfile.TemporaryDirectory(prefix="kadro-testhost-")
HOST_ENV = dict(os.environ, HOME=USER_HOME.name, XDG_CONFIG_HOME=os.path.join(USER_HOME.name, ".config"))


def host(*args):
    done = subprocess.run([HOST, *args], capture_output=True, text=True, timeout=120, env=HOST_ENV)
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

    def test_indexes_a_host_should_not_pass_are_refused(self):
        # Class infos, parameter infos and MIDI controller assignments asked for just outside
        # what the module holds, and far outside it: each is refused, none read out of bounds.
        K_RESULT_FALSE, K_INVALID_ARGUMENT = 1, 2
        answers = host("indexes", BUNDLE)
        self.assertEqual(answers["classInfo"], [K_INVALID_ARGUMENT] * 9)
        self.assertEqual(answers["parameterInfo"], [K_RESULT_FALSE] * 3)
        self.assertEqual(answers["midiControllerAssignment"], [K_RESULT_FALSE] * 5)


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


MUTES = [("muteBD", "Mute Kick"), ("muteSN", "Mute Snare"), ("muteD1", "Mute Drum 1"),
         ("muteD2", "Mute Drum 2"), ("muteCH", "Mute Cl. Hat"), ("muteOH", "Mute Op. Hat")]


IDS = ["humanize", "drift", "chaos", "speed", "fillMode"] + [m[0] for m in MUTES] + ["activeChainSlot"]


def vst3_parameter_id(text_id):
    """The number JUCE's VST3 wrapper gives a parameter: the id's string hash, kept positive."""
    result = 0
    for c in text_id:
        result = (31 * result + ord(c)) & 0xFFFFFFFF
    return str(result & 0x7FFFFFFF)


class ParameterTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # JUCE's wrapper adds a "Bypass" parameter of its own; it is not one of the plug-in's.
        cls.parameters = [p for p in host("describe", BUNDLE)["parameters"] if p["name"] != "Bypass"]

    def test_twelve_parameters_in_host_order(self):
        ids = [p["id"] for p in self.parameters]
        names = [p["name"] for p in self.parameters]
        self.assertEqual(ids, [vst3_parameter_id(i) for i in IDS])
        self.assertEqual(names, ["Humanize", "Drift", "Chaos", "Speed", "Chaotic Fill"]
                         + [m[1] for m in MUTES] + ["Section"])
        for p in self.parameters:
            self.assertTrue(p["automatable"], p["name"])

    def by_id(self, parameter_id):
        return next(p for p in self.parameters if p["id"] == vst3_parameter_id(parameter_id))

    def test_amounts_run_from_zero_to_one_in_hundredths(self):
        for parameter_id in ("humanize", "drift", "chaos"):
            p = self.by_id(parameter_id)
            self.assertEqual((p["default"], p["value"]), (0.0, 0.0), parameter_id)
            self.assertFalse(p["discrete"], parameter_id)
            self.assertEqual(p["textsAtQuarters"], ["0.00", "0.25", "0.50", "0.75", "1.00"], parameter_id)

    def test_speed_is_five_whole_steps_defaulting_to_two(self):
        p = self.by_id("speed")
        self.assertAlmostEqual(p["default"], 0.5)
        self.assertEqual(p["textsAtQuarters"], ["0", "1", "2", "3", "4"])
        self.assertEqual(p["text"], "2")

    def test_switches_are_off_on_toggles(self):
        for parameter_id in ["fillMode"] + [m[0] for m in MUTES]:
            p = self.by_id(parameter_id)
            self.assertEqual((p["default"], p["value"], p["steps"]), (0.0, 0.0, 2), parameter_id)
            self.assertTrue(p["discrete"], parameter_id)
            self.assertEqual(p["text"], "Off", parameter_id)
            self.assertEqual(p["textsAtQuarters"], ["Off", "Off", "On", "On", "On"], parameter_id)

    def test_section_offers_the_section_then_auto_advance(self):
        p = self.by_id("activeChainSlot")
        self.assertEqual((p["default"], p["value"]), (0.0, 0.0))
        # no step grid: the host would keep the two steps of the one section there is at load
        # and snap a moved control onto them, whatever song is loaded later
        self.assertFalse(p["discrete"])
        self.assertEqual(p["text"], "Section 1")
        # one step each side of the middle; the middle itself rounds to the even step, 0
        self.assertEqual(p["textsAtQuarters"], ["Section 1", "Section 1", "Section 1", "Auto-Advance", "Auto-Advance"])


def note_ons(report):
    return [e for e in report["events"] if (e["bytes"][0] & 0xF0) == 0x90 and e["bytes"][2] > 0]


def make_state(*args):
    """The plug-in's own state block, written by KadroMakeState (built from the same sources)."""
    out = os.path.join(USER_HOME.name, "kadro.state")
    done = subprocess.run([MAKE_STATE, *args, out], capture_output=True, text=True, timeout=120, env=HOST_ENV)
    if done.returncode != 0:
        raise AssertionError(f"KadroMakeState failed: {done.stderr}")
    return out


class PlaybackTests(unittest.TestCase):
    def test_default_instance_is_silent(self):
        report = host("run", BUNDLE, "--beats", "8", "--bpm", "120", "--block", "512")
        self.assertTrue(report["audioSilent"])
        self.assertEqual(note_ons(report), [])

    def test_a_four_on_the_floor_state_plays_a_kick_on_every_beat(self):
        # A built-in house pattern (kick on every quarter) handed over as the song's stored state:
        # 2 bars at 120 BPM and 48 kHz in 512-sample blocks put a kick exactly on each beat.
        state = make_state("--library", "Deep House")
        report = host("run", BUNDLE, "--plugin-state", state, "--beats", "8", "--bpm", "120",
                      "--rate", "48000", "--block", "512")
        self.assertTrue(report["audioSilent"])
        kicks = [e["sample"] for e in note_ons(report) if e["bytes"][0] == 0x99 and e["bytes"][1] == 36]
        self.assertEqual(kicks, [beat * 24000 for beat in range(8)])

        # Every note of the pattern lands on a sixteenth (6000 samples), on the kit's channel 10.
        for e in note_ons(report):
            self.assertEqual(e["bytes"][0], 0x99)
            self.assertEqual(e["sample"] % 6000, 0)

    def test_the_state_survives_a_save_in_the_host(self):
        # The state the plug-in writes after playing, handed back again, plays the same notes.
        state = make_state("--project", os.path.join(FIXTURES, "four-on-the-floor.json"))
        saved = os.path.join(USER_HOME.name, "saved.state")
        first = host("run", BUNDLE, "--plugin-state", state, "--plugin-state-out", saved, "--beats", "8")
        again = host("run", BUNDLE, "--plugin-state", saved, "--beats", "8")
        self.assertEqual([(e["sample"], e["bytes"]) for e in note_ons(first)],
                         [(beat * 24000, [0x99, 36, 110]) for beat in range(8)])
        self.assertEqual(note_ons(again), note_ons(first))


def state_with_trailer(part, private_size):
    """part, then the tail JUCE's VST3 wrapper adds to a state: the private data's size as a
    little-endian 64-bit number and the name "JUCEPrivateData"."""
    return part + struct.pack("<Q", private_size) + b"JUCEPrivateData"


# The private data as the wrapper writes it (a tree "JUCEPrivateData" holding Bypass, false or
# true), and one whose child count runs far past its bytes.
PRIVATE_DATA = b"JUCEPrivateData\0" + b"\x01\x01" + b"Bypass\0" + b"\x01\x01\x03" + b"\x00"
BYPASSED = b"JUCEPrivateData\0" + b"\x01\x01" + b"Bypass\0" + b"\x01\x01\x02" + b"\x00"
COUNTED_PAST_ITS_BYTES = b"JUCEPrivateData\0" + b"\x00" + b"\x04\xff\xff\xff\x7f"


class DamagedStateTests(unittest.TestCase):
    """States with a damaged tail, handed to IComponent::setState of the real bundle after a good
    one: the host lives, the song stays the good one, and the plug-in plays and saves it. The
    tail the wrapper writes itself is still read: a good state with Bypass on plays nothing."""

    # "VC2!", the length, "<KadroState/>" and its 0 byte: 22 bytes before the tail
    ROOT = b"VC2!" + struct.pack("<I", 14) + b"<KadroState/>\0"

    DAMAGED = [
        # the size leaves the state: once a SIGSEGV in the wrapper before the plug-in saw a byte
        ("reported", state_with_trailer(ROOT, 0x0000FFFFFFFFFFFF)),
        ("huge size", state_with_trailer(ROOT, 0xFFFFFFFFFFFFFFFF)),
        ("one too large", state_with_trailer(ROOT, len(ROOT) - 8 + 1)),
        ("offset below the start", state_with_trailer(ROOT, len(ROOT) + 1)),
        # sizes inside the state: the plug-in's part (empty, or cut short) is refused
        ("exactly fitting", state_with_trailer(ROOT, len(ROOT) - 8)),
        ("zero", state_with_trailer(ROOT, 0)),
        ("trailer without a root", state_with_trailer(bytes(8) + PRIVATE_DATA, len(PRIVATE_DATA))),
        ("child count past its bytes", state_with_trailer(ROOT + bytes(8) + COUNTED_PAST_ITS_BYTES,
                                                          len(COUNTED_PAST_ITS_BYTES))),
    ]

    @classmethod
    def setUpClass(cls):
        cls.good = make_state("--project", os.path.join(FIXTURES, "four-on-the-floor.json"))
        cls.kicks = [(beat * 24000, [0x99, 36, 110]) for beat in range(8)]
        with open(cls.good, "rb") as f:
            cls.good_bytes = f.read()

    def play_then_again_from_the_save(self, *states):
        """The notes of 8 beats after the states are handed over in turn, and of 8 beats
        played from the state the plug-in then saved."""
        paths = []
        for i, state in enumerate(states):
            paths += ["--plugin-state", os.path.join(USER_HOME.name, f"handed-{i}.state")]
            with open(paths[-1], "wb") as f:
                f.write(state)

        saved = os.path.join(USER_HOME.name, "saved-after-handing.state")
        report = host("run", BUNDLE, *paths, "--plugin-state-out", saved, "--beats", "8")
        again = host("run", BUNDLE, "--plugin-state", saved, "--beats", "8")
        return ([(e["sample"], e["bytes"]) for e in note_ons(report)],
                [(e["sample"], e["bytes"]) for e in note_ons(again)])

    def test_the_song_stays_and_still_plays_and_saves(self):
        for name, state in self.DAMAGED:
            with self.subTest(name):
                self.assertEqual(self.play_then_again_from_the_save(self.good_bytes, state), (self.kicks, self.kicks))

    def test_the_wrappers_own_tail_is_still_read(self):
        def with_tail(private):
            return state_with_trailer(self.good_bytes + bytes(8) + private, len(private))

        self.assertEqual(self.play_then_again_from_the_save(with_tail(PRIVATE_DATA)), (self.kicks, self.kicks))
        self.assertEqual(self.play_then_again_from_the_save(with_tail(BYPASSED)), ([], []))

if __name__ == "__main__":
    unittest.main()
