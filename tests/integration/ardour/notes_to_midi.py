"""Writes the notes Ardour recorded (the "  note ..." lines of record_plugin_midi.lua) as a
Standard MIDI File at Ardour's default 120 BPM, so that a synthesiser can play them.

usage: notes_to_midi.py <recorded notes> <out.mid>
"""

import re
import struct
import sys

TICKS_PER_BEAT = 1920  # Ardour's beat ticks, as the recording prints them
TEMPO_US_PER_BEAT = 500000


def ticks(text):
    beats, rest = text.split(":")
    return int(beats) * TICKS_PER_BEAT + int(rest)


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def main():
    events = []
    pattern = re.compile(r"note (\d+) ch (\d+) vel (\d+) time\(beats\) (\d+:\d+) len (\d+:\d+)")
    for line in open(sys.argv[1]):
        m = pattern.search(line)
        if not m:
            continue
        note, channel, velocity = int(m.group(1)), int(m.group(2)) - 1, int(m.group(3))
        start = ticks(m.group(4))
        # Note-offs sort before note-ons at the same tick, as a held note ends where the next begins.
        events.append((start, 1, bytes([0x90 | channel, note, velocity])))
        events.append((start + ticks(m.group(5)), 0, bytes([0x80 | channel, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))

    track = bytearray(b"\x00\xff\x51\x03" + TEMPO_US_PER_BEAT.to_bytes(3, "big"))
    now = 0
    for tick, _, message in events:
        track += variable_length(tick - now) + message
        now = tick
    track += b"\x00\xff\x2f\x00"
    with open(sys.argv[2], "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT))
        out.write(b"MTrk" + struct.pack(">I", len(track)) + track)
    print(f"{len(events) // 2} notes written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
