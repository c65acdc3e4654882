#!/usr/bin/env python3
"""A second, independent renderer of one engine row, written from the rendering rules
rather than from our C++ code. It prints the expected events that
tests/core/BlockRendererTests.cpp checks, so a change in the C++ renderer that moves a
note shows up as a test failure instead of being copied into the expectations.

Run: python3 tools/reference/render_reference.py
"""

import math
import struct

M32 = 0xFFFFFFFF
M64 = 0xFFFFFFFFFFFFFFFF


def f32(x):
    """Rounds to single precision (one IEEE operation done in double, then rounded, is
    exact for + - * /)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def mix(h, key):
    y = (h ^ key) & M32
    y = (y ^ (y >> 16)) & M32
    y = (y * 0x45D9F3B) & M32
    return (y ^ (y >> 16)) & M32


def unit(x):
    return f32(float(x % 10000) / 10000.0)


def chance_hash(row, step, i):
    n = (row * 0x9E3779B97F4A7C15 + step * 0xD1B54A32D192ED03 + 0x9E3779B97F4A7C15 + i) & M64
    n ^= n >> 30
    n = (n * 0xBF58476D1CE4E5B9) & M64
    n ^= n >> 27
    n = (n * 0x94D049BB133111EB) & M64
    n ^= n >> 31
    return n


def row_salt(row):
    return (row * 0x9E3779B1) & M32


def trunc(x):
    return int(x)  # toward zero


def render_row(row, velocity, chance, subhits, length, notes, channel, octave,
               start, end, humanize, drift, chaos, sr, bpm, num_samples):
    """velocity, chance, subhits: per step lists (length entries)."""
    spb = sr * 60.0 / bpm
    events = []

    def base_offset(b):
        v = round(max(0.0, (b - start) * spb))  # round() is half to even
        return int(min(max(v, 0), num_samples - 1))

    def push(s, p, w, offset):
        if humanize > 0.001:
            u = unit(mix(((s * 0x85EBCA77) & M32) ^ row_salt(row), 0xF1509602))
            w = w + trunc(f32(f32(f32(u - 0.5) * f32(humanize * f32(0.45))) * w))
            w = min(max(w, 1), 127)
        if drift > 0.001:
            h = ((s * 0x85EBCA77 - p * 0x35D0B3FB) & M32) ^ row_salt(row)
            u = unit(mix(h, 0xC745F00B))
            w = w - trunc(f32(f32(f32(u - 0.5) * -30.0) * drift))
            w = min(max(w, 1), 127)
        if row in (4, 5) and w > 0:
            w = min(max(round(f32(w * f32(0.85))), 1), 127)
        offset = min(max(offset, 0), num_samples - 1)
        for n in notes:
            events.append((row, min(max(n + 12 * octave, 0), 127), w, offset, channel))

    for i in range(math.floor(start * 4), math.ceil(end * 4)):
        s = ((i % length) + length) % length
        p = math.floor(i / length) & M32
        t = i * 0.25
        v = velocity[s]
        if chaos > 0.001:
            h = ((p * 0x501B167C - s * 0x7A143589) & M32) ^ row_salt(row)
            x = mix(h, 0xDA743B95)
            u = unit(x)
            if v > 0 and u < f32(f32(0.05) * chaos):
                v = 0
            elif v <= 0 and u > f32(1.0 - f32(f32(0.1) * chaos)):
                v = 40 + x % 30
        if v <= 0:
            continue
        c = chance[s]
        if c >= 100:
            plays = True
        elif c <= 0:
            plays = False
        else:
            plays = chance_hash(row, s, i) % 100 < c
        in_block = start <= t < end
        if not plays:
            if in_block:
                for n in notes:
                    events.append((row, min(max(n + 12 * octave, 0), 127), 0, base_offset(t), channel))
            continue
        sub = subhits[s]
        if len(sub) >= 2:
            k = min(len(sub), 9)
            q = 0.25 / k
            for j in range(k):
                w = sub[j]
                r = j * q + t
                if w <= 0 or not (start <= r < end):
                    continue
                offset = base_offset(r)
                if humanize > 0.001 and j % 2 == 1:
                    e = f32(humanize * f32(0.75))
                    offset += trunc(e * q * spb)
                if drift > 0.001:
                    h = ((s * 0x3B35E8A6 - j * 0x7A143589 - p * 0x3A57806F) & M32) ^ row_salt(row)
                    u = unit(mix(h, 0x5BCC6398))
                    g = f32(f32(drift * -20.0) * f32(u - 0.5))
                    offset -= trunc(g * sr / 1000.0)
                push(s, p, w, offset)
            continue
        if not in_block:
            continue
        offset = base_offset(t)
        if humanize > 0.001 and s % 2 == 1:
            e = f32(humanize * f32(0.75))
            offset += trunc(e * 0.25 * spb)
        if drift > 0.001:
            h = ((p * 0x113CC999 - s * 0x7A143589) & M32) ^ row_salt(row)
            u = unit(mix(h, 0xDA53D271))
            g = f32(f32(drift * -30.0) * f32(u - 0.5))
            offset -= trunc(g * sr / 1000.0)
        push(s, p, v, offset)
    return events


def parse(text):
    """Just enough of the notation for these cases: . x g a digits [groups]."""
    vel, subs = [], []
    i = 0
    levels = {"x": 110, "g": 70, "a": 127}
    while i < len(text):
        ch = text[i]
        if ch == "[":
            j = text.index("]", i)
            group = [levels.get(c, 0) for c in text[i + 1:j]]
            vel.append(group[0])
            subs.append(group)
            i = j + 1
            continue
        if ch.isdigit():
            vel.append(110)
            subs.append([110] * int(ch))
        else:
            vel.append(levels.get(ch, 0))
            subs.append([])
        i += 1
    while len(vel) < 16:
        vel.append(0)
        subs.append([])
    return vel, subs, len(vel)


def show(title, events):
    print("// " + title)
    for e in events:
        print("{ %d, %d, %d, %d, %d }," % e)
    print()


if __name__ == "__main__":
    print("// chance hash % 100 for row 1, step 3 at sixteenths 3, 19, 35, 51, 67")
    print([chance_hash(1, 3, i) % 100 for i in (3, 19, 35, 51, 67)])
    print("// row 0, step 0 at sixteenths -16, 0, 16, 1000000")
    print([chance_hash(0, 0, i) % 100 for i in (-16, 0, 16, 1000000)])
    print()

    # Chance 50 on every hit of a snare row, one bar at 120 bpm, 48 kHz, one block.
    vel, subs, length = parse("x.x.x.x.x.x.x.x.")
    show("snare, chance 50, pass 1 (beats 4..8)",
         render_row(1, vel, [50] * 16, subs, length, [38], 10, 0, 4.0, 8.0, 0, 0, 0, 48000.0, 120.0, 96000))

    # Humanize, drift and chaos at 1 on a snare with a ratchet and a closed hi-hat, pass 1.
    vel, subs, length = parse("x.g.a3..x.[gxa].x..")
    show("snare, humanize/drift/chaos 1, beats 4..8",
         render_row(1, vel, [100] * 16, subs, length, [38], 10, 0, 4.0, 8.0, 1.0, 1.0, 1.0, 48000.0, 120.0, 96000))
    vel, subs, length = parse("xxxxxxxxxxxxxxxx")
    show("closed hat, humanize 0.5, drift 0.25, chaos 1, beats 4..8",
         render_row(4, vel, [100] * 16, subs, length, [42], 10, 0, 4.0, 8.0, 0.5, 0.25, 1.0, 48000.0, 120.0, 96000))

    # The chaos hash: 32-bit FNV-1a of "category|name|row|step|salt|text".
    def fnv1a(text):
        h = 0x811C9DC5
        for b in text.encode("utf-8"):
            h = ((h ^ b) * 16777619) & M32
        return h

    for (category, name, row, step, salt, text) in [
            ("Funk", "Groove", 1, 13, 103, "....x.......x..."),
            ("Basic Patterns", "Init", 0, 0, 177, "x..............."),
            ("", "", -1, -7, 81, ""),
            ("Über", "Straße", 5, 31, 195, "[gxa]3.x"),
    ]:
        print("// chaosHash %r %r %d %d %d %r" % (category, name, row, step, salt, text))
        print(fnv1a("%s|%s|%d|%d|%d|%s" % (category, name, row, step, salt, text)))
