#!/usr/bin/env python3
"""Writes swimming.tvcap: a 100 m heat as a Colorado Time Systems console
drives its scoreboard, for swimming.rss beside this script.

Each module update is a channel byte (high bit set, the channel number
inverted in bits 1 to 5, bit 0 set for the decimal-point set) and eight digit
bytes (the place in the high half, the inverted digit in the low half, 0 for
a dark digit). The console cycles through its channels without pause.
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import tvcap  # noqa: E402

LANES = 8
EVENT, HEAT = 14, 2


def channel(number, points=False, running=False):
    return 0x80 | (0x40 if running else 0) | ((number ^ 0x1F) << 1) | (1 if points else 0)


def digits(text):
    """Eight digit bytes for an eight-character text of digits and blanks."""
    assert len(text) == 8
    return bytes((place << 4) | (0 if ch == " " else int(ch) ^ 0x0F)
                 for place, ch in enumerate(text))


def module(number, text, running=False):
    # The digits, then the decimal points and colons, all dark here.
    return (bytes([channel(number, running=running)]) + digits(text) +
            bytes([channel(number, points=True, running=running)]) +
            bytes(place << 4 for place in range(8)))


def clock(seconds):
    """Minutes, seconds and hundredths as six digits, leading zeros dark."""
    hundredths = int(round(seconds * 100))
    minutes, rest = divmod(hundredths, 6000)
    text = f"{minutes:2d}{rest // 100:02d}{rest % 100:02d}" if minutes else f"  {rest // 100:2d}{rest % 100:02d}"
    return text


def main(path):
    rng = random.Random(5)
    chunks = []

    def send(seconds, data):
        chunks.append((int(seconds * 1_000_000), data))

    send(0.0, module(12, f"{EVENT:3d}  {HEAT:3d}"))
    for lane in range(1, LANES + 1):
        send(0.05 + 0.01 * lane, module(lane, f"{lane}       "))
    touch = {lane: 55.0 + rng.uniform(0.0, 8.0) for lane in range(1, LANES + 1)}
    order = sorted(touch, key=touch.get)
    t = 0.0
    while t < touch[order[-1]] + 1.0:
        t = round(t + 0.1, 1)
        send(0.5 + t, module(0, "  " + clock(t)))
    for place, lane in enumerate(order, 1):
        send(0.5 + touch[lane] + 0.001, module(lane, f"{lane}{place % 10}{clock(touch[lane])}"))
    chunks.sort()
    tvcap.write(path, chunks)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "swimming.tvcap"))
