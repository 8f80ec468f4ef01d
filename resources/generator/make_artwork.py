#!/usr/bin/env python3
"""Draws the launcher's forty-six pictures into resources/pictures/.

Everything is drawn from code (shapes, noise and the Titillium Web fonts of
resources/fonts/), with fixed random seeds, so a run gives the same pictures
every time. The build does not run this: the PNGs are committed. See
resources/README.md for how to run it.
"""

import argparse
import math
import pathlib
import sys

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

import background  # beside this file: the 1920 x 1080 artwork
from background import fractal_noise

RESOURCES = pathlib.Path(__file__).resolve().parent.parent
FONTS = RESOURCES / "fonts"
REGULAR_FONT = FONTS / "TitilliumWeb-Regular.ttf"
BOLD_FONT = FONTS / "TitilliumWeb-Bold.ttf"

# Every shape is drawn this many times larger and then reduced, for smooth edges.
SUPERSAMPLE = 4


# ---------------------------------------------------------------- helpers


def reduce_mask(mask, size):
    """Area-averages a supersampled coverage mask down to its stored size."""
    return mask.resize(size, Image.BOX)


def coloured(mask, rgb, opacity=1.0):
    """A picture of one colour whose alpha is the mask."""
    alpha = mask if opacity >= 1.0 else mask.point(lambda v: int(v * opacity + 0.5))
    picture = Image.new("RGBA", mask.size, rgb + (0,))
    picture.putalpha(alpha)
    return picture


def mask_max(*masks):
    result = masks[0]
    for mask in masks[1:]:
        result = ImageChops.lighter(result, mask)
    return result


def glow_mask(mask, radius, gain):
    """A soft halo around the mask's shape."""
    blurred = mask.filter(ImageFilter.GaussianBlur(radius))
    return blurred.point(lambda v: min(255, int(v * gain)))


def save(picture, folder, id_number, name):
    path = folder / f"{id_number}-{name}.png"
    picture.save(path, optimize=True)
    return path


# ---------------------------------------------------------------- icons (60 x 60)

ICON_SIZE = 60


class Pen:
    """Draws strokes with round caps and joins in icon units (0..60) on a supersampled mask."""

    def __init__(self, size=ICON_SIZE, scale=SUPERSAMPLE):
        self.scale = scale
        self.mask = Image.new("L", (size * scale, size * scale), 0)
        self.draw = ImageDraw.Draw(self.mask)

    def _p(self, point):
        return (point[0] * self.scale, point[1] * self.scale)

    def dot(self, point, width, fill=255):
        x, y = self._p(point)
        r = width * self.scale / 2
        self.draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)

    def stroke(self, points, width, closed=False, fill=255):
        points = list(points)
        if closed:
            points.append(points[0])
        scaled = [self._p(p) for p in points]
        self.draw.line(scaled, fill=fill, width=int(round(width * self.scale)))
        for point in points:
            self.dot(point, width, fill)

    def arc(self, centre, radius, start, end, width, fill=255, steps=96):
        points = []
        for i in range(steps + 1):
            angle = math.radians(start + (end - start) * i / steps)
            points.append((centre[0] + radius * math.cos(angle), centre[1] + radius * math.sin(angle)))
        self.stroke(points, width, fill=fill)

    def polygon(self, points, fill=255):
        self.draw.polygon([self._p(p) for p in points], fill=fill)

    def result(self):
        return reduce_mask(self.mask, (ICON_SIZE, ICON_SIZE))


LINE = 3.4  # stroke width of the icons, in pixels at the stored size


def draw_cross(pen):
    pen.stroke([(20, 20), (40, 40)], LINE + 0.4)
    pen.stroke([(40, 20), (20, 40)], LINE + 0.4)


def draw_bar(pen):
    pen.stroke([(18, 31), (42, 31)], LINE + 0.4)


