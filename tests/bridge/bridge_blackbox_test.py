#!/usr/bin/python3
"""Plays the assistant's side of the bridge against the headless runner, through the
folders only: discovers instances by their presence lease, writes requests atomically,
reads responses, and checks that hostile files in the folders do not stop the runner.

Usage: bridge_blackbox_test.py <path to KadroBridgeRunner>
Standard library only. Everything lives in a temporary folder, never the real home.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

RUNNER = None
RESPONSE_TIMEOUT_S = 10.0


def now_ms():
    return int(time.time() * 1000)



def wait_until(condition, timeout=RESPONSE_TIMEOUT_S):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()

class Runner:
    """One KadroBridgeRunner process and the assistant's view of its folders."""

    def __init__(self, root, base, log_path):
        self.root = root
        self.log_path = log_path
        # The runner's diagnostics go to a file, so a chatty runner can never block on a pipe.
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(
                [RUNNER, "--root", root, "--base", base],
                stdout=subprocess.PIPE, stderr=log, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("instance "):
            raise RuntimeError("runner did not start: %r %r" % (line, self.log()))
        self.announced_id = line.split(" ", 1)[1]
        self.instance_id = None
        self.folder = None
        self.counter = 0

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        self.process.stdout.close()
        return self.process.returncode

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # Discovery ------------------------------------------------------------------------

    def discover(self):
        """Finds this runner's instance the way the MCP server does: by a live lease."""
        for instance in discover_instances(self.root):
            if instance["instanceId"] == self.announced_id:
                self.instance_id = instance["instanceId"]
                self.folder = os.path.join(self.root, self.instance_id)
                return instance
        raise AssertionError("instance %s not discovered" % self.announced_id)

    @property
    def requests(self):
        return os.path.join(self.folder, "requests")

    @property
    def responses(self):
        return os.path.join(self.folder, "responses")

    # Requests -------------------------------------------------------------------------

    def make_request(self, operation, request_id=None, **fields):
        self.counter += 1
        request = {
            "format": "ostrel-mcp-request",
            "version": 1,
            "requestId": request_id or "py-%d-%s" % (self.counter, uuid.uuid4().hex[:8]),
            "instanceId": self.instance_id,
            "operation": operation,
            "createdAtMs": now_ms(),
            "expiresAtMs": now_ms() + 60000,
        }
        request.update(fields)
        return request

    def write_atomically(self, file_name, data):
        """Temporary hidden name that does not end in .json, then rename."""
        temporary = os.path.join(self.requests, ".%s.%s.tmp" % (file_name, uuid.uuid4().hex))
        with open(temporary, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.rename(temporary, os.path.join(self.requests, file_name))

    def wait_for_response(self, response_id, timeout=RESPONSE_TIMEOUT_S):
        path = os.path.join(self.responses, response_id + ".json")
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    text = f.read().decode("utf-8")
                return json.loads(text)
            time.sleep(0.02)
        raise AssertionError("no response %s within %.1f s" % (response_id, timeout))

    def ask(self, operation, **fields):
        request = self.make_request(operation, **fields)
        self.write_atomically(request["requestId"] + ".json", json.dumps(request).encode("utf-8"))
        return self.wait_for_response(request["requestId"])


def discover_instances(root):
    """Every instance under the root whose presence lease has not run out."""
    found = []
    for name in sorted(os.listdir(root)):
        presence_path = os.path.join(root, name, "presence.json")
        try:
            with open(presence_path, "rb") as f:
                presence = json.loads(f.read().decode("utf-8"))
        except (OSError, ValueError):
            continue
        if (presence.get("format") == "ostrel-mcp-instance" and presence.get("version") == 1
                and presence.get("instanceId") == name and presence.get("leaseUntilMs", 0) > now_ms()):
            found.append(presence)
    return found


class BridgeBlackBoxTest(unittest.TestCase):

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="kadro-bridge-blackbox-")
        self.root = os.path.join(self.temp, "instances")
        self.base = os.path.join(self.temp, "home")
        self.runners = []

    def tearDown(self):
        for runner in self.runners:
            runner.stop()
        shutil.rmtree(self.temp, ignore_errors=True)

    def start_runner(self):
        runner = Runner(self.root, self.base, os.path.join(self.temp, "runner-%d.log" % len(self.runners)))
        self.runners.append(runner)
        runner.discover()
        return runner

    def assert_ok(self, response):
        self.assertTrue(response["ok"], json.dumps(response, indent=1))
        self.assertEqual(response["errorCode"], "")

    def assert_error(self, response, code, message):
        self.assertFalse(response["ok"], json.dumps(response, indent=1))
        self.assertEqual(response["errorCode"], code)
        self.assertEqual(response["errorMessage"], message)

    # ----------------------------------------------------------------------------------

    def test_presence_and_folders(self):
        runner = self.start_runner()
        presence = discover_instances(self.root)[0]
        self.assertEqual(presence["product"], "Fake")
        self.assertTrue(presence["writable"])
        self.assertEqual(presence["revision"], 1)
        self.assertEqual(len(presence["contentRevision"]), 64)
        self.assertEqual(presence["leaseUntilMs"] - presence["updatedAtMs"], 15000)
        self.assertEqual(os.stat(runner.folder).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(runner.requests).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(os.path.join(runner.folder, "presence.json")).st_mode & 0o777, 0o600)

    def test_read_validate_replace_undo_and_transaction(self):
        runner = self.start_runner()

        read = runner.ask("get_json")
        self.assert_ok(read)
        project = read["project"]
        revision = read["revision"]
        self.assertEqual(project["steps"], 1)

        validated = runner.ask("validate_json", project=dict(project, steps=3))
        self.assert_ok(validated)
        self.assertFalse(validated["contentChanged"])

        changed = runner.ask("set_json", project=dict(project, steps=3), expectedRevision=revision, changeId="py-c1")
        self.assert_ok(changed)
        self.assertTrue(changed["contentChanged"])
        self.assertEqual(changed["revision"], revision + 1)
        self.assertEqual(changed["project"]["steps"], 3)

        stale = runner.ask("set_json", project=dict(project, steps=4), expectedRevision=revision, changeId="py-c2")
        self.assert_error(stale, "REVISION_CONFLICT", "Project revision has changed")

        undone = runner.ask("undo", expectedRevision=changed["revision"], changeId="py-u1")
        self.assert_ok(undone)
        self.assertEqual(undone["project"]["steps"], 1)
        self.assertEqual(undone["revision"], revision + 2)

        current = runner.ask("get_json")
        prepared = runner.ask("prepare_set", project=dict(current["project"], steps=8),
                              expectedRevision=current["revision"], transactionId="py-t1", changeId="py-c3")
        self.assert_ok(prepared)
        status = runner.ask("get_transaction_status")["payload"]
        self.assertEqual(status["phase"], "PREPARED")
        self.assertEqual(status["nextJson"]["steps"], 8)

        committed = runner.ask("commit", transactionId="py-t1")
        self.assert_ok(committed)
        self.assertTrue(committed["contentChanged"])
        self.assertEqual(runner.ask("get_json")["project"]["steps"], 8)

        finalized = runner.ask("finalize", transactionId="py-t1")
        self.assert_ok(finalized)
        self.assertEqual(runner.ask("get_transaction_status")["payload"]["phase"], "IDLE")

        rolled_back = runner.ask("rollback", transactionId="py-t1")
        self.assert_ok(rolled_back)
        self.assertTrue(rolled_back["contentChanged"])
        self.assertEqual(rolled_back["project"]["steps"], 1)

        presence = discover_instances(self.root)[0]
        self.assertEqual(presence["revision"], runner.ask("get_json")["revision"])

    def test_hostile_files_do_not_stop_the_runner(self):
        runner = self.start_runner()

        # A request that is a symbolic link to a file elsewhere.
        outside = os.path.join(self.temp, "outside.json")
        with open(outside, "w") as f:
            f.write(json.dumps(runner.make_request("get_json", request_id="linked")))
        os.symlink(outside, os.path.join(runner.requests, "linked.json"))
        self.assert_error(runner.wait_for_response("linked"), "INVALID_REQUEST", "Request files cannot be symbolic links")
        self.assertTrue(os.path.isfile(outside))
        # The request goes once its response is written: just after it, not before.
        self.assertTrue(wait_until(lambda: not os.path.lexists(os.path.join(runner.requests, "linked.json"))))

        # A named pipe: opening it for a blocking read would hang the message thread.
        os.mkfifo(os.path.join(runner.requests, "pipe.json"))
        self.assert_error(runner.wait_for_response("pipe"), "INVALID_REQUEST", "Request file is empty")

        # Deep nesting.
        deep = runner.make_request("get_json", request_id="deep")
        deep["extra"] = json.loads("[" * 200 + "]" * 200)
        runner.write_atomically("deep.json", json.dumps(deep).encode("utf-8"))
        self.assert_error(runner.wait_for_response("deep"), "INVALID_REQUEST", "Request is not a JSON object")

        # 4 MiB + 1 byte.
        runner.write_atomically("big.json", b" " * (4 * 1024 * 1024 + 1))
        self.assert_error(runner.wait_for_response("big"), "MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit")

        # A body that claims another request's id is answered under its own file name.
        mismatched = runner.make_request("get_json", request_id="someone-else")
        runner.write_atomically("mine.json", json.dumps(mismatched).encode("utf-8"))
        answer = runner.wait_for_response("mine")
        self.assert_error(answer, "INVALID_REQUEST", "Request filename must match requestId")
        self.assertFalse(os.path.exists(os.path.join(runner.responses, "someone-else.json")))

        # A blocked response path: the request waits, everything else is still answered.
        os.mkdir(os.path.join(runner.responses, "blocked.json"))
        blocked = runner.make_request("get_json", request_id="blocked")
        runner.write_atomically("blocked.json", json.dumps(blocked).encode("utf-8"))
        self.assert_ok(runner.ask("get_json"))
        time.sleep(0.3)
        self.assertTrue(os.path.isfile(os.path.join(runner.requests, "blocked.json")))
        os.rmdir(os.path.join(runner.responses, "blocked.json"))
        self.assert_ok(runner.wait_for_response("blocked"))

        # Still alive and answering, and nothing was left behind in requests.
        self.assertIsNone(runner.process.poll())
        self.assert_ok(runner.ask("get_json"))
        # A request file is removed just after its answer is written.
        deadline = time.time() + RESPONSE_TIMEOUT_S
        while [n for n in os.listdir(runner.requests) if n.endswith(".json")] and time.time() < deadline:
            time.sleep(0.02)
        self.assertEqual([n for n in os.listdir(runner.requests) if n.endswith(".json")], [])

        # No hostile input reached a debug assertion inside the runner.
        self.assertNotIn("Assertion", runner.log())

    def test_two_runners(self):
        first = self.start_runner()
        second = self.start_runner()
        self.assertNotEqual(first.instance_id, second.instance_id)
        self.assertNotEqual(first.folder, second.folder)
        self.assertEqual(len(discover_instances(self.root)), 2)

        misdirected = first.make_request("get_json")
        misdirected["instanceId"] = second.instance_id
        first.write_atomically(misdirected["requestId"] + ".json", json.dumps(misdirected).encode("utf-8"))
        answer = first.wait_for_response(misdirected["requestId"])
        self.assert_error(answer, "WRONG_INSTANCE", "Request targets a different plugin instance")
        self.assertEqual(answer["instanceId"], first.instance_id)

        self.assertEqual(second.stop(), 0)
        self.assertFalse(os.path.exists(second.folder))
        self.assertTrue(os.path.isfile(os.path.join(first.folder, "presence.json")))
        self.assert_ok(first.ask("get_json"))

        self.assertEqual(first.stop(), 0)
        self.assertFalse(os.path.exists(first.folder))
        self.assertEqual(discover_instances(self.root), [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: bridge_blackbox_test.py <KadroBridgeRunner>")
    RUNNER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
