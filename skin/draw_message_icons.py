#!/usr/bin/env python3
"""Draws the message boxes' four icons (information, question, warning, error)
as 32 x 32 PNG files with opacity into skin/images/. Each icon is a filled
shape with a light glyph on it, built from circles, rectangles, a ring segment
and a triangle, sampled 4 x 4 times per pixel for smooth edges. Run it again
after changing a shape; the PNG files it writes are the ones built into the
programs."""

import math
import os
import struct
import zlib

SIZE = 32
SAMPLES = 4


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def ring_arc(cx, cy, r_in, r_out, start_deg, end_deg):
    """The part of a ring between two angles, counted clockwise from 12 o'clock."""
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not r_in * r_in <= d2 <= r_out * r_out:
            return False
        angle = math.degrees(math.atan2(x - cx, cy - y)) % 360
        return start_deg <= angle <= end_deg or start_deg <= angle + 360 <= end_deg
    return inside


def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)
    def inside(x, y):
        s1 = side(ax, ay, bx, by, x, y)
        s2 = side(bx, by, cx, cy, x, y)
        s3 = side(cx, cy, ax, ay, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def cross(cx, cy, half_length, half_width):
    """Two bars crossing at (cx, cy) at right angles, turned by 45 degrees."""
    def inside(x, y):
        u = ((x - cx) + (y - cy)) / math.sqrt(2)
        v = ((x - cx) - (y - cy)) / math.sqrt(2)
        return (abs(u) <= half_length and abs(v) <= half_width) or (
            abs(v) <= half_length and abs(u) <= half_width)
    return inside


# Each icon: layers painted in order, each a shape and its colour (r, g, b).
ICONS = {
    "msgbox_information": [
        (circle(16, 16, 14.5), (0x2a, 0x6b, 0xc9)),
        (circle(16, 16, 13.0), (0x3d, 0x82, 0xe0)),
        (union(circle(16, 9, 2.3), rect(13.9, 13, 18.1, 24.5)), (0xff, 0xff, 0xff)),
    ],
    "msgbox_question": [
        (circle(16, 16, 14.5), (0x2a, 0x6b, 0xc9)),
        (circle(16, 16, 13.0), (0x3d, 0x82, 0xe0)),
        (union(ring_arc(16, 11.5, 3.0, 6.4, 270, 540), rect(14.3, 15.5, 17.7, 19.5),
               circle(16, 23.5, 2.2)), (0xff, 0xff, 0xff)),
    ],
    "msgbox_warning": [
        (triangle(16, 1.5, 30.5, 29.5, 1.5, 29.5), (0xb8, 0x86, 0x00)),
        (triangle(16, 4.5, 28.2, 28.0, 3.8, 28.0), (0xf7, 0xc5, 0x2a)),
        (union(rect(14.4, 11, 17.6, 21), circle(16, 24.6, 1.9)), (0x2b, 0x2b, 0x2b)),
    ],
    "msgbox_error": [
        (circle(16, 16, 14.5), (0xa3, 0x16, 0x16)),
        (circle(16, 16, 13.0), (0xd9, 0x2b, 0x2b)),
        (cross(16, 16, 7.5, 1.9), (0xff, 0xff, 0xff)),
    ],
}


def render(layers):
    """Answers rows of (r, g, b, a) bytes: every layer painted over the ones
    before it, each pixel the mean of its samples."""
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape, fill in layers:
                        if shape(x, y):
                            colour = fill
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a),
                              round(255 * a / (SAMPLES * SAMPLES))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    for name, layers in ICONS.items():
        with open(os.path.join(folder, name + ".png"), "wb") as out:
            out.write(png(render(layers)))


if __name__ == "__main__":
    main()