def draw_gear(pen):
    centre = (30, 30)
    teeth = 8
    outer, root = 19.0, 14.5
    points = []
    for tooth in range(teeth):
        base = tooth * 360.0 / teeth
        # Root, flank up, flat top, flank down: a trapezoid tooth.
        for offset, radius in ((-22.5, root), (-11.0, root), (-7.0, outer), (7.0, outer), (11.0, root)):
            angle = math.radians(base + offset)
            points.append((centre[0] + radius * math.cos(angle), centre[1] + radius * math.sin(angle)))
    pen.stroke(points, LINE - 0.4, closed=True)
    pen.arc(centre, 6.0, 0, 360, LINE - 0.4)


def draw_wrench(pen):
    # A solid wrench silhouette, then only its outline is kept.
    solid = Pen()
    solid.stroke([(16.5, 43.5), (33, 27)], 8.5)
    solid.dot((38.5, 21.5), 21)
    # The open jaw: a slot cut along the wrench's axis, from the head's far edge.
    direction = (1 / math.sqrt(2), -1 / math.sqrt(2))
    normal = (-direction[1], direction[0])
    start = (38.5 - 1.0 * direction[0], 21.5 - 1.0 * direction[1])
    end = (38.5 + 14 * direction[0], 21.5 + 14 * direction[1])
    half = 3.6
    slot = [
        (start[0] + normal[0] * half, start[1] + normal[1] * half),
        (end[0] + normal[0] * half, end[1] + normal[1] * half),
        (end[0] - normal[0] * half, end[1] - normal[1] * half),
        (start[0] - normal[0] * half, start[1] - normal[1] * half),
    ]
    solid.polygon(slot, fill=0)
    solid.dot(start, half * 2, fill=0)
    shape = solid.mask
    thickness = int(round((LINE - 0.4) * SUPERSAMPLE))
    inner = shape.filter(ImageFilter.MinFilter(thickness * 2 + 1))
    outline = ImageChops.subtract(shape, inner)
    pen.mask = ImageChops.lighter(pen.mask, outline)
    pen.draw = ImageDraw.Draw(pen.mask)


def draw_document(pen):
    pen.stroke([(19, 12), (35, 12), (42, 19), (42, 48), (19, 48)], LINE - 0.4, closed=True)
    pen.stroke([(35, 12), (35, 19), (42, 19)], LINE - 0.8)
    for y, right in ((26, 37), (32, 37), (38, 32)):
        pen.stroke([(24, y), (right, y)], LINE - 0.8)


def draw_gauge(pen):
    # A speedometer: the upper arc with ticks, and the needle held back.
    centre, radius = (30, 34), 16.0
    pen.arc(centre, radius, 180, 360, LINE - 0.4)
    for angle in (200, 240, 300, 340):
        a = math.radians(angle)
        pen.stroke([(centre[0] + (radius - 5) * math.cos(a), centre[1] + (radius - 5) * math.sin(a)),
                    (centre[0] + (radius - 2) * math.cos(a), centre[1] + (radius - 2) * math.sin(a))],
                   LINE - 1.2)
    needle = math.radians(235)
    pen.stroke([centre, (centre[0] + 12 * math.cos(needle), centre[1] + 12 * math.sin(needle))], LINE - 0.6)
    pen.dot(centre, 6)
    pen.stroke([(centre[0] - radius, centre[1]), (centre[0] - radius, centre[1] + 8)], LINE - 0.4)
    pen.stroke([(centre[0] + radius, centre[1]), (centre[0] + radius, centre[1] + 8)], LINE - 0.4)


def draw_log(pen):
    # A console window: its frame, a title strip and lines of text.
    pen.stroke([(13, 15), (47, 15), (47, 45), (13, 45)], LINE - 0.4, closed=True)
    pen.stroke([(13, 21), (47, 21)], LINE - 0.8)
    for y, right in ((28, 40), (34, 33), (40, 37)):
        pen.stroke([(19, y), (right, y)], LINE - 1.0)


def draw_bust(pen):
    pen.arc((30, 21), 7.5, 0, 360, LINE - 0.4)
    pen.arc((30, 47), 14, 180, 360, LINE - 0.4)
    pen.stroke([(16, 47), (44, 47)], LINE - 0.4)


def draw_arrow(pen):
    pen.stroke([(16, 30), (43, 30)], LINE + 0.2)
    pen.stroke([(33, 20), (43, 30), (33, 40)], LINE + 0.2)


