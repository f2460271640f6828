#!/usr/bin/env python3
"""Writes the Daktronics scripts and demo captures of this folder from one
table per sport:

  allsport-basketball.rss, basketball.tvcap   All Sport 5000, basketball
  omnisport-swimming.rss, swimming.tvcap      OmniSport 2000, swimming

Real-time data (RTD) is a buffer of fixed-width items that the console
updates in pieces: each frame names where its text goes in that buffer.

  SYN, 8 digits, SOH, "004210" + 4-digit address, STX, text, EOT,
  2 hex digits of checksum, ETB

The checksum is the sum of the characters from the first digit after SYN
through EOT, modulo 256, in upper-case hexadecimal. An item's address is its
position in the published field list less one. Each address the console
sends becomes one packet definition; run this again after changing a table
(docs/consoles.md tells where the tables come from).
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import tvcap  # noqa: E402

SYN, SOH, STX, EOT, ETB = b"\x16", b"\x01", b"\x02", b"\x04", b"\x17"
PREFIX = b"00000000"  # what the console sends between SYN and SOH

# Basketball, All Sport 5000: (position in the field list, length, name). The
# clock items 1 to 9 travel together in one frame at address 0.
BASKETBALL_CLOCK = [
    (1, 5, "Main Clock Time"), (6, 8, "Main Clock Time Tenths"),
    (14, 5, "Main Clock/Time Out/TOD"), (19, 8, "Main Clock/Time Out/TOD Tenths"),
    (27, 1, "Main Clock =0"), (28, 1, "Main Clock Stopped"),
    (29, 1, "Main Clock/Time Out Horn"), (30, 1, "Main Clock Horn"), (31, 1, "Time Out Horn"),
]
BASKETBALL = [
    (32, 8, "Time Out Time"), (40, 8, "Time of Day"),
    (48, 20, "Home Team Name"), (68, 20, "Guest Team Name"),
    (88, 10, "Home Team Abbreviation"), (98, 10, "Guest Team Abbreviation"),
    (108, 4, "Home Team Score"), (112, 4, "Guest Team Score"),
    (116, 2, "Home Time Outs Left - Full"), (118, 2, "Home Time Outs Left - Partial"),
    (120, 2, "Home Time Outs Left - Television"), (122, 2, "Home Time Outs Left - Total"),
    (124, 2, "Guest Time Outs Left - Full"), (126, 2, "Guest Time Outs Left - Partial"),
    (128, 2, "Guest Time Outs Left - Television"), (130, 2, "Guest Time Outs Left - Total"),
    (132, 1, "Home Time Out Indicator"), (133, 4, "Home Time Out Text"),
    (137, 1, "Guest Time Out Indicator"), (138, 4, "Guest Time Out Text"),
    (142, 2, "Period"), (144, 4, "Period Text"), (148, 12, "Period Description"),
    (160, 1, "Internal Relay"), (161, 1, "Ad Panel / Caption Power"),
    (162, 1, "Ad Panel / Caption #1"), (163, 1, "Ad Panel / Caption #2"),
    (164, 1, "Ad Panel / Caption #3"), (165, 1, "Ad Panel / Caption #4"),
    (201, 8, "Shot Clock Time"), (209, 1, "Shot Clock Horn"),
    (210, 1, "Home Possession Indicator"), (211, 1, "Home Possession Arrow"),
    (212, 4, "Home Possession Text"), (216, 1, "Guest Possession Indicator"),
    (217, 1, "Guest Possession Arrow"), (218, 4, "Guest Possession Text"),
    (222, 1, "Home 1-on-1 Bonus Indicator"), (223, 1, "Home 2-shot Bonus Indicator"),
    (224, 5, "Home Bonus Text"), (229, 1, "Guest 1-on-1 Bonus Indicator"),
    (230, 1, "Guest 2-shot Bonus Indicator"), (231, 5, "Guest Bonus Text"),
    (236, 2, "Home Team Fouls"), (238, 2, "Guest Team Fouls"),
    (240, 8, "Home Player-Foul-Points"), (248, 8, "Guest Player-Foul-Points"),
    (256, 3, "Player-Foul"), (259, 5, "Player-Foul-Points"),
] + [(264 + 2 * (p - 1), 2, f"Home Score - Period {p}") for p in range(1, 10)] + [
    (282, 2, "Home Score - Current Period")
] + [(284 + 2 * (p - 1), 2, f"Guest Score - Period {p}") for p in range(1, 10)] + [
    (302, 2, "Guest Score - Current Period")
] + [item for k in range(1, 6) for item in (
    (304 + 7 * (k - 1), 1, f"Home In-game Plyr {k}-Status"),
    (305 + 7 * (k - 1), 2, f"Home In-game Plyr {k}-Number"),
    (307 + 7 * (k - 1), 2, f"Home In-game Plyr {k}-Fouls"),
    (309 + 7 * (k - 1), 2, f"Home In-game Plyr {k}-Points"))]

# Swimming, OmniSport 2000: the running time, the event, and one block a
# lane that the console sends whole when a swimmer touches.
SWIMMING_CLOCK = [(1, 8, "Running Time")]
SWIMMING_EVENT = [(9, 3, "Event Number"), (12, 2, "Heat Number"), (14, 2, "Lengths")]
LANES = 10


def swimming_lane(lane):
    at = 21 + 12 * (lane - 1)
    return [(at, 2, f"Lane {lane} Place"), (at + 2, 8, f"Lane {lane} Time"),
            (at + 10, 2, f"Lane {lane} Length")]


def frame(address, text):
    covered = PREFIX + SOH + b"004210" + b"%04d" % address + STX + text + EOT
    return SYN + covered + b"%02X" % (sum(covered) & 0xFF) + ETB


def definition(name, items):
    """One packet definition: the frame at the first item's address."""
    address = items[0][0] - 1
    lines = [f";;{name[:31]}",
             f"header=\\16{PREFIX.decode()}\\01004210{address:04d}\\02,length=21,restart=1",
             "trailer=\\17,length=1",
             "checksum=sum,skip=1,length=2"]
    expected = items[0][0]
    for position, length, field in items:
        assert position == expected, f"{field}: items of one frame must follow each other"
        lines.append(f"textfield={field},length={length},process=%s\\L0\\P0")
        expected = position + length
    return "\n".join(lines)


