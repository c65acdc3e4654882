#!/usr/bin/env python3
"""Expected results of the theme's contrast and derived-colour functions, worked out here
from their written rules, independently of the C++ code.

Colours are blended and composited exactly as JUCE's juce::Colour does it (8-bit integer
arithmetic on premultiplied pixels), and single-precision float arithmetic is rounded as
the C++ code rounds it, so results can be compared exactly.

Usage: contrast_table.py <palettes.txt> > contrast-expected.txt
"""

import math
import struct
import sys


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def round_to_int(x):          # JUCE's roundToInt: round half to even
    return int(round(x))


# ---------------------------------------------------------------- colours as JUCE has them
def argb(a, r, g, b):
    return (a << 24) | (r << 16) | (g << 8) | b


def A(c): return (c >> 24) & 0xff
def R(c): return (c >> 16) & 0xff
def G(c): return (c >> 8) & 0xff
def B(c): return c & 0xff


WHITE = 0xffffffff
BLACK = 0xff000000
TRANSPARENT = 0x00000000


def float_to_uint8(n):
    n = f32(n)
    return 0 if n <= 0 else 255 if n >= 1 else round_to_int(f32(n * f32(255.0)))


def with_alpha(c, alpha):
    return (c & 0x00ffffff) | (float_to_uint8(alpha) << 24)


def with_alpha8(c, a):
    return (c & 0x00ffffff) | (a << 24)


def premultiplied(c):
    a = A(c)
    if a == 0xff:
        return c
    if a == 0:
        return 0
    return argb(a, (R(c) * a + 0x7f) >> 8, (G(c) * a + 0x7f) >> 8, (B(c) * a + 0x7f) >> 8)


def interpolated(c1, c2, proportion):
    p = f32(proportion)
    if p <= 0:
        return c1
    if p >= 1:
        return c2
    amount = round_to_int(f32(p * f32(255.0)))
    d, s = premultiplied(c1), premultiplied(c2)
    even = d & 0x00ff00ff
    even = (even + ((((s & 0x00ff00ff) - even) & 0xffffffff) * amount >> 8)) & 0xffffffff & 0x00ff00ff
    odd = (d >> 8) & 0x00ff00ff
    odd = (odd + (((((s >> 8) & 0x00ff00ff) - odd) & 0xffffffff) * amount >> 8)) & 0xffffffff & 0x00ff00ff
    p = ((odd << 8) | even) & 0xffffffff
    a = A(p)
    if a < 0xff:
        if a == 0:
            p = 0
        else:
            p = argb(a, min(255, R(p) * 255 // a), min(255, G(p) * 255 // a), min(255, B(p) * 255 // a))
    return p


def overlaid(dest, src):      # dest.overlaidWith (src): src on top
    dest_alpha = A(dest)
    if dest_alpha <= 0:
        return src
    inv_a = 0xff - A(src)
    res_a = 0xff - (((0xff - dest_alpha) * inv_a) >> 8)
    if res_a <= 0:
        return dest
    da = (inv_a * dest_alpha) // res_a

    def mix(d, s):
        return (s + (((d - s) * da) >> 8)) & 0xff

    return argb(res_a, mix(R(dest), R(src)), mix(G(dest), G(src)), mix(B(dest), B(src)))


# ---------------------------------------------------------------- luminance and contrast
def linearised(component, threshold):
    v = component / 255.0
    return v / 12.92 if v <= threshold else ((v + 0.055) / 1.055) ** 2.4


def luminance(c):
    return f32(0.2126 * linearised(R(c), 0.03928) + 0.7152 * linearised(G(c), 0.03928) + 0.0722 * linearised(B(c), 0.03928))


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return f32(f32(max(la, lb) + f32(0.05)) / f32(min(la, lb) + f32(0.05)))


def meets(r, target):
    return r >= f32(f32(target) - f32(0.015))


def step(i, size):
    return f32(i * f32(size))


def ensure_contrast(c, bg, t):
    if meets(ratio(c, bg), t):
        return c
    x = with_alpha8(WHITE if ratio(WHITE, bg) >= ratio(BLACK, bg) else BLACK, A(c))
    cand = c
    for i in range(1, 41):
        if meets(ratio(cand, bg), t):
            break
        cand = interpolated(c, x, step(i, 0.025))
    return cand


def ensure_contrast_against_all(c, bgs, t):
    def worst(x):
        return min([ratio(x, b) for b in bgs], default=f32(21.0))
    best, best_ratio = c, worst(c)
    if meets(best_ratio, t):
        return c
    for i in range(1, 41):
        for extreme in (BLACK, WHITE):
            cand = interpolated(c, with_alpha8(extreme, A(c)), step(i, 0.025))
            r = worst(cand)
            if meets(r, t):
                return cand
            if r > best_ratio:
                best, best_ratio = cand, r
    return best


def srgb_to_lab(c):
    r, g, b = (linearised(v, 0.04045) for v in (R(c), G(c), B(c)))
    x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883

    def f(t):
        return t ** (1.0 / 3.0) if t > 0.008856 else 7.787 * t + 16.0 / 116.0

    return 116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))


