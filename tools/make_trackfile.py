#!/usr/bin/env python3
"""Builds assets/trackfile.mod, the intro's music, from tools/trackfile.score.

The module is a 31-sample "M.K." ProTracker image. Its seven samples are made
here by small synthesis recipes (named in the score); the patterns come from
the score's channel lines. Python 3 standard library only; the output is the
same byte for byte on every run.

    python3 tools/make_trackfile.py [score] [output]
"""
import math
import re
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
AMIGA_CLOCK = 3546895  # PAL Paula clock / 2: sample rate = clock / period

# ProTracker's finetune-0 periods, C-1 to B-3.
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
CHORDS = {"m": 0x37, "M": 0x47, "sus": 0x57}
ALLOWED_EFFECTS = {0x0, 0x3, 0x4, 0x6, 0xA, 0xC, 0xF}
ROWS = 64


def period_of(name):
    m = re.fullmatch(r"([A-G]#?)([1-3])", name)
    if not m:
        raise ValueError(f"bad note {name!r} (C1 to B3)")
    return PERIODS[(int(m.group(2)) - 1) * 12 + NOTE_NAMES.index(m.group(1))]


# ---------------------------------------------------------------- samples
class Noise:
    """A fixed 32-bit LCG so the drums never change between runs."""

    def __init__(self, seed):
        self.state = seed

    def __call__(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return ((self.state >> 16) & 0xFFFF) / 32768.0 - 1.0


def additive(length, harmonics, peak):
    """One cycle over `length` bytes from (harmonic, amplitude) pairs."""
    wave = [sum(a * math.sin(2 * math.pi * h * i / length) for h, a in harmonics) for i in range(length)]
    top = max(abs(v) for v in wave)
    return [v * peak / top for v in wave]


def synth_bass(length):
    # Square and saw blended, band-limited: round at the bottom, some bite on top.
    harm = [(n, (1.0 if n % 2 else 0.45) / n) for n in range(1, 17)]
    return additive(length, harm, 112)


def synth_pulse(length):
    # 25 % pulse with its DC removed: the classic chip chord voice.
    high = length // 4
    return [72 if i < high else -24 for i in range(length)]


def synth_lead(length):
    # Bright saw, the top harmonics rolled off so it does not fizz.
    return additive(length, [(n, 1.0 / n / (1 + n / 10)) for n in range(1, 11)], 96)


def synth_triangle(length):
    return additive(length, [(n, (1 if (n // 2) % 2 == 0 else -1) / (n * n)) for n in range(1, 12, 2)], 104)


def synth_kick(length, rate):
    out, phase = [], 0.0
    for i in range(length):
        t = i / rate
        f = 48 + 150 * math.exp(-t / 0.012)
        phase += 2 * math.pi * f / rate
        out.append(127 * math.sin(phase) * math.exp(-t / 0.05) * min(1.0, (length - i) / 40))
    return out


def synth_snare(length, rate):
    rnd, out, phase = Noise(0x5EED), [], 0.0
    for i in range(length):
        t = i / rate
        phase += 2 * math.pi * 185 / rate
        body = 0.55 * math.sin(phase) * math.exp(-t / 0.018)
        hiss = 0.8 * rnd() * math.exp(-t / 0.03)
        out.append(118 * (body + hiss) * min(1.0, (length - i) / 40))
    return out


def synth_hat(length, rate):
    rnd, out, prev = Noise(0xBEEF), [], 0.0
    for i in range(length):
        t = i / rate
        n = rnd()
        out.append(100 * (n - prev) * 0.5 * math.exp(-t / 0.008) * min(1.0, (length - i) / 20))
        prev = n
    return out


RECIPES = {
    "bass": lambda n, rate: synth_bass(n),
    "pulse": lambda n, rate: synth_pulse(n),
    "saw": lambda n, rate: synth_lead(n),
    "triangle": lambda n, rate: synth_triangle(n),
    "kick": synth_kick,
    "snare": synth_snare,
    "hat": synth_hat,
}


def to_bytes(values, one_shot):
    data = bytearray(max(-128, min(127, int(round(v)))) & 0xFF for v in values)
    if one_shot:  # ProTracker loops the first word of a one-shot sample: keep it silent
        data[0] = data[1] = 0
    return bytes(data)


# ---------------------------------------------------------------- score
class Score:
    def __init__(self):
        self.samples = {}  # name -> dict(number, length, loop, volume, data)
        self.channels = []  # channel names, in channel order
        self.instrument_of = {}  # channel name -> default sample name
        self.drums = {}  # token -> (sample name, period, effect)
        self.macros = {}
        self.order = []
        self.extra_order = []
        self.patterns = {}  # number -> (title, speed, {channel: [tokens]})


def tokenize(text, macros):
    out = []
    for tok in text.split():
        if tok == "|":
            continue
        count = 1
        m = re.fullmatch(r"(.+)\*(\d+)", tok)
        if m:
            tok, count = m.group(1), int(m.group(2))
        expanded = tokenize(macros[tok[1:]], macros) if tok.startswith("$") else [tok]
        out.extend(expanded * count)
    return out


def parse(path):
    score, current = Score(), None
    for lineno, raw in enumerate(Path(path).read_text().splitlines(), 1):
        line = re.sub(r"(^|\s)#.*", "", raw).strip()  # "#" inside a note (G#2) is a sharp
        if not line:
            continue
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        try:
            if word == "sample":
                num, name, length, loop, volume, recipe, note = rest.split()
                score.samples[name] = dict(number=int(num), length=int(length), loop=loop == "loop",
                                           volume=int(volume), recipe=recipe, note=note)
            elif word == "channels":
                for item in rest.split():
                    ch, inst = item.split("=")
                    score.channels.append(ch)
                    score.instrument_of[ch] = inst
            elif word == "drum":
                tok, inst, note, *eff = rest.split()
                score.drums[tok] = (inst, period_of(note), int(eff[0], 16) if eff else None)
            elif word == "let":
                name, _, body = rest.partition("=")
                score.macros[name.strip()] = body
            elif word == "order":
                score.order = [int(x) for x in rest.split()]
            elif word == "unplayed-order":
                score.extra_order = [int(x) for x in rest.split()]
            elif word == "pattern":
                num, _, title = rest.partition(" ")
                current = {ch: [] for ch in score.channels}
                score.patterns[int(num)] = [title.strip('"'), None, current]
            elif word == "speed":
                score.patterns[max(score.patterns)][1] = int(rest)
            elif word in score.channels:
                current[word].extend(tokenize(rest, score.macros))
            else:
                raise ValueError(f"unknown statement {word!r}")
        except (ValueError, KeyError, TypeError) as err:
            sys.exit(f"{path}:{lineno}: {err}")
    return score


def cell_bytes(sample, period, effect, param):
    if effect not in ALLOWED_EFFECTS:
        raise ValueError(f"effect {effect:X} is not used in this song")
    if effect == 0xF and param not in (3, 6):
        raise ValueError("speed must be 3 or 6")
    if effect == 0xC and param > 0x40:
        raise ValueError("volume above 40 (hex)")
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 0x0F) << 4) | effect, param])


TOKEN = re.compile(r"(?P<note>[A-G]#?[1-3])(?P<chord>m|M|sus)?(?:@(?P<inst>\w+))?(?::(?P<eff>[0-9A-F]{3}))?")


def render_channel(score, channel, tokens):
    """Turns one channel's 64 tokens into 64 cells (sample, period, effect, param)."""
    inst = score.instrument_of[channel]
    sticky = (0, 0)
    cells = []
    for tok in tokens:
        if tok.startswith("@") and tok[1:] in score.samples:
            inst = tok[1:]
            continue
        cell = [0, 0, 0, 0]
        if tok == ".":
            sticky = (0, 0)
        elif tok == "-":
            cell[2:] = sticky
        elif tok == "^":  # cut: volume 0
            cell[2:] = (0xC, 0)
            sticky = (0, 0)
        elif tok.startswith(":"):
            eff = int(tok[1:], 16)
            sticky = (eff >> 8, eff & 0xFF)
            cell[2:] = sticky
        else:
            name, _, eff = tok.partition(":")
            if name in score.drums:
                dinst, period, deff = score.drums[name]
                e = int(eff, 16) if eff else deff
                cell = [score.samples[dinst]["number"], period, *((e >> 8, e & 0xFF) if e is not None else (0, 0))]
                sticky = (0, 0)
            else:
                m = TOKEN.fullmatch(tok)
                if not m:
                    raise ValueError(f"bad token {tok!r} in channel {channel}")
                sample = score.samples[m.group("inst") or inst]["number"]
                if m.group("chord"):
                    sticky = (0, CHORDS[m.group("chord")])
                elif m.group("eff"):
                    e = int(m.group("eff"), 16)
                    sticky = (e >> 8, e & 0xFF)
                else:
                    sticky = (0, 0)
                cell = [sample, period_of(m.group("note")), *sticky]
        cells.append(cell)
    if cells and len(cells) != ROWS:
        raise ValueError(f"channel {channel} has {len(cells)} rows, not {ROWS}")
    return cells or [[0, 0, 0, 0] for _ in range(ROWS)]


def build(score):
    header = bytearray(1084)
    by_number = sorted(score.samples.values(), key=lambda s: s["number"])
    for s in by_number:
        if not 1 <= s["number"] <= 31 or s["length"] % 2:
            raise ValueError(f"sample {s['number']}: bad number or odd length")
        rate = AMIGA_CLOCK / period_of(s["note"])
        s["data"] = to_bytes(RECIPES[s["recipe"]](s["length"], rate), not s["loop"])
        off = 20 + (s["number"] - 1) * 30
        words = s["length"] // 2
        loop_start, loop_len = (0, words) if s["loop"] else (0, 1)
        struct.pack_into(">HBBHH", header, off + 22, words, 0, s["volume"], loop_start, loop_len)
    header[950] = len(score.order)
    header[951] = 0
    orders = score.order + score.extra_order
    header[952:952 + len(orders)] = bytes(orders)
    header[1080:1084] = b"M.K."

    count = max(orders) + 1
    body = bytearray()
    for p in range(count):
        title, speed, lines = score.patterns[p]
        try:
            columns = [render_channel(score, ch, lines[ch]) for ch in score.channels]
        except ValueError as err:
            raise ValueError(f"pattern {p}: {err}") from None
        if speed is not None:  # the speed goes on row 0 of the first channel with a free effect column
            free = next(c for c in columns if c[0][2] == 0 and c[0][3] == 0)
            free[0][2:] = (0xF, speed)
        for row in range(ROWS):
            for col in columns:
                body += cell_bytes(*col[row])
    image = bytes(header) + bytes(body) + b"".join(s["data"] for s in by_number)
    return image


def main():
    score_path = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "tools" / "trackfile.score"
    out_path = Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "assets" / "trackfile.mod"
    try:
        image = build(parse(score_path))
    except (ValueError, KeyError) as err:
        sys.exit(f"{score_path}: {err}")
    out_path.write_bytes(image)
    print(f"{out_path}: {len(image)} bytes")


if __name__ == "__main__":
    main()
