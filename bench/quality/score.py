"""Terminal output drawn as a terminal draws it, and scored against the picture: SSIM of
luminance and mean CIEDE2000."""
import re

import numpy as np

from cells import coverage

CELL_WIDTH, CELL_HEIGHT = 8, 16
# xterm's default colours: the 16 basic ones, and foreground and background when none is set.
XTERM16 = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
           (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256(index):
    if index < 16:
        return XTERM16[index]
    if index >= 232:
        g = 8 + 10 * (index - 232)
        return (g, g, g)
    levels = [0, 95, 135, 175, 215, 255]
    i = index - 16
    return (levels[i // 36], levels[i // 6 % 6], levels[i % 6])


_ESCAPE = re.compile(r"\x1b\[([0-9;?]*)([A-Za-z])")


def parse(text, default_fg, default_bg):
    """Lines of cells (character code, foreground, background) from terminal output."""
    lines = []
    fg, bg = default_fg, default_bg
    reverse = False
    for line in text.split("\n"):
        line = line.rstrip("\r")
        row = []
        pos = 0
        while pos < len(line):
            m = _ESCAPE.match(line, pos)
            if m:
                pos = m.end()
                if m.group(2) != "m":
                    continue
                params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bg, reverse = default_fg, default_bg, False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
                    elif p in (38, 48) and i + 1 < len(params):
                        if params[i + 1] == 2:
                            colour = tuple(params[i + 2:i + 5])
                            i += 4
                        else:
                            colour = palette256(params[i + 2])
                            i += 2
                        if p == 38:
                            fg = colour
                        else:
                            bg = colour
                    elif p == 39:
                        fg = default_fg
                    elif p == 49:
                        bg = default_bg
                    elif 30 <= p <= 37:
                        fg = XTERM16[p - 30]
                    elif 90 <= p <= 97:
                        fg = XTERM16[p - 90 + 8]
                    elif 40 <= p <= 47:
                        bg = XTERM16[p - 40]
                    elif 100 <= p <= 107:
                        bg = XTERM16[p - 100 + 8]
                    i += 1
                continue
            ch = line[pos]
            pos += 1
            row.append((ord(ch), bg if reverse else fg, fg if reverse else bg))
        lines.append(row)
    while lines and not lines[-1]:
        lines.pop()
    return lines


def render(lines, columns=None, cell=(CELL_WIDTH, CELL_HEIGHT), background=(0, 0, 0)):
    """The picture the terminal shows: each glyph's coverage mixes its foreground over its
    background. Short lines are filled with background."""
    cw, ch = cell
    columns = columns or max(len(row) for row in lines)
    rows = len(lines)
    codes = np.full((rows, columns), 0x20)
    fg = np.zeros((rows, columns, 3))
    bg = np.zeros((rows, columns, 3))
    bg[:] = background
    for y, row in enumerate(lines):
        for x, (code, f, b) in enumerate(row[:columns]):
            codes[y, x], fg[y, x], bg[y, x] = code, f, b
    unique, index = np.unique(codes, return_inverse=True)
    atlas = np.stack([coverage(int(code), cw, ch) for code in unique])
    cov = atlas[index.reshape(rows, columns)]  # rows, columns, ch, cw
    cov = cov.transpose(0, 2, 1, 3).reshape(rows * ch, columns * cw)[..., None]
    fg = fg.repeat(ch, axis=0).repeat(cw, axis=1)
    bg = bg.repeat(ch, axis=0).repeat(cw, axis=1)
    return bg * (1 - cov) + fg * cov


def luminance(rgb):
    return rgb[..., 0] * 0.299 + rgb[..., 1] * 0.587 + rgb[..., 2] * 0.114


def _gaussian(image, sigma=1.5, radius=5):
    x = np.arange(-radius, radius + 1)
    k = np.exp(-x * x / (2 * sigma * sigma))
    k /= k.sum()
    padded = np.pad(image, radius, mode="reflect")
    rows = sum(k[i] * padded[:, i:i + image.shape[1]] for i in range(len(k)))
    return sum(k[i] * rows[i:i + image.shape[0], :] for i in range(len(k)))


def ssim(a, b):
    """Mean SSIM of two luminance images (0 to 255), Gaussian window of 1.5."""
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    ma, mb = _gaussian(a), _gaussian(b)
    va = _gaussian(a * a) - ma * ma
    vb = _gaussian(b * b) - mb * mb
    cov = _gaussian(a * b) - ma * mb
    return float(np.mean((2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2))))


def lab(rgb):
    v = rgb / 255.0
    v = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124564, 0.3575761, 0.1804375], [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = v @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], -1)


def ciede2000(lab1, lab2):
    L1, a1, b1 = lab1[..., 0], lab1[..., 1], lab1[..., 2]
    L2, a2, b2 = lab2[..., 0], lab2[..., 1], lab2[..., 2]
    C1, C2 = np.hypot(a1, b1), np.hypot(a2, b2)
    Cm = (C1 + C2) / 2
    G = 0.5 * (1 - np.sqrt(Cm ** 7 / (Cm ** 7 + 25.0 ** 7)))
    a1p, a2p = (1 + G) * a1, (1 + G) * a2
    C1p, C2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dLp = L2 - L1
    dCp = C2p - C1p
    dh = h2p - h1p
    dh = np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh))
    dh = np.where(C1p * C2p == 0, 0, dh)
    dHp = 2 * np.sqrt(C1p * C2p) * np.sin(np.radians(dh / 2))
    Lpm = (L1 + L2) / 2
    Cpm = (C1p + C2p) / 2
    hsum = h1p + h2p
    hpm = np.where(np.abs(h1p - h2p) > 180, np.where(hsum < 360, hsum + 360, hsum - 360), hsum) / 2
    hpm = np.where(C1p * C2p == 0, hsum, hpm)
    T = (1 - 0.17 * np.cos(np.radians(hpm - 30)) + 0.24 * np.cos(np.radians(2 * hpm)) +
         0.32 * np.cos(np.radians(3 * hpm + 6)) - 0.20 * np.cos(np.radians(4 * hpm - 63)))
    dtheta = 30 * np.exp(-(((hpm - 275) / 25) ** 2))
    Rc = 2 * np.sqrt(Cpm ** 7 / (Cpm ** 7 + 25.0 ** 7))
    Sl = 1 + 0.015 * (Lpm - 50) ** 2 / np.sqrt(20 + (Lpm - 50) ** 2)
    Sc = 1 + 0.045 * Cpm
    Sh = 1 + 0.015 * Cpm * T
    Rt = -np.sin(np.radians(2 * dtheta)) * Rc
    return np.sqrt((dLp / Sl) ** 2 + (dCp / Sc) ** 2 + (dHp / Sh) ** 2 + Rt * (dCp / Sc) * (dHp / Sh))


def shrink(image, factor):
    h, w = image.shape[0] // factor * factor, image.shape[1] // factor * factor
    image = image[:h, :w]
    return image.reshape(h // factor, factor, w // factor, factor, -1).mean(axis=(1, 3))


def scores(shown, reference, factor=1):
    """SSIM of luminance and mean CIEDE2000 of shown against reference (same size), both first
    shrunk by factor each way (seen from further away)."""
    if factor > 1:
        shown, reference = shrink(shown, factor), shrink(reference, factor)
    return (ssim(luminance(shown), luminance(reference)), float(np.mean(ciede2000(lab(shown), lab(reference)))))
