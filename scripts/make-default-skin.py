#!/usr/bin/python3
"""Draws the default skin of tw_vst: assets/skins/default/.

Every image is drawn here with cairo (Debian's python3-cairo) and written
as PNG, with the ".txt" description that tells the panel how to cut it into
frames, and the skin's "global.txt" font styles. The output is
deterministic; run it again after a change and commit what it writes.

    /usr/bin/python3 scripts/make-default-skin.py [OUTPUT_FOLDER]
"""
import math
import os
import random
import sys

import cairo

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "skins", "default")

# Palette (r, g, b in 0..1).
ACCENT = (1.0, 0.60, 0.18)        # value arcs, lit buttons
ACCENT_DARK = (0.45, 0.25, 0.06)
BODY_LIGHT = (0.40, 0.42, 0.45)
BODY_DARK = (0.17, 0.18, 0.20)
GROOVE = (0.09, 0.09, 0.10)
POINTER = (0.96, 0.96, 0.94)
LED_ON = (0.35, 1.0, 0.45)
LED_OFF = (0.08, 0.22, 0.10)


def rgb(c, a=1.0):
    return (c[0], c[1], c[2], a)


def strip(width, height, frames):
    """A surface for `frames` frames stacked vertically."""
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height * frames)


def save(surface, name, description=None):
    surface.write_to_png(os.path.join(OUT, name + ".png"))
    if description is not None:
        with open(os.path.join(OUT, name + ".txt"), "w", newline="\n") as f:
            f.write(description)


def rounded_rect(cr, x, y, w, h, r):
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    cr.close_path()


def knob_body(cr, cx, cy, r):
    """A machined knob cap: soft shadow, dark rim, brushed top with a highlight."""
    shadow = cairo.RadialGradient(cx, cy + r * 0.18, r * 0.8, cx, cy + r * 0.18, r * 1.18)
    shadow.add_color_stop_rgba(0, 0, 0, 0, 0.55)
    shadow.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.set_source(shadow)
    cr.arc(cx, cy + r * 0.18, r * 1.18, 0, 2 * math.pi)
    cr.fill()
    rim = cairo.LinearGradient(cx, cy - r, cx, cy + r)
    rim.add_color_stop_rgb(0, 0.55, 0.57, 0.60)
    rim.add_color_stop_rgb(1, 0.10, 0.10, 0.11)
    cr.set_source(rim)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.fill()
    top = cairo.RadialGradient(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r * 0.9)
    top.add_color_stop_rgb(0, *BODY_LIGHT)
    top.add_color_stop_rgb(1, *BODY_DARK)
    cr.set_source(top)
    cr.arc(cx, cy, r * 0.86, 0, 2 * math.pi)
    cr.fill()


def knob(name, size, frames, ring_width):
    """A film-strip knob: a value arc over a groove around a cap with a pointer,
    swept over 270 degrees from lower left (value 0) to lower right (value 1)."""
    s = strip(size, size, frames)
    cr = cairo.Context(s)
    cx = cy = size / 2.0
    ring_r = size / 2.0 - ring_width / 2.0 - 1
    cap_r = ring_r - ring_width / 2.0 - max(2.0, size * 0.06)
    start = math.radians(135)
    sweep = math.radians(270)
    for i in range(frames):
        v = i / (frames - 1)
        cr.save()
        cr.translate(0, i * size)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_width(ring_width)
        cr.set_source_rgba(*rgb(GROOVE))
        cr.arc(cx, cy, ring_r, start, start + sweep)
        cr.stroke()
        if v > 0:
            cr.set_source_rgba(*rgb(ACCENT))
            cr.arc(cx, cy, ring_r, start, start + sweep * v)
            cr.stroke()
        knob_body(cr, cx, cy, cap_r)
        a = start + sweep * v
        cr.set_line_width(max(2.0, size * 0.06))
        cr.set_source_rgba(*rgb(POINTER))
        cr.move_to(cx + math.cos(a) * cap_r * 0.25, cy + math.sin(a) * cap_r * 0.25)
        cr.line_to(cx + math.cos(a) * cap_r * 0.82, cy + math.sin(a) * cap_r * 0.82)
        cr.stroke()
        cr.restore()
    save(s, name, "type knob\nframe_size %d %d\nmouse_response rotary\n" % (size, size))


