"""How a terminal draws one character cell: the fraction of each part of the cell that a symbol
covers. Block elements and sextants are exact rectangles (terminals draw them themselves); every
other character is the glyph of DejaVu Sans Mono, rendered large and averaged down, placed as a
terminal places it (advance width by ascent plus descent, baseline at the ascent)."""
import functools

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
# Where the monospace font has no glyph (braille), terminals fall back to another font of the
# system at the same size: fontconfig's choice here is DejaVu Sans.
FALLBACK = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# Font units per em and the cell of DejaVu Sans Mono in those units.
_EM = 2048
_ADVANCE = 1233
_ASCENT = 1901
_DESCENT = 483
# Size of the large rendering of one cell before averaging, in pixels.
_BIG_WIDTH = 240


def _quadrants(ul, ur, ll, lr):
    return [r for r, on in zip([(0, 0, .5, .5), (.5, 0, 1, .5), (0, .5, .5, 1), (.5, .5, 1, 1)],
                               (ul, ur, ll, lr)) if on]


def block_rectangles(code):
    """Rectangles (x0, y0, x1, y1 as fractions of the cell) of a block element or sextant; None for
    any other character."""
    if code == 0x20:
        return []
    if code == 0x2580:
        return [(0, 0, 1, .5)]
    if 0x2581 <= code <= 0x2588:
        k = code - 0x2580
        return [(0, 1 - k / 8, 1, 1)]
    if 0x2589 <= code <= 0x258F:
        k = 0x2590 - code
        return [(0, 0, k / 8, 1)]
    if code == 0x2590:
        return [(.5, 0, 1, 1)]
    if code == 0x2594:
        return [(0, 0, 1, 1 / 8)]
    if code == 0x2595:
        return [(7 / 8, 0, 1, 1)]
    quads = {0x2596: (0, 0, 1, 0), 0x2597: (0, 0, 0, 1), 0x2598: (1, 0, 0, 0), 0x2599: (1, 0, 1, 1),
             0x259A: (1, 0, 0, 1), 0x259B: (1, 1, 1, 0), 0x259C: (1, 1, 0, 1), 0x259D: (0, 1, 0, 0),
             0x259E: (0, 1, 1, 0), 0x259F: (0, 1, 1, 1)}
    if code in quads:
        return _quadrants(*quads[code])
    if 0x1FB00 <= code <= 0x1FB3B:
        n = code - 0x1FB00 + 1
        if n >= 21:
            n += 1
        if n >= 42:
            n += 1
        rects = []
        for bit in range(6):
            if n >> bit & 1:
                x, y = bit % 2, bit // 2
                rects.append((x / 2, y / 3, (x + 1) / 2, (y + 1) / 3))
        return rects
    return None


@functools.lru_cache(maxsize=None)
def _font(path):
    return ImageFont.truetype(path, round(_BIG_WIDTH * _EM / _ADVANCE))


@functools.lru_cache(maxsize=None)
def _big_glyph(code):
    glyph = _render(code, FONT)
    if code > 0x7E and np.array_equal(glyph, _render(0xE000, FONT)):
        glyph = _render(code, FALLBACK)
    return glyph


def _render(code, path):
    font = _font(path)
    width = _BIG_WIDTH
    height = round(_BIG_WIDTH * (_ASCENT + _DESCENT) / _ADVANCE)
    image = Image.new("L", (width, height), 0)
    ImageDraw.Draw(image).text((0, round(_BIG_WIDTH * _ASCENT / _ADVANCE)), chr(code), fill=255, font=font,
                               anchor="ls")
    return np.asarray(image, dtype=np.float64) / 255.0


def _average(big, columns, rows):
    """Area mean of big over a grid of columns x rows (fractional edges weighted)."""
    h, w = big.shape

    def weights(n, size):
        m = np.zeros((n, size))
        for i in range(n):
            lo, hi = i * size / n, (i + 1) * size / n
            for p in range(int(lo), min(int(np.ceil(hi)), size)):
                m[i, p] = min(hi, p + 1) - max(lo, p)
        return m / (size / n)

    return weights(rows, h) @ big @ weights(columns, w).T


@functools.lru_cache(maxsize=None)
def coverage(code, columns, rows):
    """rows x columns array of the fraction of each part of the cell the character covers."""
    rects = block_rectangles(code)
    if rects is None:
        return _average(_big_glyph(code), columns, rows)
    out = np.zeros((rows, columns))
    xs = np.arange(columns + 1) / columns
    ys = np.arange(rows + 1) / rows
    for x0, y0, x1, y1 in rects:
        ox = np.clip(np.minimum(xs[1:], x1) - np.maximum(xs[:-1], x0), 0, None) * columns
        oy = np.clip(np.minimum(ys[1:], y1) - np.maximum(ys[:-1], y0), 0, None) * rows
        out += np.outer(oy, ox)
    return np.clip(out, 0, 1)
