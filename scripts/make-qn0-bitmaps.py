#!/usr/bin/python3
"""Draws the bitmaps of qn-0's editor (assets/qn-0/bmpNNNNN.png).

Run with the system python (python3-cairo):
    /usr/bin/python3 scripts/make-qn0-bitmaps.py [output-folder]

Every size here is fixed: the editor takes each control's size from its
bitmap, so the sizes below are the layout's contract.
"""
import math
import os
import sys

import cairo

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "qn-0")

W, H = 570, 265
KNOB = 30
KNOB_FRAMES = 29

# Palette.
BG_TOP = (0.16, 0.17, 0.19)
BG_BOTTOM = (0.09, 0.10, 0.11)
SECTION = (0.21, 0.22, 0.25)
EDGE = (0.34, 0.36, 0.40)
LABEL = (0.80, 0.82, 0.86)
TITLE = (0.98, 0.66, 0.22)
ACCENT = (0.98, 0.66, 0.22)


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    return s, cairo.Context(s)


def save(s, ident):
    s.write_to_png(os.path.join(OUT, "bmp%05d.png" % ident))


def rounded(c, x, y, w, h, r):
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def text(c, x, y, s, size=9, colour=LABEL, bold=False, align="left"):
    c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL,
                       cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)
    ext = c.text_extents(s)
    if align == "center":
        x -= ext.x_advance / 2
    elif align == "right":
        x -= ext.x_advance
    c.set_source_rgb(*colour)
    c.move_to(round(x), round(y))
    c.show_text(s)


def backdrop(c):
    g = cairo.LinearGradient(0, 0, 0, H)
    g.add_color_stop_rgb(0, *BG_TOP)
    g.add_color_stop_rgb(1, *BG_BOTTOM)
    c.set_source(g)
    c.paint()
    # Fine brushed lines.
    c.set_line_width(1)
    for y in range(0, H, 3):
        c.set_source_rgba(1, 1, 1, 0.015)
        c.move_to(0, y + 0.5)
        c.line_to(W, y + 0.5)
        c.stroke()
    # Outer bevel.
    c.set_source_rgb(*EDGE)
    c.rectangle(0.5, 0.5, W - 1, H - 1)
    c.stroke()


def section(c, x, y, w, h, title):
    rounded(c, x + 0.5, y + 0.5, w - 1, h - 1, 4)
    c.set_source_rgb(*SECTION)
    c.fill_preserve()
    c.set_source_rgb(*EDGE)
    c.set_line_width(1)
    c.stroke()
    if title:
        # On the bottom edge, below the lowest row of controls (menus reach
        # to 2 pixels above the section's bottom-right corner).
        text(c, x + w - 6, y + h - 2, title, 8, TITLE, True, "right")


def knob_well(c, x, y):
    """A dark recess behind a knob at its top-left corner."""
    c.arc(x + KNOB / 2, y + KNOB / 2, KNOB / 2 + 1, 0, 2 * math.pi)
    c.set_source_rgb(0.07, 0.07, 0.08)
    c.fill()


def label_under(c, x, y, s, width=KNOB):
    text(c, x + width / 2, y, s, 8, LABEL, False, "center")


def menu_slot(c, x, y, w, h=14):
    c.rectangle(x - 1.5, y - 1.5, w + 3, h + 3)
    c.set_source_rgb(0.05, 0.05, 0.06)
    c.fill()