def draw_ring(pen):
    centre, radius = (30, 30), 13.0
    start, end = -50.0, 250.0
    pen.arc(centre, radius, start, end, LINE)
    # Arrow head at the open end, pointing along the turn.
    angle = math.radians(start)
    tip_base = (centre[0] + radius * math.cos(angle), centre[1] + radius * math.sin(angle))
    tangent = (math.sin(angle), -math.cos(angle))
    outward = (math.cos(angle), math.sin(angle))
    tip = (tip_base[0] + tangent[0] * 7.5, tip_base[1] + tangent[1] * 7.5)
    wing = 6.0
    head = [
        (tip_base[0] + outward[0] * wing, tip_base[1] + outward[1] * wing),
        tip,
        (tip_base[0] - outward[0] * wing, tip_base[1] - outward[1] * wing),
    ]
    pen.polygon(head)


ICONS = [
    ((156, 157, 158), "close", draw_cross),
    ((159, 160, 161), "minimise", draw_bar),
    ((172, 173, 174), "menu", draw_gear),
    ((175, 176, 177), "check-files", draw_wrench),
    ((178, 179, 180), "about", draw_document),
    ((212, 213, 214), "speed-limit", draw_gauge),
    ((215, 216, 217), "open-log", draw_log),
    ((206, 207, 208), "nickname", draw_bust),
    ((181, 182, 183), "continue", draw_arrow),
    ((184, 185, 186), "try-again", draw_ring),
]

WHITE = (255, 255, 255)
PRESSED_GREY = (78, 78, 78)


def icon_pictures(draw):
    pen = Pen()
    draw(pen)
    mask = pen.result()
    normal = coloured(mask, WHITE)
    halo = glow_mask(mask, 2.6, 2.2).point(lambda v: int(v * 0.7))
    hover = coloured(mask_max(mask, halo), WHITE)
    pressed = coloured(mask, PRESSED_GREY)
    return normal, hover, pressed


# ---------------------------------------------------------------- server plates (448 x 115)

PLATE_SIZE = (448, 115)
PLATE_SCALE = 2


def place_text(canvas_size, text, font, tracking, centre_x, baseline):
    width = sum(font.getlength(letter) for letter in text) + tracking * (len(text) - 1)
    mask = Image.new("L", canvas_size, 0)
    draw = ImageDraw.Draw(mask)
    x = centre_x - width / 2
    for letter in text:
        draw.text((x, baseline), letter, font=font, fill=255, anchor="ls")
        x += font.getlength(letter) + tracking
    return mask