def switch_rotary(name, size, frames):
    """A rotary switch: a chunky pointer knob whose frames cover one full turn,
    frame i pointing i/frames of a turn clockwise from the right."""
    s = strip(size, size, frames)
    cr = cairo.Context(s)
    c = size / 2.0
    r = size / 2.0 - 5
    for i in range(frames):
        a = 2 * math.pi * i / frames
        cr.save()
        cr.translate(0, i * size)
        knob_body(cr, c, c, r)
        # The pointer bar: a tapered blade from the centre to the rim.
        cr.save()
        cr.translate(c, c)
        cr.rotate(a)
        blade = cairo.LinearGradient(0, -r * 0.2, 0, r * 0.2)
        blade.add_color_stop_rgb(0, 0.30, 0.31, 0.34)
        blade.add_color_stop_rgb(1, 0.12, 0.12, 0.13)
        cr.set_source(blade)
        cr.move_to(-r * 0.55, -r * 0.22)
        cr.line_to(r * 0.95, -r * 0.08)
        cr.line_to(r * 0.95, r * 0.08)
        cr.line_to(-r * 0.55, r * 0.22)
        cr.close_path()
        cr.fill()
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_width(2.0)
        cr.set_source_rgba(*rgb(POINTER))
        cr.move_to(r * 0.25, 0)
        cr.line_to(r * 0.88, 0)
        cr.stroke()
        cr.restore()
        cr.restore()
    save(s, name, "type knob\nframe_size %d %d\nmouse_response rotary\n" % (size, size))


def slot(cr, x, y, w, h):
    """A recessed slider slot."""
    rounded_rect(cr, x, y, w, h, min(w, h) / 2.0)
    cr.set_source_rgba(0.05, 0.05, 0.06, 1)
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(1, 1, 1, 0.12)
    cr.stroke()


def track_marks(cr, positions, fixed, length, vertical):
    cr.set_line_width(1)
    cr.set_source_rgba(0.75, 0.76, 0.78, 0.55)
    for p in positions:
        if vertical:
            cr.move_to(fixed, p + 0.5)
            cr.line_to(fixed + length, p + 0.5)
        else:
            cr.move_to(p + 0.5, fixed)
            cr.line_to(p + 0.5, fixed + length)
    cr.stroke()


def fader_cap(cr, x, y, w, h, vertical):
    rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 2.5)
    g = cairo.LinearGradient(x, y, x, y + h) if vertical else cairo.LinearGradient(x, y, x + w, y)
    g.add_color_stop_rgb(0, 0.72, 0.73, 0.75)
    g.add_color_stop_rgb(0.45, 0.50, 0.51, 0.54)
    g.add_color_stop_rgb(0.55, 0.30, 0.31, 0.33)
    g.add_color_stop_rgb(1, 0.42, 0.43, 0.46)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(0, 0, 0, 0.8)
    cr.stroke()
    cr.set_source_rgba(*rgb(ACCENT))
    if vertical:
        cr.rectangle(x + 2, y + h / 2.0 - 1, w - 4, 2)
    else:
        cr.rectangle(x + w / 2.0 - 1, y + 2, 2, h - 4)
    cr.fill()


def vslider(name, fw, fh, hw, hh):
    """Frame 0 is the track; the handle picture lies below it, at the x where
    it is drawn. The handle's top runs from 0 (value 1) to fh - hh (value 0)."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, fw, fh + hh)
    cr = cairo.Context(s)
    slot(cr, fw / 2.0 - 2.5, hh / 2.0 - 2, 5, fh - hh + 4)
    track_marks(cr, [round(hh / 2.0 + k * (fh - hh) / 10.0) for k in range(11)], 1, 3, True)
    track_marks(cr, [round(hh / 2.0 + k * (fh - hh) / 10.0) for k in range(11)], fw - 4, 3, True)
    hl = (fw - hw) // 2
    fader_cap(cr, hl, fh, hw, hh, True)
    save(s, name, "type slider\nframe_size %d %d\nhandle_rect %d %d %d %d\nhandle_range 0 %d\nmouse_response vertical\n"
         % (fw, fh, hl, fh, hl + hw, fh + hh, fh - hh))


def hslider(name, fw, fh, hw, hh):
    """Frame 0 is the track; the handle picture lies right of it, at the y where
    it is drawn. The handle's left runs from 0 (value 0) to fw - hw (value 1)."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, fw + hw, fh)
    cr = cairo.Context(s)
    slot(cr, hw / 2.0 - 2, fh / 2.0 - 2.5, fw - hw + 4, 5)
    track_marks(cr, [round(hw / 2.0 + k * (fw - hw) / 10.0) for k in range(11)], 1, 3, False)
    track_marks(cr, [round(hw / 2.0 + k * (fw - hw) / 10.0) for k in range(11)], fh - 4, 3, False)
    ht = (fh - hh) // 2
    fader_cap(cr, fw, ht, hw, hh, False)
    save(s, name, "type slider\nframe_size %d %d\nhandle_rect %d %d %d %d\nhandle_range 0 %d\nmouse_response horizontal\n"
         % (fw, fh, fw, ht, fw + hw, ht + hh, fw - hw))


