#!/usr/bin/env python3
"""Writes the JSON of the console demo layouts in the folders beside this
script; build each into its .tln with
  telvane-cli layout build FOLDER/NAME.json --out FOLDER/NAME.tln
(tests check that every .tln matches its JSON)."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def text(x, y, width, size, value, field=None, justify=0, face=1, mono=False):
    item = {"class": "TTextObject", "flags": 1 if field else 0, "x": x, "y": y, "width": width}
    if field:
        item["field"] = field
    item["font"] = {"name": "DejaVu Sans Mono" if mono else "DejaVu Sans", "size": size,
                    "face": face, "border": 4}
    item.update({"justification": justify, "text": value, "height": size})
    return item


def layout(objects):
    for number, item in enumerate(objects, 1):
        item["id"] = number
        # Keep the key order of the demo layouts.
        objects[number - 1] = {k: item[k] for k in ["class", "id"] + [k for k in item if k not in ("class", "id")]}
    return {"counter": len(objects), "background": 7, "objects": objects}


def lanes(y0, place, time, count=8, lane=None):
    rows = []
    for n in range(1, count + 1):
        y = y0 + (n - 1) * 30
        rows.append(text(20, y, 40, 28, str(n) if lane is None else "%s", lane and lane(n), 2, 2))
        rows.append(text(80, y, 60, 28, "%s", place(n), 2, 10))
        rows.append(text(160, y, 200, 28, "%s", time(n), 2, 1, True))
    return rows


def write(folder, name, objects):
    with open(os.path.join(HERE, folder, name + ".json"), "w") as out:
        json.dump(layout(objects), out, indent=2)
        out.write("\n")


def main():
    write("daktronics", "basketball", [
        text(20, 20, 280, 32, "%s", "Home Team Name", 1, 1),
        text(340, 20, 280, 32, "%s", "Guest Team Name", 1, 1),
        text(20, 70, 280, 96, "%s", "Home Team Score", 1, 10, True),
        text(340, 70, 280, 96, "%s", "Guest Team Score", 1, 10, True),
        text(170, 200, 300, 80, "%s", "Main Clock Time", 1, 5, True),
        text(270, 300, 100, 40, "%s", "Period", 1, 1),
        text(20, 300, 200, 28, "Fouls", None, 1, 2),
        text(420, 300, 200, 28, "Fouls", None, 1, 2),
        text(20, 340, 200, 40, "%s", "Home Team Fouls", 1, 1),
        text(420, 340, 200, 40, "%s", "Guest Team Fouls", 1, 1),
    ])
    write("daktronics", "swimming", [
        text(20, 16, 600, 32, "Event %s", "Event Number", 1, 1),
        text(20, 56, 600, 28, "Heat %s", "Heat Number", 1, 2),
        text(380, 100, 240, 48, "%s", "Running Time", 2, 5, True),
    ] + lanes(150, lambda n: f"Lane {n} Place", lambda n: f"Lane {n} Time"))
    write("cts", "swimming", [
        text(20, 16, 600, 32, "Event %s", "Event", 1, 1),
        text(20, 56, 600, 28, "Heat %s", "Heat", 1, 2),
        text(380, 100, 240, 48, "%s", "Running Time", 2, 5, True),
    ] + lanes(150, lambda n: f"Lane {n} Place", lambda n: f"Lane {n} Time",
              lane=lambda n: f"Lane {n} Lane"))
    write("alge", "tdc8001", [
        text(20, 16, 600, 36, "Time trial", None, 1, 1),
        text(20, 90, 600, 28, "Next: %s", "New Number", 1, 2),
        text(20, 160, 200, 64, "%s", "Number", 2, 10, True),
        text(240, 160, 100, 40, "%s", "Channel", 0, 2),
        text(20, 250, 600, 64, "%s", "Time", 1, 5, True),
        text(20, 340, 290, 32, "%s", "Status", 1, 1),
        text(330, 340, 290, 32, "Group %s", "Group", 1, 2),
    ])
    rows = []
    for n in range(1, 9):
        y = 108 + (n - 1) * 36
        rows += [text(20, y, 40, 28, "%s", f"Place {n}", 2, 10),
                 text(70, y, 330, 28, "%s", f"Name {n}", 0, 1),
                 text(410, y, 80, 28, "%s", f"Affiliation {n}", 0, 2),
                 text(500, y, 120, 28, "%s", f"Time {n}", 2, 1, True)]
    write("finishlynx", "results", [
        text(20, 16, 600, 36, "%s", "Event Name", 1, 1),
        text(20, 60, 300, 28, "%s", "Official", 0, 2),
        text(420, 60, 200, 48, "%s", "Running Time", 2, 5, True),
    ] + rows)


if __name__ == "__main__":
    main()
