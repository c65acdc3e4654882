"""Checks rendered drums by ear, as numbers: where the sound starts, that it dies away as a
drum's does, and where it is silent.

An onset is a millisecond whose peak is above the floor and far above every peak of the
20 ms before its attack (a new hit, not the tail of an earlier one). The onsets found must
be the expected ones, each within the tolerance, and nothing more. Each hit must fall by
DECAY_DB within DECAY_MS, as a drum does and a ringing, pitched note does not. In each
silent window the peak must stay SILENCE_BELOW_DB under the loudest hit: what is left there
is the decay of earlier hits and the synthesiser's reverb, not a new sound.

usage: check_drum_audio.py <file.wav> --onsets-ms 0,250,... --silent-ms 1125-2000,...
"""

import argparse
import math
import struct
import sys

FRAME_MS = 1
LOOK_BACK_MS = 20
ATTACK_MS = 3         # a hit may take a few milliseconds to rise
RISE = 8.0            # a hit is at least 18 dB above the 20 ms before its attack
ONSET_FLOOR_DB = -40.0
PEAK_MS = 30          # a hit's peak is within this much of its onset
DECAY_DB = 30.0
DECAY_MS = (200, 240) # before the next hit, 250 ms later in the tested pattern
SILENCE_BELOW_DB = 40.0
TOLERANCE_MS = 5
DEBOUNCE_MS = 40


def read_wav(path):
    """The samples of a WAV file as a list of frames' peak over channels, and its rate."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = chunk
        elif cid == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise ValueError(f"{path} has no fmt or data chunk")
    tag, channels, rate = struct.unpack_from("<HHI", fmt, 0)
    bits = struct.unpack_from("<H", fmt, 14)[0]
    if tag == 0xFFFE:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    width = bits // 8
    count = len(body) // width
    if tag == 3 and bits == 32:
        values = struct.unpack(f"<{count}f", body[:count * 4])
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f"<{count}h", body[:count * 2])]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, count * 3, 3)]
    elif tag == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack(f"<{count}i", body[:count * 4])]
    else:
        raise ValueError(f"unsupported WAV format {tag} with {bits} bits")
    peaks = [max(abs(v) for v in values[i:i + channels]) for i in range(0, len(values) - channels + 1, channels)]
    return peaks, rate


def envelope(peaks, rate):
    """The peak of each millisecond."""
    frames = len(peaks) * 1000 // (rate * FRAME_MS)
    bounds = [i * rate * FRAME_MS // 1000 for i in range(frames + 1)]
    return [max(peaks[bounds[i]:bounds[i + 1]]) for i in range(frames)]


def db(value):
    return 20 * math.log10(value) if value > 0 else -math.inf


def onsets(env):
    found, last = [], -DEBOUNCE_MS
    floor = 10 ** (ONSET_FLOOR_DB / 20)
    for i, value in enumerate(env):
        before = max(env[max(0, i - LOOK_BACK_MS - ATTACK_MS):max(0, i - ATTACK_MS)], default=0.0)
        if value > floor and value > RISE * before and i - last >= DEBOUNCE_MS:
            found.append(i * FRAME_MS)
            last = i
    return found


def ranges(text):
    return [tuple(int(x) for x in part.split("-")) for part in text.split(",") if part]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wav")
    parser.add_argument("--onsets-ms", required=True)
    parser.add_argument("--silent-ms", required=True)
    args = parser.parse_args()

    peaks, rate = read_wav(args.wav)
    env = envelope(peaks, rate)
    expected = [int(x) for x in args.onsets_ms.split(",")]
    found = onsets(env)
    print(f"audio: {len(env)} ms at {rate} Hz, peak {db(max(env)):.1f} dBFS")
    print("onsets expected (ms):", expected)
    print("onsets found (ms):   ", found)

    failures = []
    unmatched = list(found)
    hits = []
    for want in expected:
        near = [t for t in unmatched if abs(t - want) <= TOLERANCE_MS]
        if near:
            unmatched.remove(near[0])
            hits.append(near[0])
        else:
            failures.append(f"no onset at {want} ms")
    failures += [f"an onset at {t} ms where no step plays" for t in unmatched]

    for t in hits:
        peak = db(max(env[t // FRAME_MS:(t + PEAK_MS) // FRAME_MS], default=0.0))
        tail = db(max(env[(t + DECAY_MS[0]) // FRAME_MS:(t + DECAY_MS[1]) // FRAME_MS], default=0.0))
        print(f"hit at {t} ms: peak {peak:.1f} dBFS, {DECAY_MS[0]}-{DECAY_MS[1]} ms later {tail - peak:.1f} dB")
        if tail > peak - DECAY_DB:
            failures.append(f"the hit at {t} ms rings on: {tail - peak:.1f} dB after {DECAY_MS[0]} ms, "
                            f"a drum falls by {DECAY_DB:.0f} dB")

    loudest_hit = db(max(env, default=0.0))
    for start, end in ranges(args.silent_ms):
        loudest = db(max(env[start // FRAME_MS:end // FRAME_MS], default=0.0))
        print(f"silence {start}-{end} ms: peak {loudest:.1f} dBFS, {loudest_hit - loudest:.1f} dB under the loudest hit")
        if loudest > loudest_hit - SILENCE_BELOW_DB:
            failures.append(f"sound between {start} and {end} ms ({loudest:.1f} dBFS)")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the drums sound where the steps are and nowhere else, and die away as drums do")
    return 0


if __name__ == "__main__":
    sys.exit(main())
