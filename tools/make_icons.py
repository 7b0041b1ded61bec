#!/usr/bin/env python3
"""Make the application icons from the game's own food picture.

The 10x10 food picture is read from src/game/drawing.cpp, so the icon always
shows what the game draws. Colour 0 (black) becomes transparent; the other
colours come from the VGA default palette, each 6-bit component v written as
(v * 255 + 31) // 63.

Each PNG size gets the largest whole scale factor that leaves a transparent
margin of at least a sixteenth of the canvas on every side (as icon themes
draw theirs, so that it does not look larger than its neighbours), the picture
centred; pixels keep hard edges (nearest neighbour only). The SVG has one rect
per opaque pixel on a 12x12 grid, the picture with a margin of one pixel.

    tools/make_icons.py              write packaging/icons/
    tools/make_icons.py --check      fail if packaging/icons/ is out of date
    tools/make_icons.py --out DIR    write to DIR instead
"""

import argparse
import pathlib
import re
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
DRAWING = ROOT / "src" / "game" / "drawing.cpp"
ICON_DIR = ROOT / "packaging" / "icons"
APP_ID = "io.github.tangleburr.Tangleburr"
SIZES = (16, 32, 48, 64, 128, 256)
PICTURE_SIZE = 10

# The colours the food picture uses, as 6-bit VGA components.
PALETTE_6BIT = {
    2: (0, 42, 0),  # green
    4: (42, 0, 0),  # red
    6: (42, 21, 0),  # brown
}


def to_8bit(component):
    return (component * 255 + 31) // 63


def read_food_picture(path=DRAWING):
    text = path.read_text(encoding="ascii")
    match = re.search(r"kFoodPicture\[100\]\s*=\s*\{(.*?)\};", text, re.S)
    if match is None:
        sys.exit(f"make_icons: no kFoodPicture table in {path}")
    body = re.sub(r"//[^\n]*", "", match.group(1))
    values = [int(v) for v in re.findall(r"\d+", body)]
    if len(values) != PICTURE_SIZE * PICTURE_SIZE:
        sys.exit(f"make_icons: kFoodPicture has {len(values)} entries, not 100")
    unknown = sorted(set(values) - set(PALETTE_6BIT) - {0})
    if unknown:
        sys.exit(f"make_icons: colour(s) {unknown} in kFoodPicture have no palette entry here")
    return [values[r * PICTURE_SIZE:(r + 1) * PICTURE_SIZE] for r in range(PICTURE_SIZE)]


def rgba(colour):
    if colour == 0:
        return (0, 0, 0, 0)
    return tuple(to_8bit(v) for v in PALETTE_6BIT[colour]) + (255,)


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def make_png(picture, size):
    least_margin = max(1, size // 16)
    factor = max(1, (size - 2 * least_margin) // PICTURE_SIZE)
    margin = (size - factor * PICTURE_SIZE) // 2
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter: none
        r = (y - margin) // factor
        for x in range(size):
            c = (x - margin) // factor
            inside = 0 <= r < PICTURE_SIZE and 0 <= c < PICTURE_SIZE
            rows.extend(rgba(picture[r][c]) if inside else (0, 0, 0, 0))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + png_chunk(b"IEND", b""))


def make_svg(picture):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" '
        'viewBox="0 0 12 12" shape-rendering="crispEdges">',
    ]
    for r, row in enumerate(picture):
        for c, colour in enumerate(row):
            if colour != 0:
                red, green, blue, _ = rgba(colour)
                lines.append(f'  <rect x="{c + 1}" y="{r + 1}" width="1" height="1" '
                             f'fill="#{red:02x}{green:02x}{blue:02x}"/>')
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode("ascii")


def icon_files(picture):
    files = {f"{n}x{n}/{APP_ID}.png": make_png(picture, n) for n in SIZES}
    files[f"scalable/{APP_ID}.svg"] = make_svg(picture)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=ICON_DIR)
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in --out instead of writing them")
    args = parser.parse_args()

    stale = []
    for name, data in icon_files(read_food_picture()).items():
        path = args.out / name
        if args.check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(str(path))
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    if stale:
        print("make_icons: out of date (run tools/make_icons.py):", *stale, sep="\n  ",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