def button_face(cr, w, h, down, radius):
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, radius)
    g = cairo.LinearGradient(0, 0, 0, h)
    if down:
        g.add_color_stop_rgb(0, 0.16, 0.17, 0.18)
        g.add_color_stop_rgb(1, 0.26, 0.27, 0.29)
    else:
        g.add_color_stop_rgb(0, 0.46, 0.47, 0.50)
        g.add_color_stop_rgb(1, 0.24, 0.25, 0.27)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(0, 0, 0, 0.85)
    cr.stroke()
    if not down:
        cr.set_source_rgba(1, 1, 1, 0.18)
        cr.move_to(radius + 1, 1.5)
        cr.line_to(w - radius - 1, 1.5)
        cr.stroke()


def button(name, w, h, lamp):
    """Two frames: released, pressed (a lit lamp strip when pressed)."""
    s = strip(w, h, 2)
    cr = cairo.Context(s)
    for down in (0, 1):
        cr.save()
        cr.translate(0, down * h)
        button_face(cr, w, h, down, 3)
        if lamp:
            lw, lh = w * 0.5, 3
            rounded_rect(cr, (w - lw) / 2.0, h - 7, lw, lh, 1.5)
            cr.set_source_rgba(*rgb(ACCENT if down else ACCENT_DARK))
            cr.fill()
        cr.restore()
    save(s, name, "type knob\nframe_size %d %d\nmouse_response click\n" % (w, h))


def small_button(name, size):
    """A small square push button; its centre lights when pressed."""
    s = strip(size, size, 2)
    cr = cairo.Context(s)
    for down in (0, 1):
        cr.save()
        cr.translate(0, down * size)
        button_face(cr, size, size, down, 3)
        c = size / 2.0
        glow = cairo.RadialGradient(c, c, 0, c, c, size * 0.3)
        col = ACCENT if down else ACCENT_DARK
        glow.add_color_stop_rgba(0, col[0], col[1], col[2], 1)
        glow.add_color_stop_rgba(1, col[0], col[1], col[2], 0.9 if down else 0.6)
        cr.set_source(glow)
        cr.arc(c, c + (0.5 if down else 0), size * 0.2, 0, 2 * math.pi)
        cr.fill()
        cr.restore()
    save(s, name, "type knob\nframe_size %d %d\nmouse_response click\n" % (size, size))


def arrow_button(name, size, direction):
    """A small button with a triangle pointing left, right or down."""
    s = strip(size, size, 2)
    cr = cairo.Context(s)
    for down in (0, 1):
        cr.save()
        cr.translate(0, down * size)
        button_face(cr, size, size, down, 3)
        c = size / 2.0
        d = size * 0.22
        cr.translate(c, c + (0.5 if down else 0))
        cr.rotate({"right": 0, "down": math.pi / 2, "left": math.pi}[direction])
        cr.move_to(d, 0)
        cr.line_to(-d * 0.7, -d)
        cr.line_to(-d * 0.7, d)
        cr.close_path()
        cr.set_source_rgba(*rgb(ACCENT if down else POINTER, 1))
        cr.fill()
        cr.restore()
    save(s, name, "type knob\nframe_size %d %d\nmouse_response click\n" % (size, size))


