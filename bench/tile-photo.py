"""Tiles a PPM picture (standard input) into a SIZE x SIZE PPM (standard output): rows and columns of
the picture repeated, every other copy mirrored so that no seam is flat. As bench/run tiles its
100 MP picture.

Usage: djpeg -ppm PHOTO.jpg | python3 tile-photo.py SIZE | cjpeg -quality 90 -outfile BIG.jpg
"""
import sys

src = sys.stdin.buffer.read()
parts = src.split(b"\n", 3)
w, h = map(int, parts[1].split())
pixels = parts[3]
size = int(sys.argv[1])
rows = [pixels[y * w * 3:(y + 1) * w * 3] for y in range(h)]


def mirrored(row):
    return b"".join(row[x * 3:x * 3 + 3] for x in range(w - 1, -1, -1))


out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (size, size))
lines = {}
for y in range(size):
    tile, r = divmod(y, h)
    r = r if tile % 2 == 0 else h - 1 - r
    if r not in lines:
        lines[r] = ((rows[r] + mirrored(rows[r])) * (size // (2 * w) + 1))[:size * 3]
    out.write(lines[r])
