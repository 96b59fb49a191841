#!/usr/bin/env python3
"""Writes the bundled demo's textures into Data/textures/, one per PNG format the player loads.

    heightmap.png  grey 16-bit    128 x 128  valley heights (ridged fractal noise, carved river bed)
    detail.png     grey 8-bit      64 x 64   tiling rock detail, sampled with the wrap sampler
    ramp.png       palette 8-bit  256 x 1    terrain colour by height: silt, moss, rock, snow
    planet.png     RGB 8-bit      128 x 64   banded gas giant with a storm
    sky.png        RGB 16-bit       4 x 128  night-to-horizon gradient, 16 bits so it does not band
    spark.png      RGBA 8-bit      32 x 32   soft round sprite with a bright core
    rings.png      RGBA 16-bit    128 x 2    ring bands: colour and opacity by radius

Authoring tool only: plain Python (zlib and struct), deterministic; the build never runs it.
"""
import math
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Data", "textures")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, width, height, colour_type, depth, rows, palette=None):
    """rows: one bytes object per row, already packed for colour_type and depth."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    parts = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", header)]
    if palette is not None:
        parts.append(chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
    parts += [chunk(b"IDAT", zlib.compress(raw, 9)), chunk(b"IEND", b"")]
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        f.write(b"".join(parts))
    print("%-14s %6d bytes" % (name, os.path.getsize(path)))


def u8(values):
    return bytes(max(0, min(255, int(round(v * 255)))) for v in values)


def u16(values):
    return b"".join(struct.pack(">H", max(0, min(65535, int(round(v * 65535))))) for v in values)


class Noise:
    """Tiling value noise on a square lattice of `period` cells."""

    def __init__(self, seed, period):
        rng = random.Random(seed)
        self.period = period
        self.values = [[rng.random() for _ in range(period)] for _ in range(period)]

    def __call__(self, x, y):
        p = self.period
        xi, yi = math.floor(x), math.floor(y)
        fx, fy = x - xi, y - yi
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        v = self.values
        a = v[yi % p][xi % p] + (v[yi % p][(xi + 1) % p] - v[yi % p][xi % p]) * sx
        b = v[(yi + 1) % p][xi % p] + (v[(yi + 1) % p][(xi + 1) % p] - v[(yi + 1) % p][xi % p]) * sx
        return a + (b - a) * sy


def fractal(noise, x, y, octaves, ridged=False):
    total, amplitude, norm = 0.0, 1.0, 0.0
    for octave in range(octaves):
        n = noise(x * 2 ** octave, y * 2 ** octave)
        if ridged:
            n = 1 - abs(2 * n - 1)
            n *= n
        total += n * amplitude
        norm += amplitude
        amplitude *= 0.5
    return total / norm


def smoothstep(a, b, x):
    t = max(0.0, min(1.0, (x - a) / (b - a)))
    return t * t * (3 - 2 * t)


def valley_height(u, v, noise=Noise(7, 8)):
    """Height 0..1 of the valley at texture coordinates u, v (also used by make_camera_paths.py)."""
    h = 0.55 * fractal(noise, u * 8, v * 8, 5, ridged=True) + 0.45 * fractal(noise, u * 8 + 3.1, v * 8, 4)
    # A river winds through the middle of the valley; the rim rises towards the edges.
    bed = smoothstep(0.02, 0.16, abs(u - river_centre(v)))
    rim = smoothstep(0.25, 0.5, max(abs(u - 0.5), abs(v - 0.5)))
    return max(0.0, min(1.0, (0.1 + 0.75 * h) * (0.25 + 0.75 * bed) + 0.35 * rim))


def river_centre(v):
    return 0.5 + 0.12 * math.sin(v * 6.2832 * 1.5)


def heightmap():
    size = 128
    rows = [u16(valley_height(i / size, j / size) for i in range(size)) for j in range(size)]
    write_png("heightmap.png", size, size, 0, 16, rows)


def detail():
    size = 64
    noise = Noise(11, 16)
    rows = []
    for j in range(size):
        rows.append(u8(fractal(noise, i / size * 16, j / size * 16, 3) for i in range(size)))
    write_png("detail.png", size, size, 0, 8, rows)


def ramp():
    keys = [(0.0, (38, 52, 70)), (0.18, (62, 88, 74)), (0.38, (92, 118, 70)), (0.6, (120, 104, 86)),
            (0.8, (150, 140, 134)), (1.0, (236, 240, 248))]
    palette = []
    for k in range(256):
        t = k / 255
        for (t0, c0), (t1, c1) in zip(keys, keys[1:]):
            if t0 <= t <= t1:
                f = (t - t0) / (t1 - t0)
                palette.append(tuple(int(round(a + (b - a) * f)) for a, b in zip(c0, c1)))
                break
    write_png("ramp.png", 256, 1, 3, 8, [bytes(range(256))], palette)


def planet():
    width, height = 128, 64
    noise = Noise(23, 8)
    bands = [(0.78, 0.52, 0.32), (0.92, 0.80, 0.62), (0.62, 0.36, 0.26), (0.88, 0.70, 0.50), (0.55, 0.42, 0.40)]
    rows = []
    for j in range(height):
        row = []
        v = j / (height - 1)
        for i in range(width):
            u = i / width
            turbulence = fractal(noise, u * 8, v * 4, 4) - 0.5
            b = (v * 9 + 0.6 * turbulence) % len(bands)
            c0, c1 = bands[int(b)], bands[(int(b) + 1) % len(bands)]
            f = smoothstep(0.3, 0.7, b - int(b))
            colour = [a + (c - a) * f for a, c in zip(c0, c1)]
            # An oval storm in the southern belt.
            du, dv = (u - 0.3) * 2.0, (v - 0.68) * 5.0
            storm = max(0.0, 1 - (du * du + dv * dv)) ** 2
            colour = [c + (s - c) * storm for c, s in zip(colour, (0.85, 0.35, 0.2))]
            row += colour
        rows.append(u8(row))
    write_png("planet.png", width, height, 2, 8, rows)


def sky():
    width, height = 4, 128
    rows = []
    for j in range(height):
        t = j / (height - 1)  # 0 at the zenith, 1 at the horizon
        zenith, middle, horizon = (0.01, 0.012, 0.04), (0.05, 0.06, 0.16), (0.32, 0.22, 0.30)
        if t < 0.6:
            f = smoothstep(0, 0.6, t)
            c = [a + (b - a) * f for a, b in zip(zenith, middle)]
        else:
            f = smoothstep(0.6, 1.0, t)
            c = [a + (b - a) * f for a, b in zip(middle, horizon)]
        rows.append(u16(c * width))
    write_png("sky.png", width, height, 2, 16, rows)


def spark():
    size = 32
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            dx, dy = (i + 0.5) / size * 2 - 1, (j + 0.5) / size * 2 - 1
            r = math.sqrt(dx * dx + dy * dy)
            glow = max(0.0, 1 - r) ** 2.5
            core = math.exp(-r * r * 40)
            row += [1.0, 0.85 + 0.15 * core, 0.6 + 0.4 * core, min(1.0, glow + core)]
        rows.append(u8(row))
    write_png("spark.png", size, size, 6, 8, rows)


def rings():
    width = 128
    noise = Noise(5, 32)
    row = []
    for i in range(width):
        r = i / (width - 1)
        density = fractal(noise, r * 32, 0.5, 3)
        gap = 1 - 0.9 * math.exp(-((r - 0.62) / 0.03) ** 2)  # the one wide division
        alpha = smoothstep(0.0, 0.08, r) * smoothstep(1.0, 0.9, r) * (0.25 + 0.75 * density) * gap
        tone = 0.7 + 0.3 * density
        row += [0.85 * tone, 0.75 * tone, 0.62 * tone, alpha]
    data = u16(row)
    write_png("rings.png", width, 2, 6, 16, [data, data])


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    heightmap()
    detail()
    ramp()
    planet()
    sky()
    spark()
    rings()
