#!/usr/bin/env python3
"""Writes resources/MAINICON.ico, the Windows program's icon: the 32 x 32 16-colour picture of
resources/tavro.ico (drawn pixel by pixel by ../resources/make_pictures.py) and the same
notepad drawn again at 48 x 48 and 256 x 256 in full colour with soft edges, for today's
Windows (taskbar, Explorer's large icons, high pixel densities).

The output is committed, so the build never runs this; run it again after changing the drawing:
    python3 windows/make_icon.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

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


def colour_at(x, y):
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
    for segment in TEXT:
        if distance_to_segment(u, v, *segment) <= LETTER_STROKE:
            return RED
    if 2.2 < u < PAD - 2.2 and any(abs(v - line) < 0.38 for line in (5.5, 9.5, 13.5)):
        return CYAN
    return WHITE


def draw(size, samples):
    scale = 32.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale,
                                  (py + (sy + 0.5) / samples) * scale)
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


def png(rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)
    header = struct.pack('>IIBBBBB', len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


def dib_32bit(rows):
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_stride = (size + 31) // 32 * 4
    mask = b''
    for row in reversed(rows):
        bits = 0
        for i, p in enumerate(row):
            if p[3] == 0:
                bits |= 1 << (mask_stride * 8 - 1 - i)
        mask += bits.to_bytes(mask_stride, 'big')
    return header + pixels + mask


def small_icon_image():
    """The 32 x 32 16-colour image of resources/tavro.ico, as its directory entry and bytes."""
    with open(os.path.join(HERE, 'resources', 'tavro.ico'), 'rb') as f:
        data = f.read()
    _, kind, count = struct.unpack('<HHH', data[:6])
    assert kind == 1 and count == 1
    entry = data[6:22]
    _, _, _, _, _, _, length, offset = struct.unpack('<BBBBHHII', entry)
    return entry[:8], data[offset:offset + length]


def main():
    images = []
    small_entry, small = small_icon_image()
    images.append((small_entry, small))
    for size, samples, encode in ((48, 4, dib_32bit), (256, 3, png)):
        data = encode(draw(size, samples))
        entry = struct.pack('<BBBBHH', size % 256, size % 256, 0, 0, 1, 32)
        images.append((entry, data))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for entry, data in images:
        out += entry + struct.pack('<II', len(data), offset)
        offset += len(data)
    out += b''.join(data for _, data in images)
    with open(os.path.join(HERE, 'resources', 'MAINICON.ico'), 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
