#!/usr/bin/env python3
"""Draws the program's own artwork: the start-up logo and the icon.

    python3 make_artwork.py [output folder]

writes logo.bmp (545 x 354, 24 bits, 11811 pixels per metre, white
background, zero row fill bytes), vendrola-<size>.png for the icon sizes
128, 96, 64, 48 and 32 (32-bit RGBA), and vendrola.ico, the Windows
programs' icon, at 16, 24, 32, 48 (32-bit bitmaps) and 256 pixels (PNG),
and the Windows installer's two pictures: installer-side.bmp (164 x 314, the
first and last pages) and installer-header.bmp (150 x 57, the top of the
other pages).
Only the standard library is used, so the files can be redrawn anywhere; the
output is the same on every run.

Neither picture may contain pure lime (0, 255, 0): the main window shows
that colour as see-through.
"""

import os
import struct
import sys
import zlib

LIME = (0, 255, 0)

# --- a small canvas with supersampled shapes --------------------------------


class Canvas:
    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        # Colours as [r, g, b, a] floats, a in 0..1.
        self.pixels = [[list(background) for _ in range(width)] for _ in range(height)]

    def fill(self, inside, colour, box=None, samples=4):
        """Paints `colour` where `inside(x, y)` holds, x and y in pixels,
        blending by the share of sub-pixel samples inside."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(x1) + 1), min(self.height, int(y1) + 1)
        offsets = [(i + 0.5) / samples for i in range(samples)]
        total = samples * samples
        for y in range(y0, y1):
            row = self.pixels[y]
            for x in range(x0, x1):
                hits = 0
                for dy in offsets:
                    for dx in offsets:
                        if inside(x + dx, y + dy):
                            hits += 1
                if hits:
                    blend(row[x], colour, hits / total)

    def block(self, x0, y0, w, h, colour):
        """A sharp rectangle of whole pixels."""
        for y in range(max(0, y0), min(self.height, y0 + h)):
            for x in range(max(0, x0), min(self.width, x0 + w)):
                self.pixels[y][x] = [colour[0], colour[1], colour[2], 1.0]


def blend(pixel, colour, coverage):
    """Source-over compositing of an opaque colour with partial coverage."""
    a = pixel[3]
    out_a = coverage + a * (1 - coverage)
    for i in range(3):
        mixed = colour[i] * coverage + pixel[i] * a * (1 - coverage)
        pixel[i] = mixed / out_a if out_a else 0
    pixel[3] = out_a


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def but_not(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def shackle(cx, cy, outer, inner, leg_bottom):
    """The padlock's bow: the upper half of a ring with two straight legs."""

    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        if y <= cy:
            return inner * inner <= d <= outer * outer
        return y <= leg_bottom and inner <= abs(x - cx) <= outer

    return inside