HEAD = """; {title}
;
; Cable: the console's RTD output (serial, 19200 baud, 8 data bits, no parity,
; 1 stop bit; RS-232 or RS-422 through the Daktronics RTD adapter).
; Format: Daktronics real-time data (RTD): SYN, 8 digits, SOH, "004210" and
; the 4-digit address, STX, the text, EOT, two hexadecimal digits of the sum
; of everything from the digits after SYN through EOT, ETB. Published by
; Daktronics in the RTD field lists of the All Sport 5000 and OmniSport 2000
; consoles; docs/consoles.md says what was checked.
;
; Written by make_daktronics.py from its table: change the table, not this file.
; A frame whose checksum fails is dropped and counted; a frame cut short is
; dropped when the next one for the same address starts (restart=1).
"""


def write_script(path, title, definitions):
    with open(path, "w", newline="\r\n") as out:
        out.write(HEAD.format(title=title))
        for name, items in definitions:
            out.write(";\n" + definition(name, items) + "\n")


def basketball_definitions():
    return [("Main Clock", BASKETBALL_CLOCK)] + [(name, [(p, n, name)]) for p, n, name in BASKETBALL]


def swimming_definitions():
    return ([("Running Time", SWIMMING_CLOCK), ("Event", SWIMMING_EVENT)] +
            [(f"Lane {lane}", swimming_lane(lane)) for lane in range(1, LANES + 1)])


def item_text(items, values):
    """The text of a frame holding `items`, each value padded to its width."""
    text = b""
    for _, length, name in items:
        value = values.get(name, "")
        text += value.encode("latin-1")[:length].ljust(length)
    return text