def colour_distance(a, b):
    la, lb = srgb_to_lab(a), srgb_to_lab(b)
    return math.sqrt(sum((p - q) ** 2 for p, q in zip(la, lb)))


# ---------------------------------------------------------------- the active theme
ROLES = ('rosewater flamingo pink mauve red maroon peach yellow green teal sky sapphire blue lavender '
         'text subtext1 subtext0 overlay2 overlay1 overlay0 surface2 surface1 surface0 base mantle crust').split()


class Theme:
    def __init__(self, row_id, colours, dark, accent_role):
        self.id = row_id
        self.p = dict(zip(ROLES, colours))
        self.dark = dark
        self.accent = self.p[ROLES[self.accent_role_for(accent_role)]]

    def starts(self, *prefixes):
        return any(self.id.startswith(x) for x in prefixes)

    def native(self):
        return self.starts('cupertino', 'redmond')

    def mocha(self):
        return self.id == 'catppuccin-mocha'

    def remap(self, role):
        teal, sky, lavender, mauve, blue = 9, 10, 13, 3, 12
        if role not in (teal, sky, lavender):
            return role
        if self.native():
            return mauve
        table = [(('retro',), {teal: blue}), (('dracula', 'alucard'), {teal: sky}),
                 (('rose-pine',), {teal: sky, lavender: mauve}), (('solarized',), {sky: teal, lavender: blue}),
                 (('gruvbox', 'everforest'), {sky: blue, lavender: blue})]
        for prefixes, changes in table:
            if self.starts(*prefixes):
                return changes.get(role, role)
        return role

    def accent_role_for(self, accent_role):
        return 3 if self.starts('retro') or self.native() else self.remap(accent_role)

    def highlight(self):
        if self.native() or self.starts('rose-pine'):
            return self.p['mauve']
        if self.starts('solarized', 'gruvbox', 'everforest'):
            return self.p['blue']
        return self.p['lavender']

    def sheen_colour(self):
        return self.p['text'] if self.dark else self.p['base']

    # ------------------------------------------------------------ derived colours
    def tint(self, c, k):
        return interpolated(c, with_alpha8(self.p['text'], A(c)), k)

    def readable_text(self, c):
        s0, base = self.p['surface0'], self.p['base']
        return ensure_contrast(c, s0 if ratio(c, s0) < ratio(c, base) else base, 4.5)

    def contrasting_foreground(self, fill, r):
        r = f32(r)
        if self.native() and ratio(WHITE, fill) >= 3:
            return WHITE
        base, text = self.p['base'], self.p['text']
        if ratio(base, fill) >= r:
            return base
        if ratio(text, fill) >= r:
            return text
        lighter, darker = (text, base) if luminance(text) >= luminance(base) else (base, text)

        def walk(start, extreme):
            cand = start
            for i in range(1, 6):
                if ratio(cand, fill) >= r:
                    break
                cand = interpolated(start, with_alpha8(extreme, A(start)), step(i, 0.2))
            return cand

        light, dark = walk(lighter, WHITE), walk(darker, BLACK)
        return light if ratio(light, fill) >= ratio(dark, fill) else dark

    def tint_toward_text(self, fill, fg, k, strict):
        tinted = self.tint(fill, k)
        strict_applies = strict and not self.mocha()
        if not ((self.native() or strict_applies) and A(fill) == 255 and A(fg) != 0):
            return tinted
        limit = f32(4.485) if strict_applies and fg != WHITE else f32(3.0)
        r = ratio(fg, tinted)
        if r < limit and r < ratio(fg, fill):
            extreme = BLACK if luminance(fg) > luminance(fill) else WHITE
            return interpolated(fill, with_alpha8(extreme, A(fill)), k)
        return tinted

    def button_state(self, fill, on, highlighted, down, on_text):
        protect = on and A(on_text) != 0
        if highlighted:
            fill = self.tint_toward_text(fill, on_text, 0.12, True) if protect else self.tint(fill, 0.12 if on else 0.08)
        if down:
            fill = self.tint_toward_text(fill, on_text, 0.16, True) if protect else self.tint(fill, 0.16)
        return fill

    def subtle_overlay(self, strong, fill, fg):
        alpha = f32(0.14 if strong else 0.07)
        colour = self.sheen_colour()
        if strong and A(fg) != 0 and A(fill) == 255 and not self.mocha():
            hl = self.tint_toward_text(fill, fg, 0.12, True)
            states = [fill, self.tint_toward_text(fill, fg, 0.16, True), hl, self.tint_toward_text(hl, fg, 0.16, True)]
            while alpha > 0 and not all(ratio(fg, overlaid(s, with_alpha(colour, alpha))) >= f32(4.485) for s in states):
                alpha = max(f32(alpha - f32(0.02)), 0.0)
        return with_alpha(colour, alpha)

    def readable_on_button_states(self, fill):
        fg = self.contrasting_foreground(fill, 4.5)
        if self.native() and fg == WHITE:
            return fg
        sheen = self.subtle_overlay(True, TRANSPARENT, TRANSPARENT)
        hover = self.tint_toward_text(fill, fg, 0.12, True)
        pressed = self.tint_toward_text(fill, fg, 0.16, True)
        on_state = self.button_state(fill, True, True, True, fg)
        plain = [fill, hover, pressed, on_state]
        return ensure_contrast_against_all(fg, plain + [overlaid(x, sheen) for x in plain], 4.5)

    def accent_text(self):
        c = self.readable_text(self.accent)
        if self.mocha():
            return c
        s = self.p['surface0']
        sheen = with_alpha(self.sheen_colour(), 0.07)
        h1, h2 = self.tint(s, 0.08), self.tint(s, 0.16)
        h3 = self.tint(h1, 0.16)
        t1 = self.tint_toward_text(s, c, 0.08, False)
        bgs = [s, t1, self.tint_toward_text(s, c, 0.16, False), self.tint_toward_text(t1, c, 0.16, False),
               self.p['surface1'], self.tint(s, 0.06), overlaid(s, sheen), h1, overlaid(h1, sheen), h2,
               overlaid(h2, sheen), h3, overlaid(h3, sheen)]
        return ensure_contrast_against_all(c, bgs, 4.5)

    def focus_ring(self):
        bg = self.tint(self.p['surface1'], 0.16)
        return alpha_for_visible_overlay(ensure_contrast(self.accent, bg, 3.5), bg, 0.85, 3)

    def contrast_on_selection(self, c):
        result = ensure_contrast(c, self.p['mantle'], 3)
        for k in range(70):
            sel = overlaid(overlaid(overlaid(self.p['mantle'], with_alpha(result, 0.13)), with_alpha(self.accent, 0.16)),
                           with_alpha(result, 0.18))
            if ratio(result, sel) >= f32(2.985):
                return result
            result = ensure_contrast(c, sel, f32(f32(3.0) + f32(f32(0.1) * k)))
        return result

    def selected_row_text(self, active):
        p = self.p
        fg = p['text'] if active else ensure_contrast(p['text'], p['surface1'], 4.5)
        if self.mocha():
            return fg
        row = overlaid(p['mantle'], with_alpha(p['mauve'], 0.12) if active else p['surface1'])
        hover = overlaid(row, with_alpha(p['mauve'], 0.08))
        mark = with_alpha(self.accent, 0.14)
        return ensure_contrast_against_all(fg, [row, hover, overlaid(row, mark), overlaid(hover, mark)], 4.5)