class Noise:
    """A fixed pseudo-random sequence, so that every run draws the same."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state >> 8

    def colour(self):
        # Channels kept away from 0 and 255, which rules out pure lime.
        return tuple(24 + self.next() % 208 for _ in range(3))


def scramble(canvas, region, box, cell, seed):
    """Covers `region` with sharp noise cells: a picture after coding."""
    noise = Noise(seed)
    x0, y0, x1, y1 = box
    for y in range(y0, y1, cell):
        for x in range(x0, x1, cell):
            colour = noise.colour()
            for yy in range(y, min(y + cell, y1)):
                for xx in range(x, min(x + cell, x1)):
                    if region(xx + 0.5, yy + 0.5):
                        canvas.pixels[yy][xx] = [colour[0], colour[1], colour[2], 1.0]


# --- block letters -------------------------------------------------------------

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    " ": ["00000"] * 7,
}


def text_width(text, scale):
    return len(text) * 5 * scale + (len(text) - 1) * scale


def draw_text(canvas, text, top, scale, colour):
    x = (canvas.width - text_width(text, scale)) // 2
    for ch in text:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    canvas.block(x + col * scale, top + row * scale, scale, scale, colour)
        x += 6 * scale


# --- the pictures ------------------------------------------------------------------

SKY = (150, 200, 238)
SUN = (250, 196, 64)
HILL_FAR = (92, 160, 96)
HILL_NEAR = (44, 116, 72)
FRAME = (64, 68, 84)
GOLD = (226, 170, 44)
GOLD_EDGE = (150, 104, 24)
STEEL = (128, 134, 146)
KEYHOLE = (70, 44, 12)
TITLE = (30, 60, 120)
SUBTITLE = (96, 96, 108)


def draw_photo_and_lock(canvas, s, ox, oy, samples, cell):
    """The motif shared by logo and icon: a landscape photo, its right part
    scrambled, and a padlock in front. `s` is the size of one unit."""

    def box(x0, y0, x1, y1):
        return (ox + x0 * s, oy + y0 * s, ox + x1 * s, oy + y1 * s)

    def p(v, o):
        return o + v * s

    outer = rounded_rect(*box(0.0, 0.0, 1.0, 0.82), 0.07 * s)
    inner = rounded_rect(*box(0.04, 0.04, 0.96, 0.78), 0.04 * s)
    canvas.fill(outer, FRAME, box(0.0, 0.0, 1.0, 0.82), samples)
    canvas.fill(inner, SKY, box(0.04, 0.04, 0.96, 0.78), samples)
    canvas.fill(both(inner, circle(p(0.26, ox), p(0.25, oy), 0.11 * s)), SUN,
                box(0.1, 0.1, 0.4, 0.4), samples)
    canvas.fill(both(inner, circle(p(0.70, ox), p(1.10, oy), 0.62 * s)), HILL_FAR,
                box(0.04, 0.4, 0.96, 0.78), samples)
    canvas.fill(both(inner, circle(p(0.15, ox), p(1.25, oy), 0.70 * s)), HILL_NEAR,
                box(0.04, 0.4, 0.96, 0.78), samples)
    x0, y0, x1, y1 = (int(round(v)) for v in box(0.55, 0.04, 0.96, 0.78))
    scramble(canvas, inner, (x0, y0, x1, y1), cell, 20240611)

    # The padlock, lower right, in front of the photo.
    canvas.fill(shackle(p(0.78, ox), p(0.66, oy), 0.19 * s, 0.12 * s, p(0.78, oy)), STEEL,
                box(0.55, 0.45, 1.0, 0.8), samples)
    body = box(0.52, 0.64, 1.04, 1.08)
    canvas.fill(rounded_rect(*body, 0.06 * s), GOLD_EDGE, body, samples)
    face = box(0.555, 0.675, 1.005, 1.045)
    canvas.fill(rounded_rect(*face, 0.04 * s), GOLD, face, samples)
    canvas.fill(circle(p(0.78, ox), p(0.81, oy), 0.055 * s), KEYHOLE, box(0.7, 0.74, 0.86, 0.88),
                samples)
    canvas.fill(rounded_rect(*box(0.76, 0.82, 0.80, 0.97), 0.01 * s), KEYHOLE,
                box(0.74, 0.8, 0.82, 0.99), samples)


def check_no_lime(canvas, name):
    for row in canvas.pixels:
        for px in row:
            if tuple(int(round(c)) for c in px[:3]) == LIME and px[3] > 0:
                raise SystemExit(name + " contains pure lime")


def write_bmp(canvas, path):
    width, height = canvas.width, canvas.height
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for r, g, b, _ in canvas.pixels[y]:
            row += bytes((int(round(b)), int(round(g)), int(round(r))))
        row += bytes(stride - len(row))  # zero fill bytes
        pixels += row
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 11811, 11811,
                       0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def write_png(canvas, path):
    raw = bytearray()
    for row in canvas.pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((int(round(r)), int(round(g)), int(round(b)), int(round(a * 255))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def make_logo(folder):
    canvas = Canvas(545, 354, (255, 255, 255, 1.0))
    draw_photo_and_lock(canvas, 200, 172, 14, 2, 8)
    draw_text(canvas, "VENDROLA", 250, 7, TITLE)
    draw_text(canvas, "FOTOS COM SENHA", 312, 3, SUBTITLE)
    check_no_lime(canvas, "logo")
    write_bmp(canvas, os.path.join(folder, "logo.bmp"))


def draw_icon(size):
    canvas = Canvas(size, size, (0, 0, 0, 0.0))
    unit = size / 1.12
    draw_photo_and_lock(canvas, unit, size * 0.02, size * 0.02, 4, max(2, size // 16))
    check_no_lime(canvas, "icon")
    return canvas


def make_icon(folder, size):
    write_png(draw_icon(size), os.path.join(folder, "vendrola-%d.png" % size))


def ico_bitmap(canvas):
    """An icon entry as Windows draws small icons best: a 32-bit bottom-up
    BGRA bitmap of twice the height (the colour rows, then the AND mask,
    empty as the alpha channel decides)."""
    size = canvas.width
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for y in range(size - 1, -1, -1):
        for r, g, b, a in canvas.pixels[y]:
            colour += bytes((int(round(b)), int(round(g)), int(round(r)), int(round(a * 255))))
    mask_stride = ((size + 31) // 32) * 4
    return info + bytes(colour) + bytes(mask_stride * size)


def make_windows_icon(folder):
    """vendrola.ico: bitmaps for the small sizes, PNG for 256 pixels."""
    entries = []
    for size in (16, 24, 32, 48, 256):
        canvas = draw_icon(size)
        if size == 256:
            path = os.path.join(folder, ".vendrola-256.png")
            write_png(canvas, path)
            with open(path, "rb") as f:
                data = f.read()
            os.remove(path)
        else:
            data = ico_bitmap(canvas)
        entries.append((size, data))
    header = struct.pack("<HHH", 0, 1, len(entries))
    directory = bytearray()
    offset = len(header) + 16 * len(entries)
    for size, data in entries:
        side = 0 if size == 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(os.path.join(folder, "vendrola.ico"), "wb") as f:
        f.write(header + bytes(directory) + b"".join(data for _, data in entries))


def make_installer_pictures(folder):
    """The installer's pictures, in the sizes its pages show them at."""
    side = Canvas(164, 314, (255, 255, 255, 1.0))
    draw_photo_and_lock(side, 120, 18, 40, 2, 6)
    draw_text(side, "VENDROLA", 200, 3, TITLE)
    draw_text(side, "FOTOS COM SENHA", 232, 1, SUBTITLE)
    check_no_lime(side, "installer side")
    write_bmp(side, os.path.join(folder, "installer-side.bmp"))
    header = Canvas(150, 57, (255, 255, 255, 1.0))
    draw_photo_and_lock(header, 44, 96, 4, 4, 3)
    check_no_lime(header, "installer header")
    write_bmp(header, os.path.join(folder, "installer-header.bmp"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    make_logo(folder)
    make_installer_pictures(folder)
    for size in (128, 96, 64, 48, 32):
        make_icon(folder, size)
    make_windows_icon(folder)


if __name__ == "__main__":
    main()