def panel():
    s, c = surface(W, H)
    backdrop(c)
    # Menu bar.
    c.rectangle(1, 1, W - 2, 19)
    c.set_source_rgb(0.06, 0.06, 0.07)
    c.fill()
    text(c, W - 10, 15, "qn-0", 13, TITLE, True, "right")
    text(c, W - 50, 14, "sample player", 8, LABEL, False, "right")

    # Part: level and pitch.
    section(c, 6, 22, 276, 126, "PART")
    for x, y, name in ((14, 24, "vol"), (149, 24, "tune")):
        knob_well(c, x, y)
        label_under(c, x, y + 41, name)
    menu_slot(c, 104, 40, 30)
    label_under(c, 104, 65, "key")
    menu_slot(c, 199, 92, 30)
    label_under(c, 199, 117, "bend")
    menu_slot(c, 244, 92, 30)
    label_under(c, 244, 117, "mono")
    menu_slot(c, 244, 124, 30)
    text(c, 238, 135, "ch", 8, LABEL, False, "right")

    # Filter, envelope, vibrato.
    section(c, 286, 22, 192, 126, "TONE")
    for x, y, name in ((294, 24, "cutoff"), (339, 24, "attack"), (384, 24, "decay"), (429, 24, "release"),
                       (294, 75, "q"), (339, 75, "vib rate"), (384, 75, "vib depth"), (429, 75, "vib delay")):
        knob_well(c, x, y)
        label_under(c, x, y + 41, name)
    menu_slot(c, 293, 124, 30)
    menu_slot(c, 328, 124, 30)
    menu_slot(c, 363, 124, 96)

    # Channel and activity.
    section(c, 482, 22, 82, 126, "MIDI")
    menu_slot(c, 486, 40, 30)
    menu_slot(c, 525, 40, 30)
    label_under(c, 486, 65, "port")
    label_under(c, 525, 65, "part")
    c.arc(496, 76, 6, 0, 2 * math.pi)
    c.set_source_rgb(0.05, 0.05, 0.06)
    c.fill()
    text(c, 506, 80, "in", 8, LABEL)

    # Sound file and program.
    section(c, 6, 150, 558, 42, "")
    menu_slot(c, 14, 156, 165)
    menu_slot(c, 280, 156, 190)
    text(c, 14, 184, "SOUND FILE", 8, TITLE, True)
    text(c, 280, 184, "PROGRAM", 8, TITLE, True)
    text(c, 366, 185, "var", 7, LABEL, False, "right")
    for x in (369, 385, 407, 424, 439, 455):
        c.rectangle(x - 1, 174, 16, 16)
        c.set_source_rgb(0.05, 0.05, 0.06)
        c.fill()

    # Master.
    section(c, 6, 196, 276, 64, "MASTER")
    for x, y, name in ((14, 200, "volume"), (149, 200, "tune")):
        knob_well(c, x, y)
        label_under(c, x, y + 41, name)
    menu_slot(c, 104, 189, 30)
    menu_slot(c, 104, 216, 30)
    label_under(c, 104, 241, "key")
    text(c, 98, 200, "voices", 7, LABEL, False, "right")

    # Bank and type labels under their menus.
    text(c, 325, 146, "bank msb / lsb", 7, LABEL, False, "center")
    text(c, 411, 146, "type", 7, LABEL, False, "center")

    # Logo corner.
    section(c, 286, 196, 278, 64, "")
    text(c, 425, 233, "qn-0", 22, (0.30, 0.32, 0.36), True, "center")
    text(c, 425, 250, "SoundFont / DLS player", 8, (0.40, 0.42, 0.46), False, "center")
    save(s, 10001)


def full_view(ident, heading, lines):
    s, c = surface(W, H)
    backdrop(c)
    c.rectangle(1, 1, W - 2, 19)
    c.set_source_rgb(0.06, 0.06, 0.07)
    c.fill()
    text(c, W - 10, 15, "qn-0", 13, TITLE, True, "right")
    section(c, 6, 22, W - 12, H - 28, "")
    text(c, 14, 32, heading, 11, TITLE, True)
    for i, line in enumerate(lines):
        text(c, 14, 80 + i * 16, line, 10, LABEL)
    return s, c


def about():
    s, c = full_view(10002, "About qn-0", [
        "A SoundFont 2 and DLS sample player.",
        "",
        "Load a sound file from the File menu, then pick a program.",
        "Shift+U / Shift+D step the program, Shift+A / Shift+E by ten.",
        "The mouse wheel over the panel steps the program as well.",
    ])
    c.rectangle(485, 239, 64, 18)
    c.set_source_rgb(0.05, 0.05, 0.06)
    c.fill()
    save(s, 10002)


def inactive():
    s, c = full_view(10003, "qn-0", [])
    text(c, W / 2, 130, "SUSPENDED", 26, (0.45, 0.47, 0.52), True, "center")
    text(c, W / 2, 152, "the host has switched the plug-in off", 10, LABEL, False, "center")
    save(s, 10003)


def button_face(c, x, y, w, h, pressed):
    g = cairo.LinearGradient(0, y, 0, y + h)
    top, bottom = ((0.20, 0.20, 0.22), (0.30, 0.31, 0.34)) if pressed else ((0.44, 0.46, 0.50), (0.26, 0.27, 0.30))
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    rounded(c, x + 0.5, y + 0.5, w - 1, h - 1, 2)
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgb(0.04, 0.04, 0.05)
    c.set_line_width(1)
    c.stroke()


def close_button():
    s, c = surface(60, 28)
    for f in range(2):
        button_face(c, 0, f * 14, 60, 14, f == 1)
        text(c, 30, f * 14 + 11 + f, "Close", 9, ACCENT if f else LABEL, True, "center")
    save(s, 10004)


def leds():
    for ident, lit in ((10020, True), (10021, False)):
        s, c = surface(8, 8)
        c.set_source_rgb(0.05, 0.05, 0.06)
        c.paint()
        g = cairo.RadialGradient(3, 3, 0.5, 4, 4, 4)
        if lit:
            g.add_color_stop_rgb(0, 0.85, 1.0, 0.85)
            g.add_color_stop_rgb(1, 0.10, 0.85, 0.25)
        else:
            g.add_color_stop_rgb(0, 0.20, 0.30, 0.22)
            g.add_color_stop_rgb(1, 0.06, 0.12, 0.08)
        c.arc(4, 4, 3.6, 0, 2 * math.pi)
        c.set_source(g)
        c.fill()
        save(s, ident)