def alpha_for_visible_overlay(c, bg, alpha, r):
    alpha = f32(alpha)
    while alpha < 1:
        if ratio(overlaid(bg, with_alpha(c, max(alpha, 0.0))), bg) >= f32(f32(r) + f32(0.25)):
            break
        alpha = min(f32(alpha + f32(0.02)), 1.0)
    return with_alpha(c, min(max(alpha, 0.0), 1.0))


# ---------------------------------------------------------------- the table
def hx(c):
    return '%08X' % c


def main():
    rows = [line.split() for line in open(sys.argv[1]) if line.strip() and not line.startswith('#')]
    out = []

    # Luminance, both linearisation thresholds (8-bit steps 10 and 11 straddle both), Lab.
    for c in (0xFF000000, 0xFFFFFFFF, 0xFF0A0A0A, 0xFF0B0B0B, 0xFF808080, 0xFFCBA6F7, 0xFF1E1E2E, 0x80FF0000):
        out.append('luminance %s %.7g' % (hx(c), luminance(c)))
        out.append('lab %s %.9g %.9g %.9g' % ((hx(c),) + srgb_to_lab(c)))
    out.append('ratio %s %s %.7g' % (hx(BLACK), hx(WHITE), ratio(BLACK, WHITE)))
    out.append('distance %s %s %.7g' % (hx(0xFFCBA6F7), hx(0xFF94E2D5), colour_distance(0xFFCBA6F7, 0xFF94E2D5)))

    # A colour just inside the tolerance passes unchanged; one just outside is changed.
    found = {}
    for c in (argb(255, x, x, y) for x in range(100, 131) for y in range(256)):
        r = ratio(c, BLACK)
        if 4.485 <= r < 4.5 and 'inside' not in found:
            found['inside'] = c
        if 4.47 <= r < 4.485 and 'outside' not in found:
            found['outside'] = c
    for c in found.values():
        out.append('ensureContrast %s %s 4.5 %s' % (hx(c), hx(BLACK), hx(ensure_contrast(c, BLACK, 4.5))))

    for c, bg, t in ((0xFF808080, 0xFF777777, 4.5), (0xFF333333, 0xFF1E1E2E, 7.0), (0x80CBA6F7, 0xFF1E1E2E, 4.5),
                     (0xFF777777, 0xFF767676, 21.0), (0x40777777, 0xFF767676, 21.0), (0xFFF38BA8, 0xFFEFF1F5, 3.0)):
        out.append('ensureContrast %s %s %g %s' % (hx(c), hx(bg), t, hx(ensure_contrast(c, bg, t))))

    for c, bgs, t in ((0xFF808080, [], 21.0), (0xFF808080, [BLACK, WHITE], 10.0), (0xFF6C7086, [0xFF1E1E2E, 0xFF313244], 4.5),
                      (0x99808080, [0xFF777777, 0xFFEFF1F5], 4.5)):
        out.append('ensureContrastAgainstAll %s %s %g %s' % (hx(c), ','.join(hx(b) for b in bgs) or '-', t,
                                                           hx(ensure_contrast_against_all(c, bgs, t))))

    out.append('alphaForVisibleOverlay %s %s 1.0 3 %s' % (hx(0xFF313244), hx(0xFF1E1E2E),
                                                          hx(alpha_for_visible_overlay(0xFF313244, 0xFF1E1E2E, 1.0, 3))))
    out.append('alphaForVisibleOverlay %s %s 0.1 3 %s' % (hx(0xFFFFFFFF), hx(0xFF1E1E2E),
                                                          hx(alpha_for_visible_overlay(0xFFFFFFFF, 0xFF1E1E2E, 0.1, 3))))

    # Every variant, with the default accent role (mauve) and the product's (teal).
    for index, row in enumerate(rows):
        for accent_role in (3, 9):
            t = Theme(row[0], [int('FF' + c, 16) for c in row[1:]], index % 2 == 0, accent_role)   # even rows are dark
            prefix = 'theme %d %d ' % (index, accent_role)
            out.append(prefix + 'accent %s' % hx(t.accent))
            out.append(prefix + 'highlight %s' % hx(t.highlight()))
            out.append(prefix + 'accentTextColour %s' % hx(t.accent_text()))
            out.append(prefix + 'focusRingColour %s' % hx(t.focus_ring()))
            for active in (0, 1):
                out.append(prefix + 'selectedRowTextColour %d %s' % (active, hx(t.selected_row_text(bool(active)))))
            for strong in (0, 1):
                out.append(prefix + 'subtleOverlay %d %s %s %s' % (strong, hx(t.p['surface0']), hx(t.p['text']),
                                                                 hx(t.subtle_overlay(bool(strong), t.p['surface0'], t.p['text']))))
            for name in ROLES:
                c = t.p[name]
                out.append(prefix + 'readableTextColour %s %s' % (hx(c), hx(t.readable_text(c))))
                out.append(prefix + 'contrastingForeground %s 4.5 %s' % (hx(c), hx(t.contrasting_foreground(c, 4.5))))
                out.append(prefix + 'readableOnButtonStates %s %s' % (hx(c), hx(t.readable_on_button_states(c))))
                out.append(prefix + 'ensureContrastOnSelection %s %s' % (hx(c), hx(t.contrast_on_selection(c))))
                for strict in (0, 1):
                    out.append(prefix + 'tintTowardText %s %s 0.12 %d %s' % (hx(c), hx(t.p['text']), strict,
                                                                            hx(t.tint_toward_text(c, t.p['text'], 0.12, bool(strict)))))
                    out.append(prefix + 'tintTowardText %s %s 0.16 %d %s' % (hx(c), hx(WHITE), strict,
                                                                            hx(t.tint_toward_text(c, WHITE, 0.16, bool(strict)))))
                on_text = t.contrasting_foreground(c, 4.5)
                for on, hl, down in ((1, 1, 1), (0, 1, 0), (1, 0, 1), (0, 1, 1)):
                    out.append(prefix + 'buttonStateColour %s %d %d %d %s %s' % (hx(c), on, hl, down, hx(on_text),
                                                                                hx(t.button_state(c, on, hl, down, on_text))))

    print('# Written by tests/kit/scripts/contrast_table.py: expected results of the contrast functions.')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
