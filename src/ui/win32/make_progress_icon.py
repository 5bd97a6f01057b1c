#!/usr/bin/env python3
"""Draws icon 128 of the progress window into ProgressIcon.ico beside this file.

The picture is a sensor chip seen from above: a grid of colour-filter cells in
the 2 x 2 pattern (red, green / green, blue), one of them a defective pixel,
white and ringed in yellow. Each size is drawn pixel by pixel on its own grid
(5 x 5 cells at 32 x 32, 4 x 4 at 16 x 16) so that both stay sharp. The images
are 32-bit BGRA with an alpha channel and the AND mask that older readers use.

Usage: python3 make_progress_icon.py [output.ico]
"""

import os
import struct
import sys

TRANSPARENT = (0, 0, 0, 0)
BODY = (44, 48, 58, 255)
EDGE = (150, 128, 70, 255)
RED = (196, 64, 54, 255)
GREEN = (62, 158, 84, 255)
BLUE = (62, 100, 196, 255)
DEFECT = (255, 255, 255, 255)
RING = (255, 214, 0, 255)

# size: (cells per side, cell size, first cell offset, defective cell row and column)
LAYOUTS = {
    32: (5, 4, 4, (1, 3)),
    16: (4, 2, 2, (1, 2)),
}


def cell_colour(row, column):
    if row % 2 == 0:
        return GREEN if column % 2 == 0 else RED
    return BLUE if column % 2 == 0 else GREEN


def draw(size):
    """The image as rows of RGBA tuples, top row first."""
    cells, cell, offset, (bad_row, bad_column) = LAYOUTS[size]
    pitch = cell + 1
    image = [[TRANSPARENT] * size for _ in range(size)]

    # The chip: a body with a one-pixel rim and cut corners.
    first, last = (1, size - 2) if size >= 32 else (0, size - 1)
    for y in range(first, last + 1):
        for x in range(first, last + 1):
            on_rim = x in (first, last) or y in (first, last)
            corner = x in (first, last) and y in (first, last)
            if not corner:
                image[y][x] = EDGE if on_rim else BODY

    for row in range(cells):
        for column in range(cells):
            colour = DEFECT if (row, column) == (bad_row, bad_column) else cell_colour(row, column)
            for dy in range(cell):
                for dx in range(cell):
                    image[offset + row * pitch + dy][offset + column * pitch + dx] = colour

    # The ring lies in the gaps around the defective cell.
    left = offset + bad_column * pitch - 1
    top = offset + bad_row * pitch - 1
    for i in range(cell + 2):
        for x, y in ((left + i, top), (left + i, top + cell + 1), (left, top + i), (left + cell + 1, top + i)):
            image[y][x] = RING
    return image


def dib(image):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    size = len(image)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(image):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def icon_file(sizes):
    images = [dib(draw(size)) for size in sizes]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b''.join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'ProgressIcon.ico')
    with open(output, 'wb') as out:
        out.write(icon_file([32, 16]))


if __name__ == '__main__':
    main()