def knob_strip():
    s, c = surface(KNOB, KNOB * KNOB_FRAMES)
    c.set_source_rgb(0.07, 0.07, 0.08)  # the recess colour of the panel
    c.paint()
    cx = cy = KNOB / 2
    start, sweep = math.radians(135), math.radians(270)
    for f in range(KNOB_FRAMES):
        c.save()
        c.translate(0, f * KNOB)
        # Value arc behind the cap.
        c.set_line_width(2.5)
        c.set_source_rgb(0.20, 0.20, 0.23)
        c.arc(cx, cy, 13, start, start + sweep)
        c.stroke()
        angle = start + sweep * f / (KNOB_FRAMES - 1)
        if f:
            c.set_source_rgb(*ACCENT)
            c.arc(cx, cy, 13, start, angle)
            c.stroke()
        # Cap.
        g = cairo.RadialGradient(cx - 3, cy - 4, 1, cx, cy, 10)
        g.add_color_stop_rgb(0, 0.58, 0.60, 0.65)
        g.add_color_stop_rgb(1, 0.20, 0.21, 0.24)
        c.arc(cx, cy, 10, 0, 2 * math.pi)
        c.set_source(g)
        c.fill_preserve()
        c.set_source_rgb(0.03, 0.03, 0.04)
        c.set_line_width(1)
        c.stroke()
        # Pointer.
        c.set_line_width(2)
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.set_source_rgb(1, 1, 1)
        c.move_to(cx + 3 * math.cos(angle), cy + 3 * math.sin(angle))
        c.line_to(cx + 9 * math.cos(angle), cy + 9 * math.sin(angle))
        c.stroke()
        c.restore()
    save(s, 10030)


def menu_backgrounds():
    for ident, w in ((10040, 190), (10041, 165), (10042, 96), (10043, 30)):
        s, c = surface(w, 14)
        g = cairo.LinearGradient(0, 0, 0, 14)
        g.add_color_stop_rgb(0, 0.12, 0.13, 0.15)
        g.add_color_stop_rgb(1, 0.18, 0.19, 0.22)
        c.set_source(g)
        c.paint()
        c.set_source_rgb(0.36, 0.38, 0.42)
        c.rectangle(0.5, 0.5, w - 1, 13)
        c.set_line_width(1)
        c.stroke()
        if w > 120:
            # A drop-down mark at the right end (the narrower menus need the
            # room for their text).
            c.set_source_rgb(*ACCENT)
            c.move_to(w - 10, 5)
            c.line_to(w - 4, 5)
            c.line_to(w - 7, 9)
            c.close_path()
            c.fill()
        save(s, ident)


def arrow(c, x, y, direction, colour):
    """A small triangle centred at x, y pointing left, right, up or down."""
    pts = {"left": ((2, -3), (2, 3), (-2, 0)), "right": ((-2, -3), (-2, 3), (2, 0)),
           "up": ((-3, 2), (3, 2), (0, -2)), "down": ((-3, -2), (3, -2), (0, 2))}[direction]
    c.set_source_rgb(*colour)
    c.move_to(x + pts[0][0], y + pts[0][1])
    for px, py in pts[1:]:
        c.line_to(x + px, y + py)
    c.close_path()
    c.fill()


def step_buttons():
    # id: arrows drawn (direction, x offsets)
    kinds = {
        10050: ("left", (7,)),        # program - 1
        10051: ("right", (7,)),       # program + 1
        10052: ("left", (5, 9)),      # program - 10
        10053: ("right", (5, 9)),     # program + 10
        10054: ("down", (7,)),        # previous bank
        10055: ("up", (7,)),          # next bank
        10056: ("minus", ()),
        10057: ("plus", ()),
    }
    for ident, (direction, xs) in kinds.items():
        s, c = surface(14, 28)
        for f in range(2):
            c.save()
            c.translate(0, f * 14)
            button_face(c, 0, 0, 14, 14, f == 1)
            colour = ACCENT if f else (0.92, 0.93, 0.95)
            d = 1 if f else 0
            if direction in ("minus", "plus"):
                c.set_source_rgb(*colour)
                c.rectangle(3, 6 + d, 8, 2)
                c.fill()
                if direction == "plus":
                    c.rectangle(6, 3 + d, 2, 8)
                    c.fill()
            else:
                for x in xs:
                    arrow(c, x, 7 + d, direction, colour)
            c.restore()
        save(s, ident)


def main():
    os.makedirs(OUT, exist_ok=True)
    panel()
    about()
    inactive()
    close_button()
    leds()
    knob_strip()
    menu_backgrounds()
    step_buttons()


if __name__ == "__main__":
    main()
