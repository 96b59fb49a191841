#!/usr/bin/env python3
"""Writes the bundled demo's camera paths into Data/paths/.

Each file is in the recorder's format: one row per tick, seven numbers (position x y z, pitch,
yaw, roll in degrees, field of view). Flights over the valley keep their height above the
ground of Data/textures/heightmap.png, computed from the same function that made the height map,
so the terrain's placement in the scene files must match VALLEY below.

Authoring tool only: plain Python, deterministic; the build never runs it.
"""
import math
import os
import sys

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_textures import river_centre, valley_height  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Data", "paths")

# The terrain Mesh of scenes 02, 05 and 08: pos "0 0 0", scale "6000 6000 1000".
VALLEY_SIZE = 6000.0
VALLEY_HEIGHT = 1000.0


def ground(x, y):
    """World height of the terrain under (x, y), the highest within 60 units."""
    best = -1e9
    for dx, dy in ((0, 0), (60, 0), (-60, 0), (0, 60), (0, -60)):
        u = (x + dx) / VALLEY_SIZE + 0.5
        v = (y + dy) / VALLEY_SIZE + 0.5
        best = max(best, (valley_height(min(max(u, 0), 1), min(max(v, 0), 1)) - 0.5) * VALLEY_HEIGHT)
    return best


def river_x(y):
    return (river_centre(y / VALLEY_SIZE + 0.5) - 0.5) * VALLEY_SIZE


def smooth(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def lerp(a, b, t):
    return a + (b - a) * t


def look(eye, target):
    """Pitch and yaw in degrees that look from eye to target (the camera looks along +Y at 0, 0)."""
    dx, dy, dz = (t - e for t, e in zip(target, eye))
    pitch = math.degrees(math.atan2(dz, math.hypot(dx, dy)))
    yaw = math.degrees(math.atan2(-dx, dy))
    return pitch, yaw


def unwrap(rows):
    """Keeps yaw continuous so that interpolation between rows never turns the long way round."""
    for previous, row in zip(rows, rows[1:]):
        while row[4] - previous[4] > 180:
            row[4] -= 360
        while row[4] - previous[4] < -180:
            row[4] += 360
    return rows


def write(name, rows):
    rows = unwrap(rows)
    path = os.path.join(OUT, name)
    with open(path, "w") as f:
        for row in rows:
            f.write(" ".join("%g" % round(v, 3) for v in row) + "\n")
    print("%-12s %4d rows" % (name, len(rows)))


def path(count, shot):
    """shot(t) -> (eye, target, fov) for t in 0..1; one row per tick."""
    rows = []
    for k in range(count):
        eye, target, fov = shot(k / (count - 1))
        pitch, yaw = look(eye, target)
        rows.append([eye[0], eye[1], eye[2], pitch, yaw, 0.0, fov])
    return rows


def drift(t):
    # Scene 01: out of the dark towards the halo, which hangs at (0, 600, 260).
    s = smooth(t)
    eye = (lerp(-120, 40, s), lerp(-1100, -260, s), lerp(40, 170, s))
    return eye, (0, 600, lerp(320, 250, s)), lerp(58, 44, s)


def valley(t):
    # Scene 02: a glide up the river at dusk, then a climb that turns to look over the valley.
    y = lerp(-2500, 1300, smooth(t * 0.92))
    x = river_x(y)
    climb = smooth((t - 0.45) / 0.55)
    z = max(ground(x, y) + 70, lerp(ground(x, y) + 70, 700, climb))
    ahead = y + 700
    target_low = (river_x(ahead), ahead, ground(river_x(ahead), ahead) + 30)
    target_far = (-600, 2800, 150)
    target = tuple(lerp(a, b, climb) for a, b in zip(target_low, target_far))
    return (x, y, z), target, lerp(60, 50, climb)


def orbit(t):
    # Scene 03: half a turn around the planet at the origin, closing in and lifting over the rings.
    a = math.radians(lerp(-115, 80, t))
    r = lerp(3000, 1500, smooth(t))
    z = 120 + 650 * math.sin(t * math.pi) ** 2
    eye = (r * math.sin(a), -r * math.cos(a), z)
    return eye, (0, 0, lerp(-60, 40, t)), 48


def knot(t):
    # Scene 04: a spiral in around the knot, sweeping low over it at the end.
    a = math.radians(lerp(20, 330, t))
    r = lerp(1500, 640, smooth(t))
    z = lerp(520, 170, smooth(t)) + 90 * math.sin(t * 5)
    eye = (r * math.cos(a), r * math.sin(a), z)
    return eye, (0, 0, 0), lerp(50, 62, t)


def meadow(t):
    # Scene 05: slowly, low over the river at night among the fireflies.
    y = lerp(-900, 700, t)
    x = river_x(y) + 120 * math.sin(t * 3)
    z = ground(x, y) + 55 + 20 * math.sin(t * 7)
    ahead = y + 500
    target = (river_x(ahead), ahead, ground(river_x(ahead), ahead) + 90)
    return (x, y, z), target, 56


def dawn(t):
    # Scene 08: up from the river towards the sunrise, pulling back until the valley lies below.
    s = smooth(t)
    y = lerp(1250, 400, s)
    x = river_x(y)
    z = max(ground(x, y) + 60, lerp(ground(x, y) + 60, 1600, s))
    target = (lerp(river_x(2200), 0, s), lerp(2600, 3600, s), lerp(ground(river_x(2200), 2200) + 120, 300, s))
    return (x, y, z), target, lerp(52, 60, s)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write("drift.txt", path(145, drift))
    write("valley.txt", path(232, valley))
    write("orbit.txt", path(174, orbit))
    write("knot.txt", path(174, knot))
    write("meadow.txt", path(203, meadow))
    write("dawn.txt", path(145, dawn))
