#!/usr/bin/env python3
"""Writes a blockhost model of one block whose Buffers list is long.

The numbers are 4-digit whole ones (1000 to 9999, in turn), written with a
comma and no space, so that each takes 5 bytes of the file: 20 million
numbers make a file of about 100 MB. Used by measure.sh.

    make_model.py OUT.json [COUNT]   (COUNT default 20000000)
"""
import sys


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 20_000_000
    # One run of all 9000 numbers, repeated; the rest cut from its start.
    cycle = ",".join(str(1000 + i) for i in range(9000))
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write('{\n  "name": "big_list",\n  "blocks": [\n    {\n')
        out.write('      "name": "tx_big",\n      "txMode": 3,\n      "buffers": [')
        runs, rest = divmod(count, 9000)
        for run in range(runs):
            if run != 0:
                out.write(",")
            out.write(cycle)
        if rest:
            if runs:
                out.write(",")
            out.write(cycle[: 5 * rest - 1])
        out.write("]\n    }\n  ]\n}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
