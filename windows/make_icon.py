#!/usr/bin/env python3
"""Writes resources/MAINICON.ico, the Windows program's icon: the 32 x 32 16-colour picture of
resources/tavro.ico (drawn pixel by pixel by ../resources/make_pictures.py) and the same
notepad drawn again at 48 x 48 and 256 x 256 in full colour with soft edges, for today's
Windows (taskbar, Explorer's large icons, high pixel densities).

The output is committed, so the build never runs this; run it again after changing the drawing:
    python3 windows/make_icon.py
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The notepad's drawing, shared with the desktop's theme icons.
sys.path.insert(0, os.path.join(HERE, os.pardir, 'resources'))
from make_pictures import draw, png  # noqa: E402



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
