#!/usr/bin/env python3
"""Writes the program's pictures and icon from the pixel grids below.

The outputs are committed, so the build never runs this; run it again after changing a grid:
    python3 resources/make_pictures.py
It writes pictures/*.xpm and icons/tavro.{xpm,png} for Qt and the desktop, the icon at the
desktop's sizes (icons/hicolor/NxN/tavro.png: the 32-pixel picture, and the same notepad drawn
again at the other sizes), and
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


# The same notepad as a drawing in the 32-pixel picture's units, for the sizes the grid does not
# have (the desktop's theme icons, the Windows icon's large images).
# The notepad of the 32-pixel picture in its own units: 24 x 24, turned by atan(1/4) about
# (16, 17), so that the large sizes match the small one.
PAD = 24.0
CENTRE = (16.0, 17.0)
ANGLE = -math.atan(0.25)
COS, SIN = math.cos(ANGLE), math.sin(ANGLE)

WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
GREY = (128, 128, 128, 255)
CYAN = (0, 200, 230, 255)
RED = (230, 0, 0, 255)

# "Tavro" as strokes in boxes 3 wide and 5 high (top at 0).
def ellipse(cx, cy, rx, ry, steps=20):
    return [(cx + rx * math.cos(2 * math.pi * i / steps), cy + ry * math.sin(2 * math.pi * i / steps))
            for i in range(steps + 1)]

LETTERS = {
    'T': [[(0.0, 0.0), (3.0, 0.0)], [(1.5, 0.0), (1.5, 5.0)]],
    'a': [ellipse(1.35, 3.6, 1.05, 1.25), [(2.55, 2.3), (2.55, 5.0)]],
    'v': [[(0.2, 2.3), (1.4, 5.0), (2.6, 2.3)]],
    'r': [[(0.5, 2.3), (0.5, 5.0)], [(0.5, 3.4), (1.0, 2.6), (1.8, 2.3), (2.6, 2.5)]],
    'o': [ellipse(1.4, 3.65, 1.15, 1.3)],
}
LETTER_STROKE = 0.42


def segments():
    u = 3.6
    out = []
    for ch in "Tavro":
        for line in LETTERS[ch]:
            for (x0, y0), (x1, y1) in zip(line, line[1:]):
                out.append((u + x0, 16.0 + y0, u + x1, 16.0 + y1))
        u += 3.0 + 0.9
    return out


TEXT = segments()
RINGS = [3.5 + 4.0 * i for i in range(5)]


def distance_to_segment(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length))
    ex, ey = x0 + t * dx - px, y0 + t * dy - py
    return math.sqrt(ex * ex + ey * ey)


def pad_coordinates(x, y, shift=0.0):
    dx, dy = x - shift - CENTRE[0], y - shift - CENTRE[1]
    return dx * COS + dy * SIN + PAD / 2, -dx * SIN + dy * COS + PAD / 2


def colour_at(x, y, letters=True):
    """The colour at a point of the 32-unit square; None where it is transparent."""
    u, v = pad_coordinates(x, y)
    on_pad = 0 <= u < PAD and 0 <= v < PAD
    for ring in RINGS:
        # A black ring through the pad's top edge, open in the middle.
        r = math.hypot(u - ring, v - 0.2)
        if 0.75 <= r <= 1.45 and v < 1.2:
            return BLACK
        if r < 0.75 and v < 0.6:
            return None if not on_pad else WHITE
    if not on_pad:
        su, sv = pad_coordinates(x, y, 1.0)
        return GREY if 0 <= su < PAD and 0 <= sv < PAD else None
    edge = 0.8
    if u < edge or v < edge or u > PAD - edge or v > PAD - edge:
        return BLACK
    for segment in TEXT if letters else ():
        if distance_to_segment(u, v, *segment) <= LETTER_STROKE:
            return RED
    if 2.2 < u < PAD - 2.2 and any(abs(v - line) < 0.38 for line in (5.5, 9.5, 13.5)):
        return CYAN
    return WHITE


def draw(size, samples, letters=True):
    """The notepad drawn at size x size, each pixel the mean of samples x samples points: RGBA
    rows, soft at the edges."""
    scale = 32.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale,
                                  (py + (sy + 0.5) / samples) * scale, letters)
                    if c is not None:
                        for i in range(3):
                            total[i] += c[i] * c[3]
                        total[3] += c[3]
            n = samples * samples
            alpha = total[3] / n
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(total[i] / total[3]) for i in range(3)) + (round(alpha),))
        rows.append(row)
    return rows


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


def png(pixels):
    """A PNG of RGBA rows."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in pixels)
    header = struct.pack('>IIBBBBB', len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


def write_png(path, rows):
    with open(path, 'wb') as f:
        f.write(png([[rgba(c) for c in row] for row in rows]))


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


def theme_icon(grid, size):
    """The icon at size x size: the 32-pixel picture itself, and at every other size the notepad
    drawn again, without the name where it would be too small to read."""
    if size == 32:
        return [[rgba(c) for c in row] for row in grid]
    return draw(size, 4 if size < 256 else 3, letters=size > 32)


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
        with open(os.path.join(folder, 'tavro.png'), 'wb') as f:
            f.write(png(theme_icon(icon, size)))
    write_ico(os.path.join(windows, 'tavro.ico'), icon)


if __name__ == '__main__':
    main()
