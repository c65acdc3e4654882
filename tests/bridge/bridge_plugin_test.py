#!/usr/bin/python3
"""Plays the assistant against the real plug-in: the built bundle loaded in the test host's
serve mode, with HOME pointing at a temporary folder. Uses the folder protocol helpers of
bridge_blackbox_test.py: discovery by presence lease, atomic request files, responses.

Usage: bridge_plugin_test.py <KadroTestHost> <Kadro.vst3>
Standard library only.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bridge_blackbox_test as protocol  # noqa: E402

TESTHOST = None
BUNDLE = None
START_TIMEOUT_S = 30.0


class Host:
    """One KadroTestHost serving instances of the real plug-in."""

    def __init__(self, home, log_path, instances=1, extra=()):
        env = dict(os.environ, HOME=home)
        env.pop("XDG_CONFIG_HOME", None)
        self.log_path = log_path
        self.output = None
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(
                [TESTHOST, "serve", BUNDLE, "--seconds", "200", "--instances", str(instances)] + list(extra),
                stdout=subprocess.PIPE, stderr=log, text=True, env=env)
        line = self.process.stdout.readline().strip()
        if json.loads(line or "{}").get("serving") != instances:
            raise RuntimeError("host did not start: %r %r" % (line, self.log()))

    def stop(self):
        if self.output is None:
            if self.process.poll() is None:
                self.process.send_signal(15)
                self.process.wait(timeout=30)
            self.output = self.process.stdout.read()
            self.process.stdout.close()
        return self.process.returncode, self.output

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def assertions(self):
        """Debug assertions the host hit, but one: without an editor, JUCE's VST3 wrapper on
        Linux runs the plug-in's timers on a message thread of its own and tells the host of
        state changes from there, which JUCE's host side notes in restartComponent."""
        return [line for line in self.log().splitlines()
                if "Assertion" in line and "juce_VST3PluginFormat.cpp:3635" not in line]


class Instance(protocol.Runner):
    """The assistant's view of one plug-in instance found under the bridge root."""

    def __init__(self, root, presence):
        self.root = root
        self.instance_id = presence["instanceId"]
        self.folder = os.path.join(root, self.instance_id)
        self.counter = 0

    def presence(self):
        with open(os.path.join(self.folder, "presence.json"), "rb") as f:
            return json.loads(f.read().decode("utf-8"))

    def tool(self, operation, **payload):
        return self.ask(operation, payload=payload)