def stencil_cut(mask, font, text_top, text_bottom, seed, bridges=True):
    """Cuts the thin bridges of a stencil face into the letters, plus worn specks."""
    width, height = mask.size
    cut = Image.new("L", mask.size, 255)
    draw = ImageDraw.Draw(cut)
    if bridges:
        gap = max(2, int(font.size * 0.06))
        middle = int(text_top + (text_bottom - text_top) * 0.52)
        draw.rectangle((0, middle - gap // 2, width, middle - gap // 2 + gap - 1), fill=0)
    # Noise from a taller field, cropped to its middle: the edges of a resampled field are biased.
    worn = fractal_noise(height * 3, width, 6, seed)[height:height * 2]
    specks = np.random.default_rng(seed + 1).random((height, width))
    keep = np.where((worn > 0.62) & (specks > 0.55), 0, 255).astype(np.uint8)
    keep = np.minimum(keep, np.where(specks > 0.985, 0, 255).astype(np.uint8))
    worn_mask = Image.fromarray(keep, mode="L")
    return ImageChops.multiply(ImageChops.multiply(mask, cut), worn_mask)


def chamfered(rect, cut):
    left, top, right, bottom = rect
    return [
        (left + cut, top),
        (right - cut, top),
        (right, top + cut),
        (right, bottom - cut),
        (right - cut, bottom),
        (left + cut, bottom),
        (left, bottom - cut),
        (left, top + cut),
    ]


def rough_frame(size, rect, cut, width, seed):
    """A white frame whose stroke is worn unevenly, like paint on a crate."""
    frame = Image.new("L", size, 0)
    draw = ImageDraw.Draw(frame)
    points = chamfered(rect, cut)
    draw.line(points + [points[0]], fill=255, width=width, joint="curve")
    wear = fractal_noise(size[1], size[0], 6, seed)
    wear = np.clip((wear - 0.25) * 2.2, 0.35, 1.0)
    # Worn, but never below a third: the frame must still read as one line.
    frame_array = np.asarray(frame, dtype=np.float64) * wear
    return Image.fromarray(frame_array.astype(np.uint8), mode="L")


def plate_pictures(word, seed):
    width, height = PLATE_SIZE[0] * PLATE_SCALE, PLATE_SIZE[1] * PLATE_SCALE
    size = (width, height)
    inset = 5 * PLATE_SCALE
    body_rect = (inset, inset, width - inset - 1, height - inset - 1)
    corner = 12 * PLATE_SCALE

    body = Image.new("L", size, 0)
    ImageDraw.Draw(body).polygon(chamfered(body_rect, corner), fill=255)
    grain = fractal_noise(height, width, 6, seed, stretch_x=0.3)
    shade = np.asarray(body, dtype=np.float64) / 255.0

    small_font = ImageFont.truetype(str(BOLD_FONT), 19 * PLATE_SCALE)
    large_font = ImageFont.truetype(str(BOLD_FONT), 52 * PLATE_SCALE)
    top_line = place_text(size, "PLAY SERVER", small_font, 6 * PLATE_SCALE, width / 2, 37 * PLATE_SCALE)
    top_line = stencil_cut(top_line, small_font, 24 * PLATE_SCALE, 36 * PLATE_SCALE, seed + 10, bridges=False)
    word_baseline = 88 * PLATE_SCALE
    word_line = place_text(size, word, large_font, 5 * PLATE_SCALE, width / 2, word_baseline)
    cap = large_font.getbbox("H", anchor="ls")
    word_line = stencil_cut(word_line, large_font, word_baseline + cap[1], word_baseline, seed + 20)
    text = np.maximum(np.asarray(top_line, dtype=np.float64) * 0.82, np.asarray(word_line, dtype=np.float64)) / 255.0

    # Thin rules beside "PLAY SERVER" tie the two lines together.
    rules = Image.new("L", size, 0)
    rule_draw = ImageDraw.Draw(rules)
    rule_y = 31 * PLATE_SCALE
    half_text = (small_font.getlength("PLAY SERVER") + 6 * PLATE_SCALE * 10) / 2
    for side in (-1, 1):
        near = width / 2 + side * (half_text + 12 * PLATE_SCALE)
        far = width / 2 + side * (half_text + 70 * PLATE_SCALE)
        rule_draw.line([(near, rule_y), (far, rule_y)], fill=255, width=2 * PLATE_SCALE)
    rule = np.asarray(rules, dtype=np.float64) / 255.0 * 0.45

    edge = Image.new("L", size, 0)
    edge_points = chamfered(body_rect, corner)
    ImageDraw.Draw(edge).line(edge_points + [edge_points[0]], fill=255, width=PLATE_SCALE, joint="curve")
    edge_line = np.asarray(edge, dtype=np.float64) / 255.0 * 0.22

    def compose(frame, plate_alpha, text_rgb, text_offset):
        rgb = np.zeros((height, width, 3), dtype=np.float64)
        alpha = np.zeros((height, width), dtype=np.float64)
        plate_rgb = np.array([16.0, 18.0, 15.0]) + (grain[..., None] - 0.5) * np.array([18.0, 18.0, 14.0])
        plate_a = shade * (plate_alpha + (grain - 0.5) * 0.12)
        rgb += plate_rgb * plate_a[..., None]
        alpha += plate_a
        layers = [(edge_line, np.array([230.0, 230.0, 222.0]))]
        shifted = np.roll(np.maximum(text, rule), text_offset, axis=0)
        layers.append((shifted, np.array(text_rgb, dtype=np.float64)))
        if frame is not None:
            layers.append((np.asarray(frame, dtype=np.float64) / 255.0, np.array([236.0, 236.0, 230.0])))
        for layer_alpha, layer_rgb in layers:
            rgb = rgb * (1 - layer_alpha[..., None]) + layer_rgb * layer_alpha[..., None]
            alpha = alpha * (1 - layer_alpha) + layer_alpha
        straight = np.where(alpha[..., None] > 0, rgb / np.maximum(alpha[..., None], 1e-6), 0)
        big = np.dstack([np.clip(straight, 0, 255), np.clip(alpha * 255, 0, 255)]).astype(np.uint8)
        return premultiplied_reduce(big, PLATE_SIZE)

    frame_rect = (inset + 3 * PLATE_SCALE, inset + 3 * PLATE_SCALE,
                  width - inset - 1 - 3 * PLATE_SCALE, height - inset - 1 - 3 * PLATE_SCALE)
    frame = rough_frame(size, frame_rect, corner - 2 * PLATE_SCALE, 3 * PLATE_SCALE, seed + 30)
    normal = compose(None, 0.66, (238, 236, 228), 0)
    hover = compose(frame, 0.74, (255, 255, 250), 0)
    pressed = compose(frame, 0.84, (196, 196, 188), 2 * PLATE_SCALE // 2)
    return normal, hover, pressed


def premultiplied_reduce(rgba_array, size):
    """Reduces straight-alpha pixels without dark fringes: average premultiplied, then divide."""
    data = rgba_array.astype(np.float64)
    alpha = data[..., 3:4] / 255.0
    premultiplied = np.dstack([data[..., :3] * alpha, alpha * 255.0]).astype(np.float32)
    channels = [Image.fromarray(premultiplied[..., c], mode="F").resize(size, Image.BOX) for c in range(4)]
    reduced = np.dstack([np.asarray(channel, dtype=np.float64) for channel in channels])
    out_alpha = reduced[..., 3:4] / 255.0
    colour = np.where(out_alpha > 0, reduced[..., :3] / np.maximum(out_alpha, 1e-6), 0)
    out = np.dstack([np.clip(colour, 0, 255), np.clip(reduced[..., 3:4], 0, 255)])
    return Image.fromarray(np.round(out).astype(np.uint8), mode="RGBA")


def disabled_plate():
    scale = PLATE_SCALE * 2
    mask = Image.new("L", (PLATE_SIZE[0] * scale, PLATE_SIZE[1] * scale), 0)
    draw = ImageDraw.Draw(mask)
    centre_x, centre_y = PLATE_SIZE[0] / 2 * scale, PLATE_SIZE[1] / 2 * scale
    radius = 6.5 * scale
    for step in (-1, 0, 1):
        x = centre_x + step * 26 * scale
        draw.ellipse((x - radius, centre_y - radius, x + radius, centre_y + radius), fill=255)
    return coloured(reduce_mask(mask, PLATE_SIZE), (225, 225, 220), 0.8)


# ---------------------------------------------------------------- link pictures (512 x 512)

LINK_SIZE = 512
LINK_SCALE = 2


def bubble_mask(scale):
    """A speech bubble: a rounded body with a tail at the lower left."""
    size = LINK_SIZE * scale
    mask = Image.new("L", (size, size), 0)
    draw = ImageDraw.Draw(mask)
    s = scale
    draw.rounded_rectangle((70 * s, 80 * s, 442 * s, 370 * s), radius=120 * s, fill=255)
    draw.polygon([(130 * s, 320 * s), (110 * s, 450 * s), (250 * s, 350 * s)], fill=255)
    return mask


def discord_mark_mask(scale):
    """A chat-client mascot face in the bubble: a wide rounded head with two eyes."""
    size = LINK_SIZE * scale
    s = scale
    mask = Image.new("L", (size, size), 0)
    draw = ImageDraw.Draw(mask)
    # Head: a wide shape, taller at the outer corners like a game pad.
    draw.rounded_rectangle((150 * s, 150 * s, 362 * s, 300 * s), radius=62 * s, fill=255)
    draw.ellipse((138 * s, 190 * s, 214 * s, 318 * s), fill=255)
    draw.ellipse((298 * s, 190 * s, 374 * s, 318 * s), fill=255)
    # A gentle notch on top between the ears.
    draw.ellipse((200 * s, 118 * s, 312 * s, 166 * s), fill=0)
    # Eyes.
    for cx in (213, 299):
        draw.ellipse(((cx - 22) * s, 205 * s, (cx + 22) * s, 256 * s), fill=0)
    # A small smile.
    draw.arc((222 * s, 228 * s, 290 * s, 282 * s), 30, 150, fill=0, width=9 * s)
    return mask


def outline_of(mask, thickness):
    grown = mask.filter(ImageFilter.MaxFilter(thickness * 2 + 1))
    return ImageChops.subtract(grown, mask)


def reduce_layers(layers, scale):
    """Stacks (mask, rgb) layers bottom to top at the working size and reduces them."""
    size = layers[0][0].size
    rgb = np.zeros((size[1], size[0], 3), dtype=np.float64)
    alpha = np.zeros((size[1], size[0]), dtype=np.float64)
    for mask, colour in layers:
        layer_alpha = np.asarray(mask, dtype=np.float64) / 255.0
        rgb = rgb * (1 - layer_alpha[..., None]) + np.array(colour, dtype=np.float64) * layer_alpha[..., None]
        alpha = alpha * (1 - layer_alpha) + layer_alpha
    straight = np.where(alpha[..., None] > 0, rgb / np.maximum(alpha[..., None], 1e-6), 0)
    big = np.dstack([np.clip(straight, 0, 255), np.clip(alpha * 255, 0, 255)]).astype(np.uint8)
    return premultiplied_reduce(big, (size[0] // scale, size[1] // scale))


def discord_pictures():
    s = LINK_SCALE
    bubble = bubble_mask(s)
    mark = ImageChops.multiply(discord_mark_mask(s), bubble)
    outline = outline_of(bubble, 14 * s)
    normal = reduce_layers([(outline, (0, 0, 0)), (bubble, WHITE), (mark, (0, 0, 0))], s)
    halo = glow_mask(bubble.filter(ImageFilter.MaxFilter(9)), 16 * s, 1.5).point(lambda v: int(v * 0.75))
    hover = reduce_layers([(halo, (170, 170, 170)), (bubble, WHITE), (mark, (0, 0, 0))], s)
    return normal, hover


def globe_line_mask(scale):
    """Meridians, parallels and WWW of a globe, cut away where the letters sit."""
    size = LINK_SIZE * scale
    s = scale
    centre = size / 2
    radius = 196 * s
    width = 14 * s
    mask = Image.new("L", (size, size), 0)
    draw = ImageDraw.Draw(mask)
    draw.ellipse((centre - radius, centre - radius, centre + radius, centre + radius), outline=255, width=width)
    for half_width in (radius * 0.45, radius * 0.82):
        draw.ellipse((centre - half_width, centre - radius, centre + half_width, centre + radius),
                     outline=255, width=width)
    draw.line([(centre, centre - radius), (centre, centre + radius)], fill=255, width=width)
    for fraction in (-0.62, 0.62):
        y = centre + radius * fraction
        half = math.sqrt(radius * radius - (radius * fraction) ** 2)
        draw.line([(centre - half, y), (centre + half, y)], fill=255, width=width)
    # A clear band across the middle for the letters.
    band_half = 62 * s
    draw.rectangle((0, centre - band_half, size, centre + band_half), fill=0)
    draw.line([(centre - radius, centre - band_half + width / 2), (centre + radius, centre - band_half + width / 2)],
              fill=0)
    font = ImageFont.truetype(str(BOLD_FONT), 150 * s)
    text = place_text((size, size), "WWW", font, -4 * s, centre, centre + 52 * s)
    return ImageChops.lighter(mask, text)


def globe_pictures():
    s = LINK_SCALE
    size = LINK_SIZE * s
    centre = size / 2
    disc_radius = 232 * s
    disc = Image.new("L", (size, size), 0)
    ImageDraw.Draw(disc).ellipse((centre - disc_radius, centre - disc_radius,
                                  centre + disc_radius, centre + disc_radius), fill=255)
    lines = globe_line_mask(s)
    lines = ImageChops.multiply(lines, disc)
    normal = reduce_layers([(disc, (0, 0, 0)), (lines, WHITE)], s)
    halo = glow_mask(disc, 14 * s, 1.6).point(lambda v: int(v * 0.8))
    hover = reduce_layers([(halo, (235, 235, 235)), (disc, WHITE), (lines, (0, 0, 0))], s)
    return normal, hover


# ---------------------------------------------------------------- progress marker (112 x 112)


def marker_picture():
    size = 112
    s = SUPERSAMPLE
    core = Image.new("L", (size * s, size * s), 0)
    draw = ImageDraw.Draw(core)
    top, bottom = 16 * s, 96 * s
    half = 1.6 * s
    draw.rounded_rectangle((size * s / 2 - half, top, size * s / 2 + half, bottom), radius=half, fill=255)
    core = reduce_mask(core, (size, size))
    # Fade the line's ends so it reads as light, not as a bar.
    ys = np.linspace(0, 1, size)
    fade = np.clip(1.0 - np.abs(ys - 0.5) * 2.0, 0, 1) ** 0.35
    core_array = np.asarray(core, dtype=np.float64) * fade[:, None]
    halo_wide = np.asarray(glow_mask(core, 10, 5.0), dtype=np.float64) * fade[:, None] * 0.6
    halo_near = np.asarray(glow_mask(core, 3.5, 3.0), dtype=np.float64) * fade[:, None] * 0.9
    green = np.array([70.0, 255.0, 60.0])
    light = np.array([215.0, 255.0, 205.0])
    alpha = np.clip(np.maximum.reduce([core_array, halo_near, halo_wide]) / 255.0, 0, 1)
    core_share = np.where(alpha > 0, core_array / 255.0 / np.maximum(alpha, 1e-6), 0)[..., None]
    rgb = green * (1 - core_share) + light * core_share
    picture = np.dstack([rgb, alpha * 255.0])
    return Image.fromarray(np.round(np.clip(picture, 0, 255)).astype(np.uint8), mode="RGBA")


# ---------------------------------------------------------------- main


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=pathlib.Path, default=RESOURCES / "pictures",
                        help="folder for the PNG files (default: resources/pictures)")
    parser.add_argument("--only", choices=["icons", "plates", "links", "marker", "background"],
                        help="draw only one group of pictures")
    arguments = parser.parse_args()
    folder = arguments.output
    folder.mkdir(parents=True, exist_ok=True)
    written = []

    def wanted(group):
        return arguments.only in (None, group)

    if wanted("icons"):
        for (normal_id, hover_id, pressed_id), name, draw in ICONS:
            normal, hover, pressed = icon_pictures(draw)
            written.append(save(normal, folder, normal_id, f"{name}-normal"))
            written.append(save(hover, folder, hover_id, f"{name}-hover"))
            written.append(save(pressed, folder, pressed_id, f"{name}-pressed"))
    if wanted("plates"):
        for ids, name, word, seed in (((168, 169, 171), "modded", "MODDED", 11),
                                      ((203, 204, 205), "survival", "SURVIVAL", 23),
                                      ((209, 210, 211), "takistan", "TAKISTAN", 37)):
            for id_number, variant, picture in zip(ids, ("normal", "hover", "pressed"), plate_pictures(word, seed)):
                written.append(save(picture, folder, id_number, f"{name}-{variant}"))
        written.append(save(disabled_plate(), folder, 170, "server-disabled"))
    if wanted("links"):
        normal, hover = discord_pictures()
        written.append(save(normal, folder, 197, "discord-normal"))
        written.append(save(hover, folder, 201, "discord-hover"))
        normal, hover = globe_pictures()
        written.append(save(normal, folder, 198, "web-normal"))
        written.append(save(hover, folder, 202, "web-hover"))
    if wanted("marker"):
        written.append(save(marker_picture(), folder, 167, "progress-marker"))
    if wanted("background"):
        written.append(save(background.background_picture(REGULAR_FONT, BOLD_FONT), folder, 152, "background"))

    for path in written:
        print(f"{path.name}: {path.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
