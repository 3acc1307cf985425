#!/usr/bin/env python3
"""Writes the program's pictures and icon from the pixel grids below.

The outputs are committed, so the build never runs this; run it again after changing a grid:
    python3 resources/make_pictures.py
It writes pictures/*.xpm and icons/tavro.{xpm,png} for Qt and the desktop, the icon at the
desktop's sizes (icons/hicolor/NxN/tavro.png, scaled by nearest neighbour), and
../windows/resources/*.bmp and tavro.ico for the Windows resource script.
"""

import math
import os
import struct
import zlib

# The classic 16-colour palette, one letter each. Blue is the pictures' transparent colour.
PALETTE = {
    'k': (0x00, 0x00, 0x00),  # black
    'm': (0x80, 0x00, 0x00),  # maroon
    'g': (0x00, 0x80, 0x00),  # green
    'o': (0x80, 0x80, 0x00),  # olive
    'n': (0x00, 0x00, 0x80),  # navy
    'p': (0x80, 0x00, 0x80),  # purple
    't': (0x00, 0x80, 0x80),  # teal
    's': (0xC0, 0xC0, 0xC0),  # silver
    'd': (0x80, 0x80, 0x80),  # grey
    'r': (0xFF, 0x00, 0x00),  # red
    'l': (0x00, 0xFF, 0x00),  # lime
    'y': (0xFF, 0xFF, 0x00),  # yellow
    '.': (0x00, 0x00, 0xFF),  # blue
    'f': (0xFF, 0x00, 0xFF),  # fuchsia
    'c': (0x00, 0xFF, 0xFF),  # aqua
    'w': (0xFF, 0xFF, 0xFF),  # white
}
TRANSPARENT = ' '  # only the icon has real transparency
PALETTE_ORDER = 'kmgonptsdrly.fcw'
assert sorted(PALETTE_ORDER) == sorted(PALETTE)

# Folders, 16 x 15.
OPENFOLDER = [
    "................",
    "................",
    "................",
    ".kkkkk..........",
    "kwwwwwk.........",
    "kwyyyyykkkkkk...",
    "kwyyyyyyyyyyok..",
    "kwyykkkkkkkkkkkk",
    "kwykwyyyyyyyyyok",
    "kwkwyyyyyyyyyok.",
    "kkwyyyyyyyyyyok.",
    "kkyyyyyyyyyyok..",
    "kkkkkkkkkkkkkk..",
    "................",
    "................",
]

CLOSEDFOLDER = [
    "................",
    "................",
    "................",
    ".kkkkk..........",
    "kwwwwwk.........",
    "kwyyyyykkkkkkk..",
    "kwwwwwwwwwwwwok.",
    "kwyyyyyyyyyyyok.",
    "kwyyyyyyyyyyyok.",
    "kwyyyyyyyyyyyok.",
    "kwyyyyyyyyyyyok.",
    "kwyyyyyyyyyyyok.",
    "koooooooooooook.",
    "kkkkkkkkkkkkkkk.",
    "................",
]

# Drives, 16 x 11.
HARD = [
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    ".kwwwwwwwwwwwsk.",
    "kkkkkkkkkkkkkkkk",
    "kwsssssssssssssk",
    "kwsssssssssslsdk",
    "kwssssssssssssdk",
    "kddddddddddddddk",
    "kkkkkkkkkkkkkkkk",
    "................",
]

FLOPPY = [
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    ".kwwwwwwwwwwwsk.",
    "kkkkkkkkkkkkkkkk",
    "kwsssssssssssssk",
    "kwsdkkkkkkkkssdk",
    "kwssssssssssdsdk",
    "kddddddddddddddk",
    "kkkkkkkkkkkkkkkk",
    "................",
]

CDROM = [
    "......kkkkk.....",
    ".....kwwsssk....",
    "....kwsssscfk...",
    "...kwssssscfsk..",
    "...kssssdssssk..",
    "...ksssdkdsssk..",
    "kkkkkkkkkkkkkkkk",
    "kwssssssssssslsk",
    "kwskkkkkkkkksddk",
    "kkkkkkkkkkkkkkkk",
    "................",
]

