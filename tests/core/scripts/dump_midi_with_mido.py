#!/usr/bin/python3
"""Reads a Standard MIDI File with mido, an independent reader, and prints what it holds:

    type <file type>
    ticks_per_beat <n>
    track <index>
    <absolute tick> note_on|note_off <channel 1..16> <note> <velocity>
    <absolute tick> end_of_track

Exits with status 2 when the file does not parse, 3 when a track does not end with its
end-of-track, and 4 when mido is missing.
"""
import sys

try:
    import mido
except ImportError:
    sys.exit(4)


def main(path):
    try:
        midi = mido.MidiFile(path)
    except Exception as error:  # any parse failure is the file's fault
        print("unreadable:", error)
        return 2

    print("type", midi.type)
    print("ticks_per_beat", midi.ticks_per_beat)

    for index, track in enumerate(midi.tracks):
        print("track", index)
        tick = 0
        for position, message in enumerate(track):
            tick += message.time
            if message.type in ("note_on", "note_off"):
                print(tick, message.type, message.channel + 1, message.note, message.velocity)
            elif message.type == "end_of_track":
                print(tick, "end_of_track")
                if position != len(track) - 1:
                    print("end_of_track is not the last event")
                    return 3
            else:
                print(tick, message.type)
        if not track or track[-1].type != "end_of_track":
            print("track without end_of_track at its end")
            return 3
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
