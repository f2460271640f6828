"""Writes the feed capture format of docs/capture-format.md; shared by the
console capture generators beside it."""
import struct

MAGIC = b"TVCAP\r\n\x1a"
VERSION = 0x10000


def write(path, chunks):
    """chunks: (time in microseconds from the start, bytes), in time order."""
    with open(path, "wb") as out:
        out.write(MAGIC + struct.pack("<II", VERSION, 0))
        previous = 0
        for at, data in chunks:
            out.write(struct.pack("<II", at - previous, len(data)) + data)
            previous = at
