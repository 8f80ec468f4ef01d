"""The launcher's full-window artwork: a dusk over a ruined Chernarus-like
landscape, layered silhouettes in haze, and the community's logo."""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

WIDTH, HEIGHT = 1920, 1080
LAYER_SCALE = 2  # silhouettes are drawn twice as large and reduced, for smooth edges


def fractal_noise(height, width, octaves, seed, stretch_x=1.0):
    rng = np.random.default_rng(seed)
    total = np.zeros((height, width), dtype=np.float64)
    amplitude, norm, cells = 1.0, 0.0, 3
    for _ in range(octaves):
        cells_x = max(2, int(cells * stretch_x * width / height))
        grid = rng.random((max(2, cells), cells_x)).astype(np.float32)
        layer = Image.fromarray(grid, mode="F").resize((width, height), Image.BICUBIC)
        total += amplitude * np.asarray(layer, dtype=np.float64)
        norm += amplitude
        amplitude *= 0.5
        cells *= 2
    return np.clip(total / norm, 0.0, 1.0)


def smoothstep(low, high, value):
    t = np.clip((value - low) / (high - low), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def gradient(stops, positions):
    """Colour at each position (0..1) between (position, rgb) stops."""
    keys = np.array([stop[0] for stop in stops])
    colours = np.array([stop[1] for stop in stops], dtype=np.float64)
    return np.stack([np.interp(positions, keys, colours[:, c]) for c in range(3)], axis=-1)


class Layer:
    """A silhouette drawn in picture coordinates on a supersampled mask."""

    def __init__(self):
        self.mask = Image.new("L", (WIDTH * LAYER_SCALE, HEIGHT * LAYER_SCALE), 0)
        self.draw = ImageDraw.Draw(self.mask)

    def _points(self, points):
        return [(x * LAYER_SCALE, y * LAYER_SCALE) for x, y in points]

    def polygon(self, points, fill=255):
        self.draw.polygon(self._points(points), fill=fill)

    def rectangle(self, left, top, right, bottom, fill=255):
        self.draw.rectangle((left * LAYER_SCALE, top * LAYER_SCALE, right * LAYER_SCALE - 1,
                             bottom * LAYER_SCALE - 1), fill=fill)

    def line(self, points, width, fill=255):
        self.draw.line(self._points(points), fill=fill, width=max(1, int(round(width * LAYER_SCALE))))

    def ellipse(self, left, top, right, bottom, fill=255):
        self.draw.ellipse((left * LAYER_SCALE, top * LAYER_SCALE, right * LAYER_SCALE, bottom * LAYER_SCALE),
                          fill=fill)

    def coverage(self):
        reduced = self.mask.resize((WIDTH, HEIGHT), Image.BOX)
        return np.asarray(reduced, dtype=np.float64) / 255.0


def ground_profile(rng, base, amplitude, seed, roughness=5):
    noise = fractal_noise(4, WIDTH, roughness, seed, stretch_x=0.02)[1]
    return base + (noise - 0.5) * 2 * amplitude


def fill_below(layer, profile):
    points = [(x, profile[x]) for x in range(0, WIDTH, 4)] + [(WIDTH, profile[-1]), (WIDTH, HEIGHT), (0, HEIGHT)]
    layer.polygon(points)


def pine(layer, rng, x, base, height):
    """A spruce: a thin trunk and irregular, drooping tiers of branches down to the ground."""
    width = height * rng.uniform(0.36, 0.46)
    tiers = int(rng.integers(12, 19))
    lean = rng.uniform(-0.03, 0.03) * height
    outline_left, outline_right = [], []
    for tier in range(tiers):
        t = tier / tiers
        y = base + 2 - (height * 0.95) * t
        axis = x + lean * t
        tier_height = height * 0.95 / tiers
        for side, outline in ((-1, outline_left), (1, outline_right)):
            # Branch length shrinks toward the top, with a ragged spread.
            reach = width / 2 * (1 - t) ** 0.9 * rng.uniform(0.55, 1.05)
            droop = tier_height * rng.uniform(0.1, 0.5)
            outline.append((axis + side * reach, y + droop))
            outline.append((axis + side * reach * rng.uniform(0.2, 0.45), y - tier_height * rng.uniform(0.5, 0.9)))
    top = (x + lean, base - height)
    layer.polygon([(x - width * 0.04, base + 4)] + outline_left + [top] + outline_right[::-1] + [(x + width * 0.04, base + 4)])
    layer.line([(x, base + 4), top], max(1.0, height * 0.018))


def birch(layer, rng, x, base, height):
    """A leafless birch: a thin trunk with a few crooked branches."""
    layer.line([(x, base), (x + rng.uniform(-4, 4), base - height)], max(1.5, height * 0.025))
    for _ in range(rng.integers(5, 9)):
        start_t = rng.uniform(0.35, 0.9)
        sx = x + (rng.uniform(-4, 4) * start_t)
        sy = base - height * start_t
        length = height * rng.uniform(0.12, 0.3)
        angle = math.radians(rng.choice([-1, 1]) * rng.uniform(25, 60) - 90)
        layer.line([(sx, sy), (sx + length * math.cos(angle), sy + length * math.sin(angle))],
                   max(1.0, height * 0.012))


def treeline(layer, rng, profile, start, end, density, low, high, birch_share=0.0):
    x = start
    while x < end:
        base = profile[int(min(WIDTH - 1, max(0, x)))] + 3
        height = rng.uniform(low, high)
        if rng.random() < birch_share:
            birch(layer, rng, x, base, height * 1.1)
        else:
            pine(layer, rng, x, base, height)
        x += rng.uniform(0.35, 1.0) * density


def panel_block(layer, rng, left, base, width, height, floors):
    """A panel block of flats with a collapsed end: a ragged break, hanging slabs, gutted windows."""
    top = base - height
    floor_height = height / floors
    intact = width * rng.uniform(0.45, 0.55)
    outline = [(left, base), (left, top), (left + intact, top)]
    # The break runs down and across, ragged, as if the end of the block slid away.
    pieces = 14
    for piece in range(1, pieces + 1):
        t = piece / pieces
        x = left + intact + (width - intact) * t
        y = top + height * 0.6 * t ** 0.8 + rng.uniform(-0.35, 0.35) * floor_height
        outline.append((x + rng.uniform(-4, 4), max(top, y)))
    outline.append((left + width, base))
    layer.polygon(outline)
    # Floor slabs hang out of the break, bent bars stick up.
    for floor in range(1, floors):
        y = top + floor * floor_height
        slab_start = left + intact + rng.uniform(0, width - intact) * 0.5
        if rng.random() < 0.6:
            tilt = rng.uniform(-10, 18)
            layer.line([(slab_start, y), (slab_start + rng.uniform(18, 40), y + tilt)], 3.0)
    for _ in range(6):
        bx = left + intact + rng.uniform(0, width - intact)
        by = top + height * 0.15 + rng.uniform(0, height * 0.4)
        layer.line([(bx, by), (bx + rng.uniform(-8, 8), by - rng.uniform(10, 24))], 1.2)
    # Empty windows: where the walls are gone the sky shows through.
    columns = max(3, int(width / 24))
    for floor in range(floors - 1):
        for column in range(columns):
            wx = left + 8 + column * (width - 16) / columns
            broken_side = wx > left + intact * 0.7
            if rng.random() < (0.5 if broken_side else 0.82):
                continue
            wy = top + floor_height * floor + floor_height * 0.34
            layer.rectangle(wx, wy, wx + rng.uniform(8, 12), wy + floor_height * 0.38, fill=0)


def church(layer, left, base, scale):
    """A small orthodox church: nave, bell tower, onion dome and cross."""
    s = scale
    layer.rectangle(left, base - 55 * s, left + 90 * s, base)
    layer.polygon([(left - 4 * s, base - 55 * s), (left + 45 * s, base - 80 * s), (left + 94 * s, base - 55 * s)])
    tower_left = left + 60 * s
    layer.rectangle(tower_left, base - 120 * s, tower_left + 26 * s, base)
    cx = tower_left + 13 * s
    layer.ellipse(cx - 15 * s, base - 152 * s, cx + 15 * s, base - 118 * s)
    layer.polygon([(cx - 13 * s, base - 142 * s), (cx, base - 172 * s), (cx + 13 * s, base - 142 * s)])
    layer.line([(cx, base - 172 * s), (cx, base - 196 * s)], 2.2 * s)
    layer.line([(cx - 7 * s, base - 188 * s), (cx + 7 * s, base - 188 * s)], 2.0 * s)
    layer.line([(cx - 5 * s, base - 180 * s), (cx + 5 * s, base - 182 * s)], 1.6 * s)


def water_tower(layer, cx, base, scale):
    s = scale
    for offset in (-16, 16):
        layer.line([(cx + offset * s, base), (cx + offset * 0.6 * s, base - 80 * s)], 2.4 * s)
    layer.line([(cx - 14 * s, base - 30 * s), (cx + 14 * s, base - 55 * s)], 1.4 * s)
    layer.line([(cx + 14 * s, base - 30 * s), (cx - 14 * s, base - 55 * s)], 1.4 * s)
    layer.rectangle(cx - 22 * s, base - 112 * s, cx + 22 * s, base - 78 * s)
    layer.polygon([(cx - 25 * s, base - 112 * s), (cx, base - 128 * s), (cx + 25 * s, base - 112 * s)])


def power_line(layer, rng, profile, xs, height, sag):
    """Wooden poles with cross-arms and sagging wires between them."""
    tops = []
    for x in xs:
        base = profile[int(min(WIDTH - 1, max(0, x)))] + 4
        lean = rng.uniform(-4, 4)
        top = (x + lean, base - height)
        layer.line([(x, base), top], 3.2)
        layer.line([(top[0] - 16, top[1] + 8), (top[0] + 16, top[1] + 8)], 2.6)
        tops.append(top)
    for (x0, y0), (x1, y1) in zip(tops, tops[1:]):
        for arm in (-14, 14):
            points = []
            for i in range(41):
                t = i / 40
                x = x0 + arm + (x1 - x0) * t
                y = y0 + 8 + (y1 - y0) * t + sag * 4 * t * (1 - t)
                points.append((x, y))
            layer.line(points, 1.1)


def grass(layer, rng, profile, count, low, high):
    for _ in range(count):
        x = rng.uniform(0, WIDTH)
        base = profile[int(x) % WIDTH] + 2
        height = rng.uniform(low, high)
        lean = rng.uniform(-0.5, 0.5) * height
        layer.polygon([(x - 1.6, base), (x + lean, base - height), (x + 1.6, base)])


def stars(image, rng, cloud_density):
    """The first stars of the night, only where the clouds are thin."""
    image = image.copy()
    for _ in range(260):
        x = int(rng.uniform(1, WIDTH - 2))
        y = int(HEIGHT * 0.5 * rng.random() ** 1.4)
        brightness = rng.uniform(20, 110) * (1 - y / (HEIGHT * 0.5)) * (1 - cloud_density[y, x])
        colour = np.array([0.9, 0.95, 1.0]) * brightness
        image[y, x] += colour
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            image[y + dy, x + dx] += colour * 0.22
    return image


def smoke(image, xs, ys, source_x, source_y):
    """A thin plume rising from the ruins and bending with the wind."""
    height_above = np.clip((source_y - ys) / 0.45, 0, 1)
    centre = source_x + 0.12 * height_above ** 1.6
    spread = 0.004 + 0.05 * height_above
    column = np.exp(-((xs - centre) ** 2) / (2 * spread ** 2)) * (ys < source_y + 0.005)
    swirl = fractal_noise(HEIGHT, WIDTH, 6, 808, stretch_x=1.5)
    density = column * (0.35 + 0.65 * smoothstep(0.3, 0.7, swirl)) * (1 - height_above) ** 1.1 * 0.8
    return blend(image, np.clip(density, 0, 1), (44, 38, 40))


def crows(image, rng):
    """A few birds far off: small open V shapes."""
    birds = Layer()
    for _ in range(9):
        x = rng.uniform(1150, 1600)
        y = rng.uniform(430, 560)
        span = rng.uniform(5, 10)
        lift = span * rng.uniform(0.25, 0.6)
        birds.line([(x - span, y - lift), (x - span * 0.4, y - lift * 0.4), (x, y), (x + span * 0.4, y - lift * 0.4),
                    (x + span, y - lift)], 1.3)
    return blend(image, birds.coverage() * 0.85, (18, 16, 18))


def blend(image, coverage, colour):
    colour = np.asarray(colour, dtype=np.float64)
    if colour.ndim == 1:
        colour = colour[None, None, :]
    return image * (1 - coverage[..., None]) + colour * coverage[..., None]


def text_mask(text, font, tracking, centre_x, baseline):
    mask = Image.new("L", (WIDTH * LAYER_SCALE, HEIGHT * LAYER_SCALE), 0)
    draw = ImageDraw.Draw(mask)
    width = sum(font.getlength(letter) for letter in text) + tracking * (len(text) - 1)
    x = centre_x * LAYER_SCALE - width / 2
    for letter in text:
        draw.text((x, baseline * LAYER_SCALE), letter, font=font, fill=255, anchor="ls")
        x += font.getlength(letter) + tracking
    return mask, width / LAYER_SCALE


def kestrel_outline(centre_x, centre_y, scale):
    """A kestrel seen from below: pointed, swept wings and a long fanned tail."""
    right = [(0, -32), (4, -30), (6, -23), (9, -15), (28, -19), (50, -15), (76, -4), (58, -2), (38, 3),
             (20, 7), (9, 10), (7, 18), (12, 46), (6, 48), (0, 49)]
    left = [(-x, y) for x, y in reversed(right[1:-1])]
    return [(centre_x + x * scale, centre_y + y * scale) for x, y in right + left]


def logo(image, regular_font, bold_font):
    """"DayZ" over a tracked "KESTRELMOR" between two rules, under a red kestrel."""
    centre_x, baseline = 960, 372
    big = ImageFont.truetype(str(bold_font), 190 * LAYER_SCALE)
    small = ImageFont.truetype(str(bold_font), 40 * LAYER_SCALE)
    title, title_width = text_mask("DayZ", big, 6 * LAYER_SCALE, centre_x, baseline)
    name, name_width = text_mask("KESTRELMOR", small, 22 * LAYER_SCALE, centre_x, baseline + 70)
    rules = Layer()
    for side in (-1, 1):
        near = centre_x + side * (name_width / 2 + 26)
        far = centre_x + side * (name_width / 2 + 120)
        rules.line([(near, baseline + 56), (far, baseline + 56)], 2.0)
    # A kestrel hovering over the name, wings spread.
    bird = Layer()
    bird.polygon(kestrel_outline(centre_x, baseline - 236, 1.15))

    def reduce(mask):
        return np.asarray(mask.resize((WIDTH, HEIGHT), Image.BOX), dtype=np.float64) / 255.0

    title_cover = reduce(title)
    name_cover = reduce(name)
    rule_cover = rules.coverage()
    bird_cover = bird.coverage()
    # Worn paint: a fine noise eats a little of the letters.
    wear = fractal_noise(HEIGHT, WIDTH, 7, 909)
    worn = np.clip(1.0 - smoothstep(0.63, 0.72, wear) * 0.55, 0, 1)
    everything = np.clip(title_cover + name_cover + rule_cover + bird_cover, 0, 1)
    shadow = Image.fromarray((everything * 255).astype(np.uint8), mode="L").filter(ImageFilter.GaussianBlur(14))
    shadow_cover = np.asarray(shadow, dtype=np.float64) / 255.0
    image = blend(image, shadow_cover * 0.55, (0, 0, 0))
    image = blend(image, title_cover * worn, (232, 228, 218))
    image = blend(image, name_cover * 0.92, (214, 208, 196))
    image = blend(image, rule_cover * 0.55, (214, 208, 196))
    image = blend(image, bird_cover * 0.95, (168, 34, 28))
    return image


def background_picture(regular_font, bold_font):
    rng = np.random.default_rng(1920)
    ys = np.linspace(0.0, 1.0, HEIGHT)[:, None]
    xs = np.linspace(0.0, 1.0, WIDTH)[None, :]

    # Dusk sky: cold and dark above, a sick orange haze at the horizon.
    sky = gradient([(0.0, (9, 12, 17)), (0.30, (24, 29, 36)), (0.50, (52, 50, 54)), (0.60, (104, 74, 60)),
                    (0.68, (168, 102, 62)), (0.74, (196, 124, 72)), (1.0, (120, 80, 58))],
                   np.broadcast_to(ys, (HEIGHT, WIDTH)))
    sun_x, sun_y = 0.68, 0.69
    distance = np.sqrt(((xs - sun_x) * 1.9) ** 2 + (ys - sun_y) ** 2)
    sky += np.array([255.0, 150.0, 80.0]) * (np.exp(-(distance ** 2) / 0.004) * 0.55 + np.exp(-(distance ** 2) / 0.08) * 0.22)[..., None]

    # Low, torn clouds, lit from below near the horizon.
    clouds = fractal_noise(HEIGHT, WIDTH, 7, 7, stretch_x=0.3)
    density = smoothstep(0.40, 0.62, clouds) * np.clip(1.0 - ys / 0.68, 0, 1) ** 0.5
    # Clouds are lighter than the night sky above and darker than the glow below them.
    cloud_colour = gradient([(0.0, (31, 35, 44)), (0.30, (44, 45, 52)), (0.50, (54, 48, 50)), (0.62, (74, 52, 46)),
                             (0.70, (92, 60, 46))], np.broadcast_to(ys, (HEIGHT, WIDTH)))
    rim = np.clip(density * (1 - density) * 4, 0, 1)
    lit = np.exp(-(distance ** 2) / 0.06)[..., None] * np.array([150.0, 80.0, 34.0])
    sky = blend(sky, density * 0.9, cloud_colour + lit * rim[..., None] * 0.8)

    image = stars(sky, rng, density)

    # Far ridge, then the far treeline with ruins, each paler in the haze.
    far_ridge = ground_profile(rng, 708, 34, 101, roughness=6)
    ridge = Layer()
    fill_below(ridge, far_ridge)
    image = blend(image, ridge.coverage(), (92, 66, 58))

    far_ground = ground_profile(rng, 752, 14, 202)
    far = Layer()
    fill_below(far, far_ground)
    treeline(far, rng, far_ground, -20, 1320, 14, 26, 58, birch_share=0.08)
    treeline(far, rng, far_ground, 1560, WIDTH + 20, 14, 26, 58)
    panel_block(far, rng, 1330, far_ground[1330] + 4, 150, 110, 5)
    water_tower(far, 1515, far_ground[1515] + 4, 0.8)
    image = blend(image, far.coverage(), (58, 44, 44))
    image = smoke(image, xs, ys, 1420 / WIDTH, 0.70)

    # A band of ground fog between the far and the middle distance.
    fog = np.exp(-((ys - 0.715) ** 2) / 0.0009) * (0.55 + 0.45 * fractal_noise(HEIGHT, WIDTH, 5, 303, stretch_x=0.15))
    image = blend(image, fog * 0.42, (150, 112, 90))

    middle_ground = ground_profile(rng, 842, 20, 404)
    middle = Layer()
    fill_below(middle, middle_ground)
    treeline(middle, rng, middle_ground, 300, 840, 26, 70, 130, birch_share=0.15)
    treeline(middle, rng, middle_ground, 1230, 1450, 30, 70, 120, birch_share=0.2)
    church(middle, 880, middle_ground[920] + 4, 1.25)
    panel_block(middle, rng, 1030, middle_ground[1100] + 6, 190, 170, 6)
    power_line(middle, rng, middle_ground, [470, 760, 1480, 1760, 2050], 130, 26)
    image = blend(image, middle.coverage(), (24, 22, 25))

    fog_low = np.exp(-((ys - 0.80) ** 2) / 0.0016) * (0.5 + 0.5 * fractal_noise(HEIGHT, WIDTH, 5, 505, stretch_x=0.1))
    image = blend(image, fog_low * 0.30, (120, 96, 84))

    # The near edge of the forest frames the picture at both sides.
    near_ground = ground_profile(rng, 930, 26, 606)
    near = Layer()
    fill_below(near, near_ground)
    treeline(near, rng, near_ground, -60, 300, 55, 260, 470)
    treeline(near, rng, near_ground, 1640, WIDTH + 60, 60, 240, 430)
    grass(near, rng, near_ground, 2600, 6, 26)
    image = blend(image, near.coverage(), (8, 9, 10))

    image = crows(image, rng)
    image = logo(image, regular_font, bold_font)

    # Vignette: the corners fall into the dark.
    radius = np.sqrt(((xs - 0.5) * 1.15) ** 2 + ((ys - 0.45) * 1.0) ** 2)
    vignette = np.clip(1.0 - smoothstep(0.35, 0.95, radius) * 0.65, 0, 1)
    image = image * vignette[..., None]

    # Film grain, small enough to keep the file compact.
    grain = rng.normal(0.0, 2.2, (HEIGHT, WIDTH, 1))
    image = np.clip(image + grain, 0, 255)
    alpha = np.full((HEIGHT, WIDTH, 1), 255.0)
    return Image.fromarray(np.round(np.concatenate([image, alpha], axis=-1)).astype(np.uint8), mode="RGBA")
