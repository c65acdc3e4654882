#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets whose inputs are framed (a selector byte, lengths,
switches): corpus/project-files, user-files, bridge, http-answer, midi-input and wrapper-state. Each seed
reaches one reader or operation past its framing. Run from anywhere; it rewrites only the
files it names."""

import json
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def j(value):
    return json.dumps(value, separators=(",", ":")).encode()


project = {
    "activeSectionIndex": 1,
    "sectionPlaybackMode": "advanceSections",
    "sections": [
        {"name": "Intro", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0,
         "sequence": [{"name": "Kick In", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Verse", "repeatCount": 2, "speed": 4, "humanize": 100, "drift": 5, "chaos": 0,
         "sequence": [{"name": "Groove", "repeatCount": 8,
                       "instruments": {"BD": "x.x.....x.x.....", "SN": "....a..g....a...", "CH": "x.x.x.x.x.x.x.x."},
                       "probabilities": {"CH": [100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 0]}},
                      {"name": "Fill", "instruments": {"SN": "....x...xxxx....", "D1": "x..............."}}]},
    ],
}


def envelope(**changes):
    e = {"format": "ostrel-plugin-project", "version": 2, "projectId": "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
         "plugin": "Kadro", "name": "Song", "description": "A song", "savedAt": "2026-01-01T10:00:00.000Z",
         "project": project}
    e.update(changes)
    return {k: v for k, v in e.items() if v is not None}


# project-files: 0 file, 1 folder, 2 JSON panel
write("project-files", "file-valid", b"\x00" + j(envelope()))
write("project-files", "file-pretty", b"\x00" + json.dumps(envelope(), indent=2).encode())
write("project-files", "file-other-plugin", b"\x00" + j(envelope(plugin="Other")))
write("project-files", "file-version-1", b"\x00" + j(envelope(version=1)))
write("project-files", "file-bad-id", b"\x00" + j(envelope(projectId="nope")))
write("project-files", "file-no-name", b"\x00" + j(envelope(name="  ")))
write("project-files", "file-no-project", b"\x00" + j(envelope(project=None)))
routed = json.loads(json.dumps(project))
routed["sections"][0]["sequence"][0]["note_mappings"] = {"BD": 36}
write("project-files", "file-routing", b"\x00" + j(envelope(project=routed)))
write("project-files", "file-not-json", b"\x00{\"format\": \"ostrel-plugin-project\", ")


def entry(kind, name, body=b""):
    name = name.encode()
    return bytes([kind, len(name)]) + name + bytes([len(body)]) + body


write("project-files", "folder-mixed",
      b"\x01" + bytes([6]) + entry(0, "Beat 2.json", b"{\"name\": \"Two\"}") + entry(0, "beat 10.json", b"[]")
      + entry(1, "folder.json") + entry(2, "link.json") + entry(3, "pipe.json") + entry(0, ".hidden.json", b"{}")
      + "~/../Evil name?.json".encode())
write("project-files", "folder-typed-dots", b"\x01\x00...name")
# names JUCE's getChildFile resolves outside the folder ("~x.json" is a path in the working
# folder), and folders of dots only, which JUCE's directory iterator never lists or removes
write("project-files", "folder-tilde-pipe", b"\x01\x01" + entry(3, "~x.json"))
write("project-files", "folder-dots",
      b"\x01\x03" + entry(1, "....") + entry(1, "...") + entry(0, "~song.json", b"{\"name\": \"Tilde\"}"))

sections_doc = {"activeSectionIndex": 0, "sections": [
    {"name": "A", "sequence": [{"name": "P", "instruments": {"BD": "x...x...x...x...", "OH": "..a...a...a...a."}}]}]}
write("project-files", "panel-sections", b"\x02" + j(sections_doc))
write("project-files", "panel-portable", b"\x02" + j(project))
write("project-files", "panel-sequence",
      b"\x02" + j({"section": "Chorus", "sequence": [{"name": "One", "instruments": {"SN": "....x.......x..."}},
                                                     {"name": "Two", "repeatCount": 3, "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]}))
write("project-files", "panel-pattern",
      b"\x02" + j({"section": "Solo", "name": "Alone", "category": "Mine", "instruments": {"BD": "x..x..x..x..x..x", "D2": "g.g.g.g.g.g.g.g."},
                   "probabilities": {"BD": [100, 0, 0, 55, 0, 0, 5, 0, 0, 100, 0, 0, 100, 0, 0, 100]}}))
write("project-files", "panel-pattern-routing",
      b"\x02" + j({"name": "Routed", "instruments": {"BD": "x...x...x...x..."}, "note_mappings": {"BD": 35}, "clock_divisions": {"BD": 2}}))

# user-files: 0 user patterns, 1 settings, 2 auto-advance, 3 start-up kit, 4 kit folder
write("user-files", "patterns",
      b"\x00" + j([{"name": "Mine", "category": "", "instruments": {"BD": "x...x...x...x..."}},
                   5, {"name": "  "}, {"name": "Odd", "probabilities": {"BD": [7]}, "instruments": {"BD": "x"}}]))
write("user-files", "patterns-not-array", b"\x00{\"name\": \"x\"}")
write("user-files", "settings",
      b"\x01\x0c" + j({"schema": 1, "ui": {"theme": "nord", "themeMode": "light"}, "telemetry": {"installationId": "abc", "enabled": True},
                       "updates": {"last_checked_utc": "2026-01-01T00:00:00Z"}, "sibling": {"x": [1, 2, {"y": None}]}}))
write("user-files", "settings-not-object", b"\x01\x05[1, 2, 3]")
write("user-files", "settings-bad-json", b"\x01\x05{\"ui\": ")
write("user-files", "auto-advance",
      b"\x02\x81" + j({"autoAdvance": True, "changedAtMs": 1765000000000, "source": "0123456789abcdef0123456789abcdef",
                       "section": 1, "sections": ["Intro", "Verse"]}))
write("user-files", "auto-advance-future", b"\x02\x10" + j({"autoAdvance": False, "changedAtMs": 9000000000000000, "section": -5}))
write("user-files", "startup-kit", b"\x03gm_standard\n")
write("user-files", "startup-kit-unknown", b"\x03  no_such_kit  ")

kit = {"name": "Fuzz Kit", "vendor": "Me", "description": "", "instruments": {
    row: {"notes": [36 + i, 40 + i], "labels": ["A", "B"], "default_index": 0, "channel": 10}
    for i, row in enumerate(["BD", "SN", "D1", "D2", "CH", "OH"])}}


def kit_entry(kind, name, body):
    name = name.encode()
    return bytes([kind, len(name)]) + name + struct.pack(">H", len(body)) + body


user_kit = dict(kit, id="fuzz_kit")
legacy_kit = {"id": "old_kit", "name": "Old", "note_mappings": {"BD": 36, "SN": 38, "CH": 42}, "channel": 10}
write("user-files", "kit-folder",
      b"\x04" + bytes([7]) + kit_entry(0, "fuzz_kit.json", j(user_kit)) + kit_entry(0, "copy.json", j(user_kit))
      + kit_entry(1, "old_kit.json", j(legacy_kit)) + kit_entry(0, "gm_standard.json", j(dict(kit, id="gm_standard")))
      + kit_entry(2, "dir.json", b"") + kit_entry(3, "link.json", b"") + kit_entry(5, "empty.json", b""))
write("user-files", "kit-folder-pipe", b"\x04\x02" + kit_entry(4, "pipe.json", b"") + kit_entry(0, "startup-kit.txt", b"fuzz_kit"))
# "~" is the home folder to JUCE's getChildFile: the harness once wrote and removed it
write("user-files", "kit-folder-home", bytes([4, 1, 0, 1]) + b"~" + bytes([0, 0]))
write("user-files", "kit-folder-dots",
      b"\x04\x03" + kit_entry(2, "....", b"") + kit_entry(0, "~fuzz_kit.json", j(user_kit)) + kit_entry(4, "~pipe.json", b""))

# bridge: switches byte, then requests separated by "\n@@\n"
sep = b"\n@@\n"


def request(operation, **fields):
    r = {"format": "ostrel-mcp-request", "version": 1, "requestId": "r-" + operation, "instanceId": "x",
         "operation": operation, "createdAtMs": 0, "expiresAtMs": 0}
    r.update(fields)
    return j(r)


portable = json.loads(json.dumps(project))
write("bridge", "get-json", b"\x00" + request("get_json"))
write("bridge", "validate-json", b"\x00" + request("validate_json", project=portable))
write("bridge", "set-json-undo", b"\x00" + request("set_json", project=portable, expectedRevision=0, changeId="c1")
      + sep + request("get_json") + sep + request("undo", expectedRevision=0, changeId="c2"))
write("bridge", "set-json-invalid", b"\x00" + request("set_json", project=routed, expectedRevision=0, changeId="c1"))
write("bridge", "transaction", b"\x00" + request("prepare_set", project=portable, expectedRevision=0, changeId="c1", transactionId="t1")
      + sep + request("commit", transactionId="t1") + sep + request("finalize", transactionId="t1")
      + sep + request("get_transaction_status", transactionId="t1"))
write("bridge", "transaction-rollback", b"\x00" + request("prepare_set", project=portable, expectedRevision=0, changeId="c1", transactionId="t1")
      + sep + request("rollback", transactionId="t1"))
write("bridge", "kit-list", b"\x00" + request("kadro_list_output_profiles", payload={}))
kit_body = dict(kit)
write("bridge", "kit-create-update-delete",
      b"\x00" + request("kadro_validate_output_profile", payload={"profile": kit_body})
      + sep + request("kadro_create_output_profile", payload={"profile": kit_body, "activate": False})
      + sep + request("kadro_update_output_profile", payload={"profileId": "$created", "expectedRevision": "$revision", "profile": dict(kit_body, name="Renamed")})
      + sep + request("kadro_delete_output_profile", payload={"profileId": "$created", "expectedRevision": "$revision"}))
write("bridge", "kit-create-activate-get", b"\x00" + request("kadro_create_output_profile", payload={"profile": kit_body, "activate": False})
      + sep + request("kadro_set_active_output_profile", payload={"profileId": "$created"})
      + sep + request("kadro_get_output_profile", payload={"profileId": "$created"}) + sep + request("get_json"))
write("bridge", "kit-get-set-active",
      b"\x00" + request("kadro_get_output_profile", payload={"profileId": "gm_standard"})
      + sep + request("kadro_set_active_output_profile", payload={"profileId": "multi_channel"}))
write("bridge", "raw-envelope", b"\x07" + request("get_json"))
write("bridge", "not-json", b"\x00{\"format\": ")

# http-answer: 0 update feed / 1 support, status (2 bytes), running version index, body
def answer(kind, status, version, body):
    return bytes([kind]) + struct.pack(">H", status) + bytes([version]) + body


write("http-answer", "update-offer", answer(0, 200, 0, j({"latest_version": "1.4.0", "download_url": "https://example.org/k.zip",
                                                          "release_notes_url": "https://example.org/notes"})))
write("http-answer", "update-unsafe-link", answer(0, 200, 0, j({"latest_version": "9", "download_url": "javascript:alert(1)",
                                                                "release_notes_url": "http://example.org/"})))
write("http-answer", "update-same", answer(0, 200, 1, j({"latest_version": "v1.4.0", "download_url": "https://example.org/"})))
write("http-answer", "update-error-page", answer(0, 503, 0, b"<html>busy</html>"))
write("http-answer", "update-huge-version", answer(0, 200, 2, j({"latest_version": "99999999999.1", "download_url": "https://a.b/"})))
write("http-answer", "support-ok", answer(1, 200, 0, j({"ok": True, "requestId": "  R-1 "})))
write("http-answer", "support-message", answer(1, 400, 0, j({"ok": False, "message": "Line one\nline\ttwo\u007f" + "x" * 400})))
write("http-answer", "support-429", answer(1, 429, 0, b""))
write("http-answer", "support-bad-utf8", answer(1, 500, 0, b"{\"message\": \"\xff\xfe\xc3\""))

# midi-input: sample rate, 4 patterns of 6x16 steps and a repeat byte, 6 knob bytes, mutes, then operations
random.seed(7)


def header(rate, density):
    h = bytes([rate])
    for _ in range(4):
        h += bytes(random.choice([1, 2, 3, 4, 5, 6]) if random.random() < density else 0 for _ in range(96)) + bytes([random.randrange(2)])
    return h + bytes([20, 10, 30, 0, 0, 0])


def block(size, transport, events, jump=0, tempo=0):
    b = bytes([0]) + struct.pack(">H", size) + bytes([transport])
    if transport & 2:
        b += struct.pack(">H", jump)
    if transport & 4:
        b += bytes([tempo])
    b += bytes([len(events)])
    for offset, data, length in events:
        b += struct.pack(">H", offset) + bytes(data) + bytes([length - 1])
    return b


write("midi-input", "play-and-input", header(0, 0.5) + block(512, 1, [(0, [0x90, 36, 100], 3), (10, [0x80, 36, 0], 3)])
      + block(1024, 1, []) + block(300, 1, [(5, [0x99, 38, 127], 3)]) + block(0, 1, []) + block(4096, 0, []))
write("midi-input", "capture", header(1, 0.3) + bytes([6]) + block(256, 1, [(3, [0xb0, 1, 2], 3), (9, [0x90, 60, 0], 3), (12, [0x91, 61, 5], 3)])
      + bytes([6]) + block(256, 1, []))
write("midi-input", "audition", header(0, 0.2) + bytes([4, 0, 40, 9]) + bytes([4, 1, 41, 10]) + block(128, 1, [])
      + bytes([4, 2, 41, 10]) + bytes([5, 0]) + block(128, 0, []) + bytes([4, 1, 42, 1]) + block(64, 1, []))
write("midi-input", "jumps-and-tempo", header(2, 0.8) + block(700, 7, [], jump=300, tempo=80) + block(700, 1, [])
      + block(33, 3, [], jump=5) + block(2048, 5, [], tempo=255) + bytes([7, 1]) + block(100, 1, []) + bytes([7, 0]) + block(100, 1, []))
write("midi-input", "odd-messages", header(3, 0.4) + block(64, 1, [(0, [0xf0, 1, 0xf7], 3), (1, [0xff, 0, 0], 1), (2, [0xe0, 0, 64], 3),
                                                                 (3, [0xb0, 123, 0], 3), (4, [0x90, 200, 200], 3), (5, [0x12, 0x34, 0x56], 2)]))


# wrapper-state: byte 0 = form (bits 0-1: 0 raw, 1 + tail name, 2 own state + rest + tail name),
# bit 2 a stream without its size, bits 3-5 the most bytes a read hands over (0: all)
def tail(part, private_size):
    return part + struct.pack("<Q", private_size) + b"JUCEPrivateData"


root = b"VC2!" + struct.pack("<I", 14) + b"<KadroState/>\0"
private = b"JUCEPrivateData\0" + b"\x01\x01" + b"Bypass\0" + b"\x01\x01\x02" + b"\x00"   # Bypass = true
write("wrapper-state", "reported", b"\x00" + tail(root, 0x0000FFFFFFFFFFFF))
write("wrapper-state", "reported-unsized-chunks", b"\x0c" + tail(root, 0x0000FFFFFFFFFFFF))
write("wrapper-state", "huge-size", b"\x00" + tail(root, 0xFFFFFFFFFFFFFFFF))
write("wrapper-state", "one-too-large", b"\x00" + tail(root, len(root) - 7))
write("wrapper-state", "offset-below-start", b"\x00" + tail(root, len(root) + 1))
write("wrapper-state", "exactly-fitting", b"\x00" + tail(root, len(root) - 8))
write("wrapper-state", "zero", b"\x00" + tail(root, 0))
write("wrapper-state", "trailer-without-root", b"\x00" + tail(bytes(8) + private, len(private)))
write("wrapper-state", "size-in-the-fuzzers-hands", b"\x01" + root + struct.pack("<Q", 0x7FFFFFFF))
write("wrapper-state", "own-state-with-bypass", b"\x02" + bytes(8) + private + struct.pack("<Q", len(private)))
write("wrapper-state", "own-state-with-bypass-chunks", b"\x16" + bytes(8) + private + struct.pack("<Q", len(private)))
counted_children = b"JUCEPrivateData\0" + b"\x00" + b"\x04\xff\xff\xff\x7f"
counted_values = b"JUCEPrivateData\0" + b"\x04\xff\xff\xff\x7f"
nested_array = b"JUCEPrivateData\0" + b"\x01\x01" + b"Bypass\0" + b"\x01\x20\x07" + b"\x04\xff\xff\xff\x7f" + b"\x00"
for name, data in (("child-count-past-its-bytes", counted_children), ("value-count-past-its-bytes", counted_values),
                   ("array-count-past-its-bytes", nested_array)):
    write("wrapper-state", name, b"\x02" + bytes(8) + data + struct.pack("<Q", len(data)))
write("wrapper-state", "not-a-state", b"\x04hello, not a state")