def basketball_capture(path):
    chunks = []
    at = 0

    def send(seconds, address, text):
        chunks.append((int(seconds * 1_000_000), frame(address, text)))

    names = {"Home Team Name": "CHRONVALE", "Guest Team Name": "RIVERTON",
             "Home Team Abbreviation": "CHV", "Guest Team Abbreviation": "RIV"}
    for at_s, (position, length, name) in enumerate(
            [i for i in BASKETBALL if i[2] in names]):
        send(0.1 + 0.05 * at_s, position - 1, names[name].encode().ljust(length))
    send(0.4, 141, b" 2")        # Period
    send(0.45, 143, b"2nd ")     # Period Text
    rng = random.Random(28)
    home, guest = 38, 35
    send(0.5, 107, b"%4d" % home)
    send(0.55, 111, b"%4d" % guest)
    clock = 8 * 60 + 0.0
    t = 1.0
    while clock > 7 * 60 + 50:
        minutes, seconds = divmod(int(clock), 60)
        values = {"Main Clock Time": f"{minutes:2d}:{seconds:02d}",
                  "Main Clock Time Tenths": f"{minutes:2d}:{seconds:02d}.{int(clock * 10) % 10}",
                  "Main Clock/Time Out/TOD": f"{minutes:2d}:{seconds:02d}",
                  "Main Clock/Time Out/TOD Tenths": f"{minutes:2d}:{seconds:02d}.{int(clock * 10) % 10}"}
        send(t, 0, item_text(BASKETBALL_CLOCK, values))
        if rng.random() < 0.05:
            home += 2
            send(t + 0.02, 107, b"%4d" % home)
        if rng.random() < 0.05:
            guest += 3
            send(t + 0.03, 111, b"%4d" % guest)
        clock = round(clock - 0.1, 1)
        t += 0.1
    send(t, 0, item_text(BASKETBALL_CLOCK, {"Main Clock Time": " 7:50", "Main Clock Stopped": "s"}))
    send(t + 0.1, 235, b" 4")    # Home Team Fouls
    send(t + 0.15, 237, b" 6")   # Guest Team Fouls
    send(t + 0.2, 107, b"%4d" % (home + 1))
    chunks.sort()
    tvcap.write(path, chunks)


SWIMMERS = 8


def clock_text(seconds):
    minutes, rest = divmod(seconds, 60)
    text = f"{int(minutes)}:{rest:05.2f}" if minutes else f"{rest:.2f}"
    return f"{text:>8}"


def swimming_capture(path):
    chunks = []

    def send(seconds, address, text):
        chunks.append((int(seconds * 1_000_000), frame(address, text)))

    rng = random.Random(2028)
    send(0.0, 8, item_text(SWIMMING_EVENT, {"Event Number": " 12", "Heat Number": " 3",
                                            "Lengths": " 2"}))
    touch = {lane: 58.0 + rng.uniform(0.0, 6.0) for lane in range(1, SWIMMERS + 1)}
    split = {lane: touch[lane] * 0.48 for lane in touch}
    t = 0.0
    while t < max(touch.values()) + 0.5:
        t = round(t + 0.1, 1)
        send(0.5 + t, 0, clock_text(t).encode())
    # Splits at the wall, then the finish with places.
    order = sorted(touch, key=touch.get)
    for lane in sorted(split, key=split.get):
        address = swimming_lane(lane)[0][0] - 1
        send(0.5 + split[lane], address, b"  " + clock_text(split[lane]).encode() + b" 1")
    for place, lane in enumerate(order, 1):
        address = swimming_lane(lane)[0][0] - 1
        send(0.5 + touch[lane], address, b"%2d" % place + clock_text(touch[lane]).encode() + b" 2")
    chunks.sort()
    tvcap.write(path, chunks)


def main(folder):
    write_script(os.path.join(folder, "allsport-basketball.rss"),
                 "Daktronics All Sport 5000 basketball, real-time data", basketball_definitions())
    write_script(os.path.join(folder, "omnisport-swimming.rss"),
                 "Daktronics OmniSport 2000 swimming, real-time data", swimming_definitions())
    basketball_capture(os.path.join(folder, "basketball.tvcap"))
    swimming_capture(os.path.join(folder, "swimming.tvcap"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