NETWORK = [
    "..kkkkkkkkkkkk..",
    ".kwwwwwwwwwwwsk.",
    "kkkkkkkkkkkkkkkk",
    "kwssssssssssslsk",
    "kwssssssssssssdk",
    "kddddddddddddddk",
    "kkkkkkkkkkkkkkkk",
    "......kllk......",
    ".kkkkkkllkkkkkk.",
    ".kgggggggggggggk",
    ".kkkkkkkkkkkkkk.",
]

RAM = [
    "................",
    "..s.s.s.s.s.s...",
    "..s.s.s.s.s.s...",
    ".kkkkkkkkkkkkk..",
    ".kdddddddddddk..",
    "..kkkkkkkkkkkk..",
    ".kkkkkkkkkkkkk..",
    ".kwkkkkkkkkkkk..",
    ".kkkkkkkkkkkkk..",
    "..d.d.d.d.d.d...",
    "..d.d.d.d.d.d...",
]

def grey(rows):
    """The same drawing in greys: the current folder is the open folder without its colour."""
    swap = {'y': 's', 'o': 'd'}
    return [''.join(swap.get(c, c) for c in row) for row in rows]


PICTURES = {
    'OPENFOLDER': OPENFOLDER,
    'CURRENTFOLDER': grey(OPENFOLDER),
    'CLOSEDFOLDER': CLOSEDFOLDER,
    'FLOPPY': FLOPPY,
    'HARD': HARD,
    'NETWORK': NETWORK,
    'CDROM': CDROM,
    'RAM': RAM,
}
SIZES = {'OPENFOLDER': (16, 15), 'CURRENTFOLDER': (16, 15), 'CLOSEDFOLDER': (16, 15)}


# The icon: a notepad turned by atan(1/4), so every edge steps one pixel in four; the rings and the
# letters are placed on those steps, which keeps them upright and crisp.
FONT = {
    'T': ["###", ".#.", ".#.", ".#.", ".#."],
    'a': ["...", ".##", "#.#", "#.#", ".##"],
    'v': ["...", "#.#", "#.#", "#.#", ".#."],
    'r': ["...", "#.#", "##.", "#..", "#.."],
    'o': ["...", ".#.", "#.#", "#.#", ".#."],
}
RING = [(0, -2, 'k'), (1, -2, 'k'), (-1, -1, 'k'), (2, -1, 'k'), (-1, 0, 'k'), (2, 0, 'k'),
        (0, 1, 'k'), (1, 1, 'k'), (0, -1, TRANSPARENT), (1, -1, TRANSPARENT)]


