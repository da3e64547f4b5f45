#!/usr/bin/env python3
"""Draws the demo's picture and writes art.inc (tiles as ASCII rows, the name
table and its attributes). Run it by hand after changing the art; the build
only assembles the checked-in art.inc."""
import math
import os

W, H = 256, 240
TEXT_ROWS = ["LUMIVEX", "NES EMULATOR DEMO"]

# 5x7 glyphs, '#' set.
FONT = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'D': ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'I': [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#.#.#", "#...#", "#...#"],
    'N': ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'U': ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'V': ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    'X': ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
}


def rng(seed):
    state = seed & 0xFFFFFFFF
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 8


def draw():
    px = [[0] * W for _ in range(H)]

    # Status bar, rows 0-3 (palette group 0: 1 white, 2 pale blue, 3 dark blue).
    for y in range(32):
        for x in range(W):
            px[y][x] = 3
    for x in range(W):
        px[1][x] = 2
        px[30][x] = 2
    # The name twice as large with a pale drop shadow, the subtitle plain.
    def glyphs(text, x0, y0, scale, shadow):
        for i, ch in enumerate(text):
            glyph = FONT.get(ch)
            if not glyph:
                continue
            for gy, line in enumerate(glyph):
                for gx, c in enumerate(line):
                    if c != '#':
                        continue
                    for sy in range(scale):
                        for sx in range(scale):
                            x = x0 + (i * 6 + gx) * scale + sx
                            y = y0 + gy * scale + sy
                            px[y][x] = 1
                            if shadow and px[y + 1][x + 1] == 3:
                                px[y + 1][x + 1] = 2

    title, subtitle = TEXT_ROWS
    glyphs(title, (W - (len(title) * 6 - 1) * 2) // 2, 4, 2, True)
    glyphs(subtitle, (W - (len(subtitle) * 6 - 1)) // 2, 21, 1, False)

    # Clouds, rows 4-11 (group 0): unions of circles, pale underside.
    clouds = [(40, 52, 1.0), (150, 74, 0.8), (222, 50, 0.6), (100, 88, 0.5)]
    for cx, cy, s in clouds:
        blobs = [(-22, 4, 9), (-10, -2, 12), (6, -5, 13), (20, 1, 10), (30, 5, 7), (-30, 7, 6)]
        for y in range(32, 96):
            for x in range(W):
                for bx, by, r in blobs:
                    dx = ((x - cx - bx * s + 128) % 256) - 128
                    dy = y - cy - by * s
                    if dx * dx + dy * dy <= (r * s) ** 2 and y <= cy + 7 * s:
                        px[y][x] = 2 if y > cy + 2 * s else 1
                        break

    # Mountains, rows 12-19 (group 1: 1 shadow, 2 lit, 3 snow).
    peaks = [(24, 108, 1.0), (72, 126, 1.0), (118, 102, 1.0), (170, 120, 1.0), (214, 110, 1.0)]
    for x in range(W):
        best = 160
        side = 1
        for pxk, top, slope in peaks:
            d = ((x - pxk + 128) % 256) - 128
            h = top + abs(d) * slope
            if h < best:
                best, side = h, (2 if d < 0 else 1)
        for y in range(96, 160):
            if y >= best:
                px[y][x] = side
                if y < best + 6 and best < 116 + (x * 7 % 5):
                    px[y][x] = 3
    # A lake along the foot of the mountains: dark water, teal and white ripples.
    for y in range(150, 160):
        for x in range(W):
            px[y][x] = 1
    for y, phase, colour in [(150, 0, 3), (153, 8, 2), (156, 0, 2)]:
        for x in range(W):
            if (x + phase) % 16 < (6 if y == 150 else 4):
                px[y][x] = colour

    # Ground: row 20 bushes and grass tips, row 21 grass (group 2),
    # rows 22-29 earth with stones (group 3).
    r = rng(7)
    bushes = [(20, 14), (64, 10), (110, 16), (168, 12), (210, 9)]
    for bx, br in bushes:
        for y in range(160, 176):
            for x in range(W):
                dx = ((x - bx + 128) % 256) - 128
                dy = (y - 174) * 1.2
                d2 = dx * dx + dy * dy
                if d2 <= br * br:
                    px[y][x] = 3 if d2 > (br - 1.6) ** 2 else (2 if dx < -br / 3 and dy < -br / 2 else 1)
    for x in range(W):
        tip = 166 - (next(r) % 3) if x % 3 else 163
        for y in range(tip, 176):
            if px[y][x] == 0:
                px[y][x] = 1
        px[175][x] = 2 if x % 4 == 0 else 1
    for y in range(176, 240):
        for x in range(W):
            px[y][x] = 1
    for y in range(176, 180):
        for x in range(W):
            px[y][x] = 3 if (x + y) % 5 == 0 else 1
    stones = []
    for i in range(34):
        stones.append((next(r) % 128, 184 + next(r) % 50, 2 + next(r) % 3))
    # The earth repeats every 128 pixels, which keeps the tile count down.
    for sx, sy, sr in stones[:17]:
        for rep in (0, 128):
            for y in range(sy - sr, sy + sr + 1):
                for x in range(sx - sr - 1, sx + sr + 2):
                    if 180 <= y < 240:
                        dx, dy = x - sx, (y - sy) * 1.3
                        if dx * dx + dy * dy <= sr * sr:
                            px[y][(x + rep) % W] = 2 if dy < 0 else 3
    return px


def group_of_row(tile_row):
    if tile_row < 12:
        return 0
    if tile_row < 20:
        return 1
    if tile_row < 22:
        return 2
    return 3


SPRITES = {
    'blank': ["........"] * 8,
    # Sprite 0: one opaque line, hidden behind the status bar.
    'hit': ["........"] * 7 + ["11111111"],
    'orb': ["..1111..",
            ".122221.",
            "12332221",
            "12322221",
            "12222221",
            "12222211",
            ".122211.",
            "..1111.."],
    'star': ["...1....",
             "...1....",
             "..121...",
             "1122211.",
             "..121...",
             "...1....",
             "...1....",
             "........"],
}
BALLOON = ["......1111......",
           "....11122111....",
           "...1112222111...",
           "..111122221111..",
           "..111122221111..",
           ".11111222211111.",
           ".11111222211111.",
           ".11111222211111.",
           "..111122221111..",
           "..111122221111..",
           "...1111221111...",
           "....11122111....",
           ".....3....3.....",
           "......3..3......",
           "......3333......",
           "......3333......"]


def tile_rows(tile):
    return ["".join(".123"[v] for v in row) for row in tile]


def main():
    px = draw()
    tiles = [tuple(tuple([0] * 8) for _ in range(8))]  # tile 0 blank
    index = {tiles[0]: 0}
    nametable = []
    for ty in range(30):
        for tx in range(32):
            t = tuple(tuple(px[ty * 8 + y][tx * 8 + x] for x in range(8)) for y in range(8))
            if t not in index:
                index[t] = len(tiles)
                tiles.append(t)
            nametable.append(index[t])
    assert len(tiles) <= 256, len(tiles)

    attrs = []
    for ay in range(8):
        for ax in range(8):
            b = 0
            for q, (dy, dx) in enumerate([(0, 0), (0, 1), (1, 0), (1, 1)]):
                row = ay * 4 + dy * 2
                b |= group_of_row(min(row, 29)) << (2 * q)
            attrs.append(b)

    out = []
    out.append("; Generated by make_art.py: the demo's tiles, name table and attributes.")
    out.append(f"; {len(tiles)} background tiles.")
    out.append("")
    out.append('.segment "CHARS"')
    out.append("chr_background:")
    for i, t in enumerate(tiles):
        rows = tile_rows(t)
        out.append(f"  TILE {', '.join(chr(34) + r + chr(34) for r in rows)} ; ${i:02X}")
    out.append("  .res $1000 - (* - chr_background)")
    out.append("chr_sprites:")
    spr = []
    for name in ['blank', 'hit', 'orb', 'star']:
        spr.append((name, SPRITES[name]))
    for qy in range(2):
        for qx in range(2):
            spr.append((f"balloon{qy}{qx}", [BALLOON[qy * 8 + y][qx * 8:qx * 8 + 8] for y in range(8)]))
    for i, (name, rows) in enumerate(spr):
        out.append(f"SPR_{name.upper()} = ${i:02X}")
        out.append(f"  TILE {', '.join(chr(34) + r + chr(34) for r in rows)}")
    out.append("  .res $2000 - (* - chr_background)")
    out.append("")
    out.append('.segment "RODATA"')
    out.append("nametable:")
    for ty in range(30):
        row = nametable[ty * 32:(ty + 1) * 32]
        out.append("  .byte " + ",".join(f"${v:02X}" for v in row))
    out.append("attributes:")
    for ay in range(8):
        out.append("  .byte " + ",".join(f"${v:02X}" for v in attrs[ay * 8:(ay + 1) * 8]))
    out.append("; 32 + 31.5 sin(2 pi i / 256), 0-63.")
    out.append("sine64:")
    sine = [min(63, max(0, round(32 + 31.5 * math.sin(2 * math.pi * i / 256)))) for i in range(256)]
    for i in range(0, 256, 16):
        out.append("  .byte " + ",".join(f"{v}" for v in sine[i:i + 16]))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "art.inc"), "w") as f:
        f.write("\n".join(out) + "\n")
    print(len(tiles), "tiles")


if __name__ == "__main__":
    main()
