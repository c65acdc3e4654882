"""Writes a .vstpreset file holding a plug-in's component state.

The preset layout is the one VST3 hosts read: a 48-byte header ("VST3", version 1, the
class id as 32 ASCII hex digits, the offset of the chunk list), the component state as
chunk "Comp", then the chunk list.

usage: make_vstpreset.py <class id hex> <component state file> <out.vstpreset>
"""

import struct
import sys


def make_preset(class_id: str, component_state: bytes) -> bytes:
    if len(class_id) != 32:
        raise ValueError("class id must be 32 hex digits")
    header_size = 4 + 4 + 32 + 8
    list_offset = header_size + len(component_state)
    header = b"VST3" + struct.pack("<i", 1) + class_id.encode("ascii") + struct.pack("<q", list_offset)
    chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", header_size, len(component_state))
    return header + component_state + chunk_list


def main() -> int:
    class_id, state_path, out_path = sys.argv[1:4]
    with open(state_path, "rb") as f:
        state = f.read()
    with open(out_path, "wb") as f:
        f.write(make_preset(class_id, state))
    return 0


if __name__ == "__main__":
    sys.exit(main())
