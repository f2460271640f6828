#!/usr/bin/env python3
"""Writes tdc8001.tvcap: a few starts and finishes of a ski or cycling time
trial as an ALGE TdC 8001 sends them on its RS 232 output, for tdc8001.rss
beside this script; and timy.tvcap, the same on a Timy, for timy.rss.

TdC 8001 lines are xNNNNxCCxxHH:MM:SS.zhtqxGR, Timy lines yNNNNxCCCxHH:MM:SS.zhtq,
both ended by CR; nNNNN is a new start number on the TdC 8001.
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import tvcap  # noqa: E402


def day_time(seconds):
    hours, rest = divmod(seconds, 3600)
    minutes, rest = divmod(rest, 60)
    return f"{int(hours):02d}:{int(minutes):02d}:{rest:07.4f}"


def tdc_line(status, number, channel, seconds, group):
    return f"{status}{number:04d} {channel:<4}{day_time(seconds)} {group:02d}\r".encode()


def timy_line(status, number, channel, seconds):
    return f"{status}{number:4d} {channel:<3} {day_time(seconds)}\r".encode()


def main(folder):
    rng = random.Random(8001)
    tdc = []
    timy = []

    def send(chunks, at, data):
        chunks.append((int(at * 1_000_000), data))

    start = 10 * 3600 + 30 * 60  # 10:30:00 on the timer's clock
    # The timers were already running: the line before ours ends with this CR.
    send(tdc, 0.0, b"\r")
    send(timy, 0.0, b"\r")
    at = 0.2
    for number in range(1, 6):
        send(tdc, at, f"n{number:04d}\r".encode())
        go = start + 30 * number + rng.uniform(0.0, 0.5)
        finish = go + 28.0 + rng.uniform(0.0, 4.0)
        send(tdc, at + 0.5, tdc_line(" ", number, "C0", go, 1))
        send(tdc, at + 1.0, tdc_line(" ", number, "C1", finish, 1))
        send(timy, at + 0.5, timy_line(" ", number, "c0", go))
        send(timy, at + 0.75, f"{day_time(go + 0.25)[:10]}\r".encode())  # running time
        send(timy, at + 1.0, timy_line(" ", number, "c1", finish))
        at += 1.5
    # A cleared impulse and one without a valid start number (a manual one on the Timy).
    send(tdc, at, tdc_line("c", 5, "C1", start + 200.1234, 1))
    send(tdc, at + 0.5, tdc_line("?", 0, "C1", start + 201.5, 0))
    send(timy, at, timy_line("c", 5, "c1", start + 200.1234))
    send(timy, at + 0.5, timy_line("?", 0, "c1M", start + 201.5))
    tvcap.write(os.path.join(folder, "tdc8001.tvcap"), sorted(tdc))
    tvcap.write(os.path.join(folder, "timy.tvcap"), sorted(timy))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