def led(name, size):
    """Two frames: off, on (a glowing lens)."""
    s = strip(size, size, 2)
    cr = cairo.Context(s)
    c = size / 2.0
    r = size / 2.0 - 2
    for on in (0, 1):
        cr.save()
        cr.translate(0, on * size)
        if on:
            halo = cairo.RadialGradient(c, c, r * 0.5, c, c, size / 2.0)
            halo.add_color_stop_rgba(0, LED_ON[0], LED_ON[1], LED_ON[2], 0.45)
            halo.add_color_stop_rgba(1, LED_ON[0], LED_ON[1], LED_ON[2], 0)
            cr.set_source(halo)
            cr.arc(c, c, size / 2.0, 0, 2 * math.pi)
            cr.fill()
        cr.set_source_rgba(0.03, 0.03, 0.03, 1)
        cr.arc(c, c, r + 1, 0, 2 * math.pi)
        cr.fill()
        lens = cairo.RadialGradient(c - r * 0.3, c - r * 0.3, 0, c, c, r)
        if on:
            lens.add_color_stop_rgb(0, 0.85, 1.0, 0.85)
            lens.add_color_stop_rgb(0.5, *LED_ON)
            lens.add_color_stop_rgb(1, 0.10, 0.60, 0.20)
        else:
            lens.add_color_stop_rgb(0, 0.20, 0.32, 0.22)
            lens.add_color_stop_rgb(1, *LED_OFF)
        cr.set_source(lens)
        cr.arc(c, c, r, 0, 2 * math.pi)
        cr.fill()
        cr.set_source_rgba(1, 1, 1, 0.5 if on else 0.25)
        cr.arc(c - r * 0.3, c - r * 0.35, r * 0.28, 0, 2 * math.pi)
        cr.fill()
        cr.restore()
    save(s, name, "type knob\nframe_size %d %d\nmouse_response click\n" % (size, size))


def bar_graph(name, w, segments, pitch):
    """Frame 0 lit, frame 1 dark; the bar grows upwards in segments of
    `pitch` pixels (green, then amber, then red at the top)."""
    h = segments * pitch
    s = strip(w, h, 2)
    cr = cairo.Context(s)
    for dark in (0, 1):
        cr.save()
        cr.translate(0, dark * h)
        cr.set_source_rgba(0.04, 0.04, 0.05, 1)
        cr.rectangle(0, 0, w, h)
        cr.fill()
        for k in range(segments):
            top = h - (k + 1) * pitch
            colour = LED_ON if k < segments * 0.6 else (1.0, 0.80, 0.15) if k < segments * 0.85 else (1.0, 0.25, 0.18)
            if dark:
                colour = tuple(0.18 * x + 0.04 for x in colour)
            rounded_rect(cr, 2, top + 1.5, w - 4, pitch - 3, 1)
            cr.set_source_rgba(*rgb(colour))
            cr.fill()
        cr.restore()
    save(s, name, "type bargraph\nframe_size %d %d\nsegment_count %d\nhandle_range 1 %d\n" % (w, h, segments - 1, pitch))


