#!/usr/bin/env python3
"""Writes results.tvcap: a 100 m final as FinishLynx sends it through
telvane.lss, for results.rss beside this script.

Running time about ten times a second while the race runs, then the results
header and a page of result lines, the way FinishLynx refreshes a
scoreboard: the whole page again whenever a result is added.
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import tvcap  # noqa: E402

ATHLETES = [
    (1, 412, "Noor Haddad", "JOR"), (2, 87, "Elin Sandvik", "NOR"),
    (3, 230, "Amara Obi", "NGR"), (4, 15, "Julia Weiss", "GER"),
    (5, 301, "Keiko Mori", "JPN"), (6, 118, "Lucia Ferrer", "ESP"),
    (7, 64, "Tamsin Hale", "GBR"), (8, 199, "Renata Silva", "BRA"),
]


def packet(letter, *fields):
    return b"\x02" + letter + b"".join(f"{f}|".encode("latin-1") for f in fields) + b"\x03"


def main(path):
    rng = random.Random(100)
    chunks = []

    def send(at, data):
        chunks.append((int(at * 1_000_000), data))

    finish = {lane: 11.0 + rng.uniform(0.0, 1.2) for lane, _, _, _ in ATHLETES}
    order = sorted(finish, key=finish.get)
    t = 0.0
    while t < finish[order[-1]] + 0.3:
        t = round(t + 0.1, 1)
        send(0.5 + t, packet(b"T", f"{t:.1f}"))
    at = 0.5 + t + 0.5
    for shown in range(1, len(order) + 1):
        header = packet(b"H", "7", "1", "1", "Women 100m Final",
                        "OFFICIAL" if shown == len(order) else "UNOFFICIAL", "+0.4")
        page = header
        for index, lane in enumerate(order[:shown]):
            _, bib, name, team = next(a for a in ATHLETES if a[0] == lane)
            page += packet(b"R" + bytes([index + 1]), str(index + 1), str(lane), str(bib),
                           name, team, f"{finish[lane]:.2f}")
        send(at, page)
        at += 0.4
    chunks.sort()
    tvcap.write(path, chunks)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "results.tvcap"))