def notepad():
    size = 32
    width, height = 24, 24
    angle = -math.atan(0.25)
    cx, cy = 15.5, 16.5
    ca, sa = math.cos(angle), math.sin(angle)

    def on_pad(x, y, shift=0.0):
        dx, dy = x + 0.5 - shift - cx, y + 0.5 - shift - cy
        u = dx * ca + dy * sa + width / 2
        v = -dx * sa + dy * ca + height / 2
        return (u, v) if 0 <= u < width and 0 <= v < height else None

    g = [[TRANSPARENT] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if on_pad(x, y, 1.0):
                g[y][x] = 'd'  # the shadow of the pad
    paper = [[on_pad(x, y) is not None for x in range(size)] for y in range(size)]

    def is_paper(x, y):
        return 0 <= x < size and 0 <= y < size and paper[y][x]

    for y in range(size):
        for x in range(size):
            if not paper[y][x]:
                continue
            edge = not all(is_paper(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            g[y][x] = 'k' if edge else 'w'
            u, v = on_pad(x, y)
            if not edge and 2 < u < width - 2 and any(abs(v - line) < 0.5 for line in (6.5, 10.5, 14.5)):
                g[y][x] = 'c'

    def top(x):
        return next((y for y in range(size) if paper[y][x]), None)

    def bottom(x):
        return next((y for y in range(size - 1, -1, -1) if paper[y][x]), None)

    steps = [x for x in range(2, size - 2)
             if top(x) is not None and top(x - 1) is not None and top(x) < top(x - 1)]
    for x0 in steps[:-1]:
        e = top(x0 + 1)
        for dx, dy, c in RING:
            g[e + dy][x0 + 1 + dx] = c

    x = 8
    for ch in "Tavro":
        glyph = FONT[ch]
        base = bottom(x + 1) - 3
        for j, row in enumerate(glyph):
            for i, c in enumerate(row):
                if c == '#':
                    g[base - len(glyph) + 1 + j][x + i] = 'r'
        x += len(glyph[0]) + 1
    return [''.join(row) for row in g]


def rgba(c):
    return (0, 0, 0, 0) if c == TRANSPARENT else PALETTE[c] + (255,)


def write_xpm(path, name, rows):
    used = sorted(set(''.join(rows)))
    lines = ['/* XPM */', 'static const char *%s[] = {' % name,
             '"%d %d %d 1",' % (len(rows[0]), len(rows), len(used))]
    for c in used:
        colour = 'None' if c == TRANSPARENT else '#%02X%02X%02X' % PALETTE[c]
        lines.append('"%s c %s",' % (c, colour))
    lines += ['"%s",' % row for row in rows]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def write_png(path, rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + b''.join(bytes(rgba(c)) for c in row) for row in rows)
    header = struct.pack('>IIBBBBB', len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def dib_4bit(rows, with_mask):
    """A 16-colour device-independent bitmap, bottom row first, as BMP and ICO files hold it."""
    width, height = len(rows[0]), len(rows)
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in (PALETTE[c] for c in PALETTE_ORDER))
    stride = (width * 4 + 31) // 32 * 4
    pixels = b''
    for row in reversed(rows):
        nibbles = [PALETTE_ORDER.index('k' if c == TRANSPARENT else c) for c in row]
        line = bytes((nibbles[i] << 4) | (nibbles[i + 1] if i + 1 < width else 0)
                     for i in range(0, width, 2))
        pixels += line.ljust(stride, b'\0')
    mask = b''
    if with_mask:
        mask_stride = (width + 31) // 32 * 4
        for row in reversed(rows):
            bits = 0
            for c in row:
                bits = (bits << 1) | (c == TRANSPARENT)
            bits <<= (-width) % 8
            mask += bits.to_bytes((width + 7) // 8, 'big').ljust(mask_stride, b'\0')
    info = struct.pack('<IiiHHIIiiII', 40, width, height * (2 if with_mask else 1), 1, 4, 0,
                       len(pixels) + len(mask), 0, 0, 16, 0)
    return info + palette, pixels + mask


def write_bmp(path, rows):
    header, data = dib_4bit(rows, False)
    offset = 14 + len(header)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + header + data)


def write_ico(path, rows):
    header, data = dib_4bit(rows, True)
    image = header + data
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, 1))
        f.write(struct.pack('<BBBBHHII', len(rows[0]), len(rows), 16, 0, 1, 4, len(image), 22))
        f.write(image)


# The sizes launchers and task bars ask the hicolor theme for.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def nearest(rows, size):
    """The grid scaled to size x size by nearest neighbour: each new pixel takes the colour of
    the old pixel under its centre, so the colours stay the drawing's own and nothing blurs."""
    old = len(rows)
    pick = [min(old - 1, (2 * i + 1) * old // (2 * size)) for i in range(size)]
    return [''.join(rows[y][x] for x in pick) for y in pick]


def check(name, rows, size):
    width, height = size
    assert len(rows) == height and all(len(r) == width for r in rows), name
    assert set(''.join(rows)) <= set(PALETTE) | {TRANSPARENT}, name


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    windows = os.path.join(here, os.pardir, 'windows', 'resources')
    for name, rows in PICTURES.items():
        check(name, rows, SIZES.get(name, (16, 11)))
        assert rows[-1][0] == '.', name + ': the bottom-left pixel is the transparent blue'
        write_xpm(os.path.join(here, 'pictures', name + '.xpm'), name.lower(), rows)
        write_bmp(os.path.join(windows, name + '.bmp'), rows)
    icon = notepad()
    check('MAINICON', icon, (32, 32))
    write_xpm(os.path.join(here, 'icons', 'tavro.xpm'), 'tavro', icon)
    write_png(os.path.join(here, 'icons', 'tavro.png'), icon)
    for size in ICON_SIZES:
        folder = os.path.join(here, 'icons', 'hicolor', '%dx%d' % (size, size))
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, 'tavro.png'), nearest(icon, size))
    write_ico(os.path.join(windows, 'tavro.ico'), icon)


if __name__ == '__main__':
    main()
