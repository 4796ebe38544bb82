#!/usr/bin/env python3
"""Prints how far two PNG pictures of the same size lie apart: the mean absolute difference of
their premultiplied RGBA channels, 0 (equal) to 255.

    icon_difference.py A.png B.png

Reads 8-bit RGB and RGBA pictures without interlacing, which is what the icon drawing and
rsvg-convert write; anything else ends with an error.
"""

import struct
import sys
import zlib


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    return (left, up, up_left)[distances.index(min(distances))]


def unfilter(data, width, height, channels):
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, row = data[at], bytearray(data[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up_left = previous[i - channels] if i >= channels else 0
            predictor = (0, left, previous[i], (left + previous[i]) // 2,
                         paeth(left, previous[i], up_left))[kind]
            row[i] = (row[i] + predictor) & 0xFF
        rows.append(row)
        previous = row
    return rows


def read_rgba(path):
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = {2: 3, 6: 4}.get(color)
    if depth != 8 or channels is None or interlace != 0:
        sys.exit(f"{path}: only 8-bit RGB or RGBA without interlacing")
    pixels = []
    for row in unfilter(zlib.decompress(idat), width, height, channels):
        for x in range(width):
            r, g, b = row[x * channels:x * channels + 3]
            a = row[x * channels + 3] if channels == 4 else 255
            pixels.append((r * a // 255, g * a // 255, b * a // 255, a))
    return width, height, pixels


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    first, second = read_rgba(sys.argv[1]), read_rgba(sys.argv[2])
    if first[:2] != second[:2]:
        sys.exit(f"sizes differ: {first[:2]} and {second[:2]}")
    total = sum(abs(p - q) for a, b in zip(first[2], second[2]) for p, q in zip(a, b))
    print(f"{total / (4 * len(first[2])):.2f}")


main()