class PluginBridgeTest(unittest.TestCase):

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="kadro-bridge-plugin-")
        self.home = os.path.join(self.temp, "home")
        os.mkdir(self.home)
        self.root = os.path.join(self.home, ".config", "OSTREL", "MCP", "bridge", "v1", "instances")
        self.profiles = os.path.join(self.home, ".config", "OSTREL", "Kadro", "profiles")
        self.hosts = []

    def tearDown(self):
        for host in self.hosts:
            host.stop()
        shutil.rmtree(self.temp, ignore_errors=True)

    def start(self, instances=1, extra=("--play", "--save-every-ms", "150")):
        host = Host(self.home, os.path.join(self.temp, "host-%d.log" % len(self.hosts)), instances, extra)
        self.hosts.append(host)
        found = []
        self.assertTrue(protocol.wait_until(
            lambda: len(protocol.discover_instances(self.root) if os.path.isdir(self.root) else []) >= instances,
            START_TIMEOUT_S), host.log())
        found = protocol.discover_instances(self.root)
        return host, [Instance(self.root, presence) for presence in found]

    def assert_ok(self, response):
        self.assertTrue(response["ok"], json.dumps(response, indent=1))

    def assert_error(self, response, code, message):
        self.assertFalse(response["ok"], json.dumps(response, indent=1))
        self.assertEqual(response["errorCode"], code)
        self.assertEqual(response["errorMessage"], message)

    # ----------------------------------------------------------------------------------

    def test_project_read_validate_replace_undo_and_transaction(self):
        host, (instance,) = self.start()
        presence = instance.presence()
        self.assertEqual(presence["product"], "Kadro")
        self.assertEqual(presence["pluginVersion"], "1.3.8")
        self.assertTrue(presence["writable"])
        self.assertEqual(presence["readOnlyReason"], "")
        self.assertEqual(presence["sectionCount"], 1)
        self.assertEqual(presence["activeSectionName"], "Section 1")
        self.assertEqual(presence["displayName"], "Kadro - Section 1 - " + instance.instance_id[:8])

        read = instance.ask("get_json")
        self.assert_ok(read)
        project = read["project"]
        revision = read["revision"]
        self.assertEqual(len(project["sections"]), 1)

        second = json.loads(json.dumps(project["sections"][0]))
        second["name"] = "Chorus"
        bigger = dict(project, sections=project["sections"] + [second])

        checked = instance.ask("validate_json", project=bigger)
        self.assert_ok(checked)
        self.assertFalse(checked["contentChanged"])

        broken = dict(project, sections=[])
        self.assertFalse(instance.ask("validate_json", project=broken)["ok"])

        changed = instance.ask("set_json", project=bigger, expectedRevision=revision, changeId="py-c1")
        self.assert_ok(changed)
        self.assertTrue(changed["contentChanged"])
        self.assertEqual([s["name"] for s in changed["project"]["sections"]], ["Section 1", "Chorus"])
        self.assertTrue(protocol.wait_until(lambda: instance.presence()["sectionCount"] == 2))

        stale = instance.ask("set_json", project=project, expectedRevision=revision, changeId="py-c2")
        self.assert_error(stale, "REVISION_CONFLICT", "Project revision has changed")

        undone = instance.ask("undo", expectedRevision=changed["revision"], changeId="py-u1")
        self.assert_ok(undone)
        self.assertEqual(len(undone["project"]["sections"]), 1)

        current = instance.ask("get_json")
        prepared = instance.ask("prepare_set", project=bigger, expectedRevision=current["revision"],
                                transactionId="py-t1", changeId="py-c3")
        self.assert_ok(prepared)
        self.assert_ok(instance.ask("commit", transactionId="py-t1"))
        self.assertEqual(len(instance.ask("get_json")["project"]["sections"]), 2)
        self.assert_ok(instance.ask("finalize", transactionId="py-t1"))
        self.assertEqual(instance.ask("get_transaction_status")["payload"]["phase"], "IDLE")

        code, output = host.stop()
        self.assertEqual(code, 0, host.log())
        self.assertIn('"stopped": 1', output)
        self.assertFalse(os.path.exists(instance.folder))
        self.assertEqual(host.assertions(), [])

    def test_smaller_projects_come_back_whichever_section_is_active(self):
        host, (instance,) = self.start()
        read = instance.ask("get_json")
        one = read["project"]
        section = one["sections"][0]
        three = dict(one, activeSectionIndex=2,
                     sections=[section, dict(section, name="B"), dict(section, name="C")])

        # The assistant adds two sections and moves to the last: undo and rollback give the
        # one-section project back on its own section.
        changed = instance.ask("set_json", project=three, expectedRevision=read["revision"], changeId="py-s1")
        self.assert_ok(changed)
        self.assertEqual(changed["project"]["activeSectionIndex"], 2)
        undone = instance.ask("undo", expectedRevision=changed["revision"], changeId="py-s2")
        self.assert_ok(undone)
        self.assertEqual(len(undone["project"]["sections"]), 1)
        self.assertEqual(undone["project"]["activeSectionIndex"], 0)

        prepared = instance.ask("prepare_set", project=three, expectedRevision=undone["revision"],
                                transactionId="py-st1", changeId="py-s3")
        self.assert_ok(prepared)
        self.assert_ok(instance.ask("commit", transactionId="py-st1"))
        rolled_back = instance.ask("rollback", transactionId="py-st1")
        self.assert_ok(rolled_back)
        self.assertEqual(len(rolled_back["project"]["sections"]), 1)
        self.assertEqual(instance.ask("get_transaction_status")["payload"]["phase"], "IDLE")

        # Sections B and C again, the user's section moved to B (an index never shown), then
        # a project without B sent with the index 0 that was read earlier.
        current = instance.ask("get_json")
        self.assert_ok(instance.ask("set_json", project=dict(three, activeSectionIndex=0),
                                    expectedRevision=current["revision"], changeId="py-s4"))
        current = instance.ask("get_json")
        moved = instance.ask("set_json", project=dict(three, activeSectionIndex=1),
                             expectedRevision=current["revision"], changeId="py-s5")
        self.assert_ok(moved)
        self.assertTrue(protocol.wait_until(lambda: instance.presence()["activeSectionName"] == "B"))
        shrunk = instance.ask("set_json", project=dict(one, activeSectionIndex=0),
                              expectedRevision=moved["revision"], changeId="py-s6")
        self.assert_ok(shrunk)
        self.assertEqual(shrunk["project"]["activeSectionIndex"], 0)

        self.assertEqual(host.stop()[0], 0, host.log())
        self.assertEqual(host.assertions(), [])

    def test_kit_tools(self):
        host, (instance,) = self.start()

        listed = instance.tool("kadro_list_output_profiles")
        self.assert_ok(listed)
        self.assertEqual(listed["payload"]["activeProfileId"], "gm_standard")
        self.assertEqual(listed["payload"]["profiles"][0]["profileId"], "gm_standard")
        factory = instance.tool("kadro_get_output_profile", profileId=" gm_standard ")["payload"]
        self.assertTrue(factory["isFactory"])

        self.assert_error(instance.tool("kadro_update_output_profile", profileId="gm_standard",
                                        expectedRevision=factory["revision"], profile=factory["profile"]),
                          "FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be changed")
        self.assert_error(instance.tool("kadro_delete_output_profile", profileId="gm_standard",
                                        expectedRevision=factory["revision"]),
                          "FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be deleted")

        invalid = dict(factory["profile"])
        del invalid["name"]
        checked = instance.tool("kadro_validate_output_profile", profile=invalid)
        self.assert_ok(checked)
        self.assertFalse(checked["payload"]["valid"])

        mine = dict(factory["profile"], name="Assistant Kit")
        created = instance.tool("kadro_create_output_profile", profile=mine, activate=True)
        self.assert_ok(created)
        self.assertTrue(created["contentChanged"])
        kit = created["payload"]["profile"]
        kit_id = kit["profileId"]
        self.assertRegex(kit_id, r"^user_[0-9a-f]{32}$")
        self.assertEqual(created["payload"]["activeProfileId"], kit_id)
        kit_file = os.path.join(self.profiles, kit_id + ".json")
        self.assertTrue(os.path.isfile(kit_file))

        renamed = instance.tool("kadro_update_output_profile", profileId=kit_id,
                                expectedRevision=kit["revision"].upper(), profile=dict(mine, name="Renamed"))
        self.assert_ok(renamed)
        revision = renamed["payload"]["profile"]["revision"]
        with open(kit_file, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), revision)

        # Another process rewrites the kit after the assistant read it: the old revision loses.
        with open(kit_file, "rb") as f:
            text = f.read().decode("utf-8")
        with open(kit_file + ".tmp", "wb") as f:
            f.write(text.replace("Renamed", "Changed Elsewhere").encode("utf-8"))
        os.rename(kit_file + ".tmp", kit_file)
        self.assert_error(instance.tool("kadro_update_output_profile", profileId=kit_id,
                                        expectedRevision=revision, profile=dict(mine, name="Mine Again")),
                          "REVISION_CONFLICT", "Output profile changed after it was read")
        fresh = instance.tool("kadro_get_output_profile", profileId=kit_id)["payload"]
        self.assertEqual(fresh["profile"]["name"], "Changed Elsewhere")

        self.assert_error(instance.tool("kadro_delete_output_profile", profileId=kit_id, expectedRevision=fresh["revision"]),
                          "OUTPUT_PROFILE_REPLACEMENT_REQUIRED",
                          "This output profile is active; select a replacement before deleting it")
        deleted = instance.tool("kadro_delete_output_profile", profileId=kit_id, expectedRevision=fresh["revision"],
                                replacementProfileId="tr8s")
        self.assert_ok(deleted)
        self.assertEqual(deleted["payload"]["activeProfileId"], "tr8s")
        self.assertFalse(os.path.exists(kit_file))

        activated = instance.tool("kadro_set_active_output_profile", profileId="gm_standard")
        self.assert_ok(activated)
        self.assertTrue(activated["payload"]["contentChanged"])
        again = instance.tool("kadro_set_active_output_profile", profileId="gm_standard")
        self.assertFalse(again["payload"]["contentChanged"])

        self.assertEqual(host.stop()[0], 0, host.log())
        self.assertEqual(host.assertions(), [])

    def test_two_instances_in_one_host(self):
        host, instances = self.start(instances=2)
        self.assertEqual(len(instances), 2)
        first, second = instances
        self.assertNotEqual(first.instance_id, second.instance_id)

        read = first.ask("get_json")
        renamed = json.loads(json.dumps(read["project"]))
        renamed["sections"][0]["name"] = "Only In First"
        self.assert_ok(first.ask("set_json", project=renamed, expectedRevision=read["revision"], changeId="py-2i"))
        self.assertEqual(second.ask("get_json")["project"]["sections"][0]["name"], "Section 1")

        # A kit made through one instance is seen by the other.
        factory = first.tool("kadro_get_output_profile", profileId="gm_standard")["payload"]
        created = first.tool("kadro_create_output_profile", profile=dict(factory["profile"], name="Shared"))
        kit_id = created["payload"]["profile"]["profileId"]
        self.assert_ok(second.tool("kadro_get_output_profile", profileId=kit_id))

        code, output = host.stop()
        self.assertEqual(code, 0, host.log())
        self.assertIn('"stopped": 2', output)
        self.assertFalse(os.path.exists(first.folder))
        self.assertFalse(os.path.exists(second.folder))
        self.assertEqual(protocol.discover_instances(self.root), [])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: bridge_plugin_test.py <KadroTestHost> <Kadro.vst3>")
    BUNDLE = os.path.abspath(sys.argv.pop(2))
    TESTHOST = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
