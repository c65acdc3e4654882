#!/usr/bin/env python3
"""A second implementation of the chaos variant of a pattern, written from the rules rather
than from our C++ code. It prints the row texts that tests/core/ChaosVariantTests.cpp
expects.

Run: python3 tools/reference/chaos_reference.py
"""

M32 = 0xFFFFFFFF
BD, SN, D1, D2, CH, OH = range(6)
BASES = {BD: (4, 6, 4), SN: (6, 34, 28), D1: (8, 38, 34), D2: (8, 38, 34), CH: (42, 10, 12), OH: (30, 16, 14)}
LEVEL = {"x": 110, "X": 110, "g": 70, "G": 70, "a": 127, "A": 127}


def fnv1a(text):
    h = 0x811C9DC5
    for b in text.encode("utf-8"):
        h = ((h ^ b) * 16777619) & M32
    return h


def chaos_hash(category, name, row, text, step, salt):
    return fnv1a("%s|%s|%d|%d|%d|%s" % (category, name, row, step, salt, text))


def parse(text):
    vel, subs = [0] * 32, [[] for _ in range(32)]
    data, i, j = text.encode("utf-8"), 0, 0
    while i < len(data) and j < 32:
        c = chr(data[i])
        if c == "[":
            i += 1
            group = []
            while i < len(data) and chr(data[i]) != "]":
                group.append(LEVEL.get(chr(data[i]), 0))
                i += 1
            i += 1  # the "]"
            group = group[:9]
            if group:
                vel[j], subs[j] = group[0], group
        elif c in "23456789":
            vel[j], subs[j] = 110, [110] * int(c)
            i += 1
        else:
            vel[j] = LEVEL.get(c, 0)
            i += 1
        j += 1
    return vel, subs, max(16, j)


def encode(vel, subs, length):
    out = ""
    for i in range(length):
        v, s = vel[i], subs[i]
        if v <= 0:
            out += "."
        elif len(s) < 2:
            out += "a" if v >= 120 else ("x" if v >= 100 else "g")
        elif all(x == 110 for x in s) and len(s) <= 9:
            out += str(len(s))
        else:
            out += "[" + "".join("a" if x >= 120 else "x" if x >= 100 else "." if x <= 0 else "g" for x in s) + "]"
    return out


def chaos_row(category, name, row, text):
    ovel, osubs, olen = parse(text)
    vel, subs, length = list(ovel), [list(s) for s in osubs], olen
    L = min(olen, 32)
    if L <= 0 or not any(ovel[k] > 0 for k in range(L)):
        return text
    h = lambda step, salt: chaos_hash(category, name, row, text, step, salt)
    tail_len = min(L, max(4, L // 4))
    tail_start = L - tail_len
    X = 127 if max(ovel) >= 120 else 110
    G = 70
    A, B, C = BASES.get(row, (12, 0, 14))
    if sum(1 for k in range(L) if ovel[k] > 0) > L // 2:
        B = max(6, B - 8)
    changed = [False]
    shapes = [[G, X], [X, G], [G, G, X], [X, G, X], [G, X, G, X], [G, G, X, G, X]]

    def ratchet(k, seed):
        if k < length:
            s = shapes[seed % 6]
            vel[k], subs[k] = s[0], list(s)
            changed[0] = True

    def single(k, v):
        if k < length:
            vel[k], subs[k] = v, []
            changed[0] = True

    snare_or_drum = row in (SN, D1, D2)
    anchor_pos = lambda k: (row == BD and k in (0, 8)) or (row == SN and k in (4, 12))
    hit = lambda v_, k: 0 <= k < 32 and v_[k] > 0
    for k in range(L):
        v = ovel[k]
        h81, h103, h115 = h(k, 81), h(k, 103) % 100, h(k, 115) % 100
        anchor = v > 0 and anchor_pos(k)
        neighbour = (k - 1 >= 0 and hit(ovel, k - 1)) or (k + 1 < min(olen, 32) and hit(ovel, k + 1))
        if k < tail_start - 1:
            continue
        if k == tail_start - 1:
            if snare_or_drum:
                if v > 0 and not osubs[k] and h103 < 12:
                    ratchet(k, h103)
                elif v == 0 and h115 < 24 and (neighbour or h115 < 12):
                    single(k, G)
            continue
        late = k >= L - 2 and snare_or_drum
        D = min(A + 10, 55)
        R = min(B + 20, 65) if late else min(B + 10, 50)
        S = min(C + 20, 65) if late else min(C + 14, 55)
        if v > 0:
            if anchor:
                pass
            elif h81 % 100 < D:
                single(k, 0)
            elif not osubs[k] and SN <= row <= OH and h103 < S:
                ratchet(k, h103)
            elif row in (CH, OH) and v >= 100 and h115 < 20:
                single(k, G)
        else:
            if k % 4 == 0 or h115 >= R or (not snare_or_drum and h115 >= R // 3) or (not neighbour and h115 >= R // 2):
                continue
            single(k, X if h115 % 9 == 0 else G)
    if not any(vel[k] > 0 for k in range(min(length, 32))):
        single(tail_start + h(0, 177) % tail_len, X)
    elif not changed[0]:
        o = h(0, 145) % tail_len
        done = False
        for j in range(tail_len):
            k = tail_start + (j + o) % tail_len
            if hit(vel, k) and not anchor_pos(k):
                ratchet(k, h(k, 167))
                done = True
                break
        if not done:
            k = tail_start + h(0, 195) % tail_len
            # a ghost never replaces an anchor's hit
            if not (hit(vel, k) and anchor_pos(k)):
                single(k, G)
    return encode(vel, subs, length)


if __name__ == "__main__":
    rows = {BD: "x...x...x...x...", SN: "....x..g....x..g", D1: "x.x.x.x.x.x.x.x.x.x.x.x.",
            D2: "..3...[gx]...x...", CH: "xxxxxxxxxxxxxxxx", OH: "..x...x...x...x.x...x...x...x..."}
    for category, name in (("Funk", "Groove"), ("Breakbeats", "Amen")):
        print("// %s / %s" % (category, name))
        for row, text in rows.items():
            print('{ %d, "%s" },' % (row, chaos_row(category, name, row, text)))
