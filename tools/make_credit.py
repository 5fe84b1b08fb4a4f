#!/usr/bin/env python3
"""Builds assets/credit.raw from the text picture tools/credit.txt.

The picture is 5 lines of at most 90 characters: "#" is 2 (full colour),
"+" is 1 (half colour), "." or a space is 0; lines starting with "# " are
comments. The output is 5 rows of 640 bytes; columns 90 to 639 stay 0.

    python3 tools/make_credit.py [picture] [output]
"""
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WIDTH, HEIGHT, STRIDE = 90, 5, 640
VALUES = {".": 0, " ": 0, "+": 1, "#": 2}


def main():
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "tools" / "credit.txt"
    dst = Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "assets" / "credit.raw"
    rows = [line for line in src.read_text().splitlines() if line and not line.startswith("# ")]
    if len(rows) != HEIGHT:
        sys.exit(f"{src}: {len(rows)} picture lines, expected {HEIGHT}")
    out = bytearray(STRIDE * HEIGHT)
    for y, line in enumerate(rows):
        if len(line) > WIDTH:
            sys.exit(f"{src}: line {y + 1} is {len(line)} wide, at most {WIDTH}")
        for x, ch in enumerate(line):
            if ch not in VALUES:
                sys.exit(f"{src}: line {y + 1}: unknown character {ch!r}")
            out[y * STRIDE + x] = VALUES[ch]
    dst.write_bytes(out)
    print(f"{dst}: {len(out)} bytes")


if __name__ == "__main__":
    main()