def lines(name, w, h, thickness, end_length):
    """The group-box frame: four rounded corners in a w x h frame, below it
    the horizontal line pieces, right of it the vertical line tile."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w + thickness, h + thickness)
    cr = cairo.Context(s)
    colour = (0.78, 0.80, 0.84, 0.75)
    cr.set_source_rgba(*colour)
    cr.set_line_width(thickness)
    half = thickness / 2.0
    rounded_rect(cr, half, half, w - thickness, h - thickness, 5)
    cr.stroke()
    # Horizontal pieces along the bottom strip: the line end after the
    # title (a cap on its left), the tile, the line end before the title
    # (a cap on its right).
    cr.rectangle(end_length, h, w - 2 * end_length, thickness)
    cr.fill()
    rounded_rect(cr, 1, h, end_length - 1, thickness, half)
    cr.rectangle(half + 1, h, end_length - half - 1, thickness)
    cr.fill()
    rounded_rect(cr, w - end_length, h, end_length - 1, thickness, half)
    cr.rectangle(w - end_length, h, end_length - half - 1, thickness)
    cr.fill()
    # The vertical tile.
    cr.rectangle(w, end_length, thickness, h - 2 * end_length)
    cr.fill()
    save(s, name, "frame_size %d %d\nline_end_length %d\n" % (w, h, end_length))


def background(name, size):
    """A seamless tile of dark brushed metal."""
    rnd = random.Random(1729)
    rows = [rnd.uniform(-1, 1) for _ in range(size)]
    grain = [[rnd.uniform(-1, 1) for _ in range(size)] for _ in range(size)]
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    stride = s.get_stride()
    data = s.get_data()
    for y in range(size):
        # Streaks: each row blends its neighbours (wrapping, so the tile is seamless).
        streak = 0.5 * rows[y] + 0.25 * rows[(y - 1) % size] + 0.25 * rows[(y + 1) % size]
        for x in range(size):
            g = 0.5 * grain[y][x] + 0.25 * grain[y][(x - 1) % size] + 0.25 * grain[y][(x + 1) % size]
            v = 0.165 + 0.010 * streak + 0.008 * g
            r, gg, b = v * 0.96, v * 0.98, v * 1.04
            o = y * stride + x * 4
            data[o + 0] = max(0, min(255, int(b * 255 + 0.5)))
            data[o + 1] = max(0, min(255, int(gg * 255 + 0.5)))
            data[o + 2] = max(0, min(255, int(r * 255 + 0.5)))
            data[o + 3] = 255
    s.mark_dirty()
    save(s, name, "tiled true\n")


GLOBAL_TXT = """; Font styles of the default skin.
; Colours are written as the panel reads them: #BBGGRR (blue first).
; Fonts are shared by face and size whatever the weight or slant, so each
; weight or slant of a face has sizes of its own here.

FONT_CATEGORY normal
font-family Arial, "Liberation Sans", sans-serif
font-size 12
font-color #E6E6E6

FONT_CATEGORY "heading 1"
font-family Arial, "Liberation Sans"
font-size 18
font-weight bold
font-color #F2F2F2

FONT_CATEGORY "heading 2"
font-family Arial, "Liberation Sans"
font-size 15
font-weight bold
font-color #E6E6E6

FONT_CATEGORY "heading 3"
font-family Arial, "Liberation Sans"
font-size 13
font-weight bold
font-color #2E9AFF

FONT_CATEGORY "user 1"
font-family Arial, "Liberation Sans"
font-size 11
font-color #B4B4B4

FONT_CATEGORY "user 2"
font-family Arial, "Liberation Sans"
font-size 14
font-style italic
font-color #B4B4B4

FONT_CATEGORY "user 3"
font-family "Courier New", "Liberation Mono", monospace
font-size 11
font-color #9CF09C

FONT_CATEGORY control_label
font-family Arial, "Liberation Sans"
font-size 11
font-color #E6E6E6
text-align centre

FONT_CATEGORY control_edit
font-family Arial, "Liberation Sans"
font-size 12
font-color #141414
background-color #F0F0F0

FONT_CATEGORY module_title
font-family Arial, "Liberation Sans"
font-size 13
font-weight bold
font-color #FFFFFF

FONT_CATEGORY tty
font-family "Courier New", "Liberation Mono", monospace
font-size 12
font-color #9CF09C
background-color #0C0C0C

FONT_CATEGORY switch_label
font-family Arial, "Liberation Sans"
font-size 10
font-color #C8C8C8

FONT_CATEGORY selector_text
font-family Arial, "Liberation Sans"
font-size 11
font-color #2E9AFF

FONT_CATEGORY panel_group
font-family Arial, "Liberation Sans"
font-size 11
font-color #D4CCC8

FONT_CATEGORY plug
font-family Arial, "Liberation Sans"
font-size 10
font-color #DCDCDC
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    background("background", 128)
    knob("knob_med", 48, 65, 4)
    knob("knob_sm", 32, 65, 3)
    switch_rotary("switch_rotary", 48, 60)
    vslider("vslider_med", 24, 120, 20, 12)
    hslider("hslider_med", 120, 24, 12, 20)
    button("button", 40, 22, True)
    small_button("button_sm", 18)
    arrow_button("arrow_left", 18, "left")
    arrow_button("arrow_right", 18, "right")
    arrow_button("drop_down", 18, "down")
    led("led", 16)
    bar_graph("bar_graph1", 14, 10, 10)
    lines("lines", 21, 21, 2, 4)
    with open(os.path.join(OUT, "global.txt"), "w", newline="\n") as f:
        f.write(GLOBAL_TXT)


if __name__ == "__main__":
    main()
