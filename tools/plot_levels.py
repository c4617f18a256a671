#!/usr/bin/env python3
"""Draws the level pack's difficulty curve from tools/make_scenes.py's level table, as an SVG picture
for docs/levels.md and the README, and writes the table's figures into docs/levels.md:

    python3 tools/plot_levels.py      # writes docs/images/level-curve.svg and docs/levels.md's table

Top: each level's clock and the time a careful player needs (the share of the clock left to them
written above). Bottom: the light's green and red phase lengths, and the obstacles in the running
line. Run it again whenever the table changes.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_scenes  # noqa: E402  (the table and its figures)

OUT = os.path.join(make_scenes.ROOT, "docs", "images", "level-curve.svg")
DOC = os.path.join(make_scenes.ROOT, "docs", "levels.md")
# The line in docs/levels.md after which the table's figures stand, in a block of their own.
MARK = "<!-- written by tools/plot_levels.py -->"

W, H = 900, 560
LEFT, RIGHT = 60, 60
TOP_Y0, TOP_Y1 = 50, 290      # the time panel, top to bottom
BOT_Y0, BOT_Y1 = 350, 500     # the light panel
FONT = 'font-family="DejaVu Sans, sans-serif"'


def Text(x, y, s, size=12, anchor="middle", colour="#333333", extra=""):
    return (f'<text x="{x:.1f}" y="{y:.1f}" {FONT} font-size="{size}" text-anchor="{anchor}" '
            f'fill="{colour}" {extra}>{s}</text>')


def Rect(x, y, w, h, fill, extra=""):
    return f'<rect x="{x:.1f}" y="{y:.1f}" width="{w:.1f}" height="{h:.1f}" fill="{fill}" {extra}/>'


def Line(x0, y0, x1, y1, colour="#cccccc", width=1, extra=""):
    return f'<line x1="{x0:.1f}" y1="{y0:.1f}" x2="{x1:.1f}" y2="{y1:.1f}" stroke="{colour}" stroke-width="{width}" {extra}/>'


def Plot(levels):
    n = len(levels)
    slot = (W - LEFT - RIGHT) / n
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">',
           Rect(0, 0, W, H, "#ffffff"),
           Text(W / 2, 24, "Stop &amp; Go: the level curve", 18, extra='font-weight="bold"')]

    # ---- the time panel: the clock, the careful player's time, the share left ----
    tmax = 70.0
    y = lambda t: TOP_Y1 - (TOP_Y1 - TOP_Y0) * t / tmax  # noqa: E731
    for t in range(0, int(tmax) + 1, 10):
        out.append(Line(LEFT, y(t), W - RIGHT, y(t)))
        out.append(Text(LEFT - 8, y(t) + 4, f"{t}", 11, "end"))
    out.append(Text(16, (TOP_Y0 + TOP_Y1) / 2, "seconds", 12, extra=f'transform="rotate(-90 16 {(TOP_Y0 + TOP_Y1) / 2})"'))
    for i, lv in enumerate(levels):
        x = LEFT + slot * i
        clock, expected = lv["clock"], lv["expected"]
        out.append(Rect(x + slot * 0.12, y(clock), slot * 0.76, y(0) - y(clock), "#d9dde3"))
        out.append(Rect(x + slot * 0.24, y(expected), slot * 0.52, y(0) - y(expected), "#3b7dd8"))
        out.append(Text(x + slot / 2, y(clock) - 4, f"{round(100 * (1 - expected / clock))}", 9, colour="#555555"))
        out.append(Text(x + slot / 2, TOP_Y1 + 14, f"{i + 1}", 10))
    out.append(Text(W / 2, TOP_Y1 + 30, "level", 12))
    # Where steering starts to count and where the clock starts to matter.
    for level, label in ((make_scenes.STEERING_FROM, "steering counts"), (make_scenes.TIGHT_FROM, "the clock counts")):
        x = LEFT + slot * (level - 1)
        out.append(Line(x, TOP_Y0 - 6, x, BOT_Y1, "#888888", 1, 'stroke-dasharray="4 3"'))
        out.append(Text(x + 4, TOP_Y0 - 10 + (12 if level == make_scenes.TIGHT_FROM else 0), label, 10, "start", "#555555"))
    # The legend.
    lx = W - RIGHT - 300
    out += [Rect(lx, TOP_Y0 + 2, 12, 12, "#d9dde3"), Text(lx + 18, TOP_Y0 + 12, "clock", 11, "start"),
            Rect(lx + 70, TOP_Y0 + 2, 12, 12, "#3b7dd8"), Text(lx + 88, TOP_Y0 + 12, "careful player's time", 11, "start"),
            Text(lx + 230, TOP_Y0 + 12, "nn: % left", 11, "start", "#555555")]

    # ---- the light panel: green and red phase lengths, obstacles in the running line ----
    smax = 5.0
    ys = lambda s: BOT_Y1 - (BOT_Y1 - BOT_Y0) * s / smax  # noqa: E731
    for s in range(0, int(smax) + 1):
        out.append(Line(LEFT, ys(s), W - RIGHT, ys(s)))
        out.append(Text(LEFT - 8, ys(s) + 4, f"{s}", 11, "end"))
    out.append(Text(16, (BOT_Y0 + BOT_Y1) / 2, "light, s", 12, extra=f'transform="rotate(-90 16 {(BOT_Y0 + BOT_Y1) / 2})"'))
    omax = 10
    yo = lambda k: BOT_Y1 - (BOT_Y1 - BOT_Y0) * k / omax  # noqa: E731
    for k in range(0, omax + 1, 2):
        out.append(Text(W - RIGHT + 8, yo(k) + 4, f"{k}", 11, "start", "#b5462b"))
    out.append(Text(W - 14, (BOT_Y0 + BOT_Y1) / 2, "obstacles in the line", 12, colour="#b5462b",
                    extra=f'transform="rotate(90 {W - 14} {(BOT_Y0 + BOT_Y1) / 2})"'))
    points = []
    for i, lv in enumerate(levels):
        x = LEFT + slot * i
        out.append(Rect(x + slot * 0.14, ys(lv["green"]), slot * 0.34, ys(0) - ys(lv["green"]), "#3fb65a"))
        out.append(Rect(x + slot * 0.52, ys(lv["red"]), slot * 0.34, ys(0) - ys(lv["red"]), "#e04848"))
        in_line = sum(1 for ox, _ in lv["obstacles"] if abs(ox) < make_scenes.LINE_HALF_WIDTH)
        points.append((x + slot / 2, yo(in_line)))
        out.append(Text(x + slot / 2, BOT_Y1 + 14, f"{i + 1}", 10))
    out.append('<polyline fill="none" stroke="#b5462b" stroke-width="2" points="' +
               " ".join(f"{px:.1f},{py:.1f}" for px, py in points) + '"/>')
    out += [f'<circle cx="{px:.1f}" cy="{py:.1f}" r="3" fill="#b5462b"/>' for px, py in points]
    out.append(Text(W / 2, BOT_Y1 + 30, "level", 12))
    lx = LEFT + 10
    out += [Rect(lx, BOT_Y0 - 22, 12, 12, "#3fb65a"), Text(lx + 18, BOT_Y0 - 12, "green", 11, "start"),
            Rect(lx + 70, BOT_Y0 - 22, 12, 12, "#e04848"), Text(lx + 88, BOT_Y0 - 12, "red", 11, "start")]
    out.append("</svg>")
    return "\n".join(out) + "\n"


def WriteTable():
    with open(DOC) as f:
        text = f.read()
    if MARK not in text:
        sys.exit(f"{DOC}: no line '{MARK}' to write the table after")
    head, rest = text.split(MARK, 1)
    # The block after the mark is replaced, whatever it held.
    tail = rest.split("```", 2)[2] if rest.count("```") >= 2 else rest
    # The table first: a level the checks refuse stops the script before the file is opened for
    # writing, which would leave it empty.
    table = make_scenes.TableText()
    with open(DOC, "w") as f:
        f.write(head + MARK + "\n```\n" + table + "```" + tail)


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write(Plot(make_scenes.LEVELS))
    WriteTable()
    print(os.path.relpath(OUT, make_scenes.ROOT))
    print(os.path.relpath(DOC, make_scenes.ROOT))


if __name__ == "__main__":
    main()
