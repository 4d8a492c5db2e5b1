#!/usr/bin/env python3
"""CSV files written by Python's csv module, and Python's own reading of each.

Usage: csv-differential-generator.py SEED COUNT FOLDER

Writes COUNT files named <SEED>-<n>.csv into FOLDER, each beside <SEED>-<n>.json holding
the separator the file uses and the rows Python's csv module reads back from it (the first
row is the header). The fields mix every character a reader might take for a record end
(VT, FF, FS, GS, RS, U+0085, U+2028, U+2029, CR, LF, CR LF), quotes, the separators, empty
fields, spaces and text of several scripts; files are written with and without a leading
BOM, with CR LF or LF line ends, with minimal quoting or every field quoted. The same seed
always gives the same files.
"""

import csv
import io
import json
import os
import random
import sys

LINEISH = ["\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\x85", "\u2028", "\u2029", "\r", "\n", "\r\n"]
SEPARATORS = [",", ";", "\t", "|"]
PLAIN = ["a", "b", "z", "0", "7", "-", ".", "x y", " ", "é", "ß", "Ω", "中", "🙂", "\u00a0", "NULLish", "é"]


def field(rng, separator):
    kind = rng.random()
    if kind < 0.12:
        return ""
    pieces = []
    for _ in range(rng.randint(1, 6)):
        roll = rng.random()
        if roll < 0.40:
            pieces.append(rng.choice(LINEISH))
        elif roll < 0.50:
            pieces.append('"')
        elif roll < 0.60:
            pieces.append(rng.choice([separator, rng.choice(SEPARATORS)]))
        else:
            pieces.append(rng.choice(PLAIN))
    return "".join(pieces)


def write_file(rng, path):
    separator = rng.choice(SEPARATORS)
    columns = rng.randint(1, 5)
    rows = [["c%d" % i for i in range(columns)]]
    for _ in range(rng.randint(1, 12)):
        rows.append([field(rng, separator) for _ in range(columns)])
    # A record of one empty field is written as "" by the csv module: a line of its own.
    quoting = csv.QUOTE_ALL if rng.random() < 0.25 else csv.QUOTE_MINIMAL
    terminator = rng.choice(["\r\n", "\n"])
    bom = rng.random() < 0.3
    with open(path, "w", encoding="utf-8-sig" if bom else "utf-8", newline="") as out:
        writer = csv.writer(out, delimiter=separator, quoting=quoting, lineterminator=terminator)
        writer.writerows(rows)
    # Python's reading of what it wrote is the answer. A blank line holds no record: the
    # reader gives it as [] (the writer leaves a CR unquoted in a file of LF line ends, and
    # the reader takes it for a line end), csv.DictReader skips it, and so does the import.
    with open(path, encoding="utf-8-sig", newline="") as source:
        read = [row for row in csv.reader(source, delimiter=separator) if row]
    return {"separator": separator, "rows": read}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    seed, count, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    for n in range(count):
        base = os.path.join(folder, "%d-%d" % (seed, n))
        answer = write_file(rng, base + ".csv")
        with open(base + ".json", "w", encoding="ascii") as out:
            json.dump(answer, out, ensure_ascii=True)


if __name__ == "__main__":
    main()
