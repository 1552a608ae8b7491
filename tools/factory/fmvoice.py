"""The building blocks of a factory voice, in the voice record's own terms.

A voice is an algorithm (1-8; operator 4 carries the feedback) and four
operators, each with its frequency ratio (or a fixed frequency), output
level, envelope (AR D1R D1L D2R RR in the TX81Z's ranges) and the few other
settings that shape it; then the voice-wide settings (LFO, mono, transpose)
and the effect chain. Everything here writes what the voice file holds;
nothing is measured here (see tarnwick_measure_factory).
"""

import math
import re

# The chip's 64 frequency ratios: coarse value -> (multiple, detune 2), the
# multiple 0 meaning one half, detune 2 multiplying by 1, 1.41, 1.57, 1.73.
COARSE = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 0), (1, 1), (1, 2), (1, 3), (2, 0), (2, 1), (3, 0),
          (2, 2), (2, 3), (4, 0), (3, 1), (3, 2), (5, 0), (3, 3), (4, 1), (6, 0), (4, 2), (4, 3),
          (7, 0), (5, 1), (5, 2), (8, 0), (6, 1), (5, 3), (9, 0), (6, 2), (7, 1), (10, 0), (6, 3),
          (7, 2), (11, 0), (8, 1), (12, 0), (7, 3), (8, 2), (9, 1), (13, 0), (8, 3), (14, 0), (9, 2),
          (10, 1), (15, 0), (11, 1), (9, 3), (10, 2), (12, 1), (11, 2), (10, 3), (13, 1), (12, 2), (11, 3),
          (14, 1), (13, 2), (12, 3), (15, 1), (14, 2), (13, 3), (15, 2), (14, 3), (15, 3)]
DT2 = [1.0, 1.41, 1.57, 1.73]


def ratio_of(coarse):
    multiple, dt2 = COARSE[coarse]
    return (0.5 if multiple == 0 else float(multiple)) * DT2[dt2]


def coarse_for(ratio):
    """The coarse value whose ratio is nearest (exact for the table's values)."""
    best = min(range(64), key=lambda c: abs(ratio_of(c) - ratio))
    if abs(ratio_of(best) - ratio) > 0.011 * ratio:
        raise ValueError("no ratio near %s" % ratio)
    return best


OP_DEFAULTS = {
    "operator_enable": 1, "waveform": 0, "fixed_frequency": 0, "fixed_frequency_range": 0,
    "frequency": 4, "frequency_fine": 0, "detune": 3, "output_level": 0,
    "key_velocity_sensitivity": 0, "attack_rate": 31, "decay1_rate": 0, "decay1_level": 15,
    "decay2_rate": 0, "release_rate": 8, "eg_shift": 0, "rate_scaling": 1, "level_scaling": 0,
    "eg_bias_sensitivity": 0, "amplitude_mod_enable": 0,
}

# The ranges of the voice record's values, as the unit holds them.
OP_RANGES = {
    "operator_enable": (0, 1), "waveform": (0, 7), "fixed_frequency": (0, 1), "fixed_frequency_range": (0, 7),
    "frequency": (0, 63), "frequency_fine": (0, 15), "detune": (0, 6), "output_level": (0, 99),
    "key_velocity_sensitivity": (0, 7), "attack_rate": (0, 31), "decay1_rate": (0, 31), "decay1_level": (0, 15),
    "decay2_rate": (0, 31), "release_rate": (1, 15), "eg_shift": (0, 3), "rate_scaling": (0, 3),
    "level_scaling": (0, 99), "eg_bias_sensitivity": (0, 7), "amplitude_mod_enable": (0, 1),
}
COMMON_RANGES = {
    "algorithm": (0, 7), "feedback": (0, 7), "lfo_wave": (0, 3), "lfo_sync": (0, 1), "lfo_speed": (0, 99),
    "lfo_delay": (0, 99), "lfo_pitch_mod_depth": (0, 99), "pitch_mod_sensitivity": (0, 7),
    "lfo_amp_mod_depth": (0, 99), "amp_mod_sensitivity": (0, 3), "mod_wheel_pitch": (0, 99),
    "mod_wheel_amplitude": (0, 99), "foot_pitch": (0, 99), "foot_amplitude": (0, 99), "breath_pitch": (0, 99),
    "breath_amplitude": (0, 99), "breath_pitch_bias": (0, 99), "breath_eg_bias": (0, 99), "poly_mono": (0, 1),
    "portamento_mode": (0, 1), "portamento_time": (0, 99), "portamento_foot_switch": (0, 1), "sustain": (0, 1),
    "pitch_bend_range": (0, 12), "transpose": (0, 48), "reverb_rate": (0, 7), "chorus": (0, 1),
    "foot_volume": (0, 99),
}

COMMON_DEFAULTS = {
    "algorithm": 0, "feedback": 0, "lfo_wave": 0, "lfo_sync": 0, "lfo_speed": 35, "lfo_delay": 0,
    "lfo_pitch_mod_depth": 0, "pitch_mod_sensitivity": 0, "lfo_amp_mod_depth": 0,
    "amp_mod_sensitivity": 0, "mod_wheel_pitch": 50, "mod_wheel_amplitude": 0, "foot_pitch": 0,
    "foot_amplitude": 0, "breath_pitch": 0, "breath_amplitude": 0, "breath_pitch_bias": 50,
    "breath_eg_bias": 0, "poly_mono": 0, "portamento_mode": 0, "portamento_time": 0,
    "portamento_foot_switch": 0, "sustain": 0, "pitch_bend_range": 2, "transpose": 24,
    "reverb_rate": 0, "chorus": 0, "foot_volume": 99,
}

# The operators each algorithm sends to the output.
CARRIERS = {1: (1,), 2: (1,), 3: (1,), 4: (1,), 5: (1, 3), 6: (1, 2, 3), 7: (1, 2, 3), 8: (1, 2, 3, 4)}

# The categories whose voices have no pitch of their own (the measurement
# holds the others to their keys).
UNPITCHED = ("Percussion", "Sound Effects")


def env(ar=31, d1r=0, d1l=15, d2r=0, rr=8):
    return (ar, d1r, d1l, d2r, rr)


def op(ratio=1.0, level=0, env=(31, 0, 15, 0, 8), wave=0, vel=0, rs=1, ls=0, det=3, fine=0, fixed=None, am=0,
       shift=0):
    """One operator. env = (AR, D1R, D1L, D2R, RR); fixed = (range 0-7,
    coarse 0-63) for a fixed frequency instead of a ratio; am switches the
    LFO's amplitude modulation on for it."""
    ar, d1r, d1l, d2r, rr = env
    values = dict(OP_DEFAULTS)
    values.update({
        "output_level": int(level), "waveform": wave, "key_velocity_sensitivity": vel,
        "attack_rate": ar, "decay1_rate": d1r, "decay1_level": d1l, "decay2_rate": d2r,
        "release_rate": max(1, rr), "rate_scaling": rs, "level_scaling": ls, "detune": det,
        "frequency_fine": fine, "amplitude_mod_enable": am, "eg_shift": shift,
    })
    if fixed is not None:
        values.update({"fixed_frequency": 1, "fixed_frequency_range": fixed[0], "frequency": fixed[1]})
    else:
        values["frequency"] = coarse_for(ratio)
    for key, value in values.items():
        low, high = OP_RANGES[key]
        if not isinstance(value, int) or not low <= value <= high:
            raise ValueError("%s: %r is not within %d..%d" % (key, value, low, high))
    return values


OFF = op(level=0)


def hz(frequency):
    """The fixed frequency nearest to frequency in Hz, as op() arguments:
    the chip sounds (base + fine) x 2^range Hz, base 8 (coarse 0-3) or 16 x
    (coarse / 4), fine 0-15."""
    best = None
    for rng in range(8):
        for coarse in range(0, 64, 4):
            base = 8 if coarse == 0 else 16 * (coarse // 4)
            for fine in range(16):
                error = abs((base + fine) * 2 ** rng - frequency)
                if best is None or error < best[0]:
                    best = (error, rng, coarse, fine)
    return {"fixed": (best[1], best[2]), "fine": best[3]}


# The LFO's speed (0-99) sets the chip's rate byte through these anchors
# (linear between them); the byte's high nibble doubles the frequency and
# its low nibble adds sixteenths: 200 is some 5 Hz, 255 some 53 Hz.
LFO_ANCHORS = [(0, 0), (1, 31), (2, 74), (3, 89), (10, 148), (20, 181), (30, 200), (40, 213), (50, 223),
               (60, 232), (70, 239), (80, 246), (90, 251), (97, 255), (99, 255)]


def lfo_hz(speed):
    """The LFO frequency in Hz of a speed value."""
    for (s0, b0), (s1, b1) in zip(LFO_ANCHORS, LFO_ANCHORS[1:]):
        if s0 <= speed <= s1:
            rate = int(round(b0 + (b1 - b0) * (speed - s0) / (s1 - s0)))
            break
    return 3579545.0 * (16 + (rate & 15)) * 2 ** (rate >> 4) / 2 ** 36


def lfo_speed(frequency):
    """The speed whose LFO runs nearest to frequency Hz."""
    return min(range(1, 100), key=lambda s: abs(math.log(lfo_hz(s) / frequency)))


def tremolo(depth=40, hz=5.0, ams=2, wave=2):
    """Voice-wide settings of an amplitude LFO at hz; the operators it moves
    need am=1."""
    return dict(lfo_speed=lfo_speed(hz), lfo_amp_mod_depth=depth, amp_mod_sensitivity=ams, lfo_wave=wave)


def lfo_delay(seconds):
    """The LFO delay setting that holds the LFO back for about seconds (it
    then takes as long again to reach its depth): the delay counts 16,384
    down in ticks of 584 chip samples, by a step that doubles every 16
    settings."""
    if seconds <= 0:
        return 0

    def held(setting):
        inverse = 99 - setting
        step = ((inverse & 15) | 16) << (inverse >> 4)
        return 16384 / step * 584 / 55930.390625

    return min(range(1, 100), key=lambda s: abs(math.log(held(s) / seconds)))


def vibrato(depth=30, delay=0.35, hz=5.5, pms=4, wave=2):
    """Voice-wide settings of a pitch LFO at hz; it sets in after delay
    seconds and grows to its depth over as long again. Depth 30 at
    sensitivity 4 swings some +-15 cents."""
    return dict(lfo_speed=lfo_speed(hz), lfo_delay=lfo_delay(delay), lfo_pitch_mod_depth=depth,
                pitch_mod_sensitivity=pms, lfo_wave=wave)


# Effect slots: the type (0-15) and the eight knobs, normalised 0..1 (see
# the effects' own descriptions in dsp/). Times: a delay's free time is
# 2000^knob ms, a reverb's decay 0.3 x 33.3^knob s; a reverb's mix is
# equal-power (0.2 keeps the dry sound at 0.95).
FX = {
    # Reverbs: mode 0 hall, 0.5 plate, 1 room.
    "room": (10, [1.0, 0.02, 0.20, 0.50, 0.60, 0.60, 0.6, 0.16]),
    "hall": (10, [0.0, 0.08, 0.45, 0.45, 0.70, 0.62, 0.8, 0.20]),
    "plate": (10, [0.5, 0.04, 0.35, 0.35, 0.80, 0.72, 0.8, 0.18]),
    # The same plate with more of its tail: struck notes and their echoes
    # ring together in it instead of peaking one by one.
    "wetplate": (10, [0.5, 0.04, 0.35, 0.35, 0.80, 0.72, 0.8, 0.34]),
    "bighall": (10, [0.0, 0.15, 0.68, 0.35, 0.80, 0.58, 1.0, 0.28]),
    "cathedral": (10, [0.0, 0.25, 0.85, 0.30, 0.85, 0.50, 1.2, 0.34]),
    "smallroom": (10, [1.0, 0.00, 0.08, 0.60, 0.50, 0.55, 0.5, 0.12]),
    # Choruses: synth chorus (model, mode, width, amount), studio chorus
    # (mode, width), digital chorus (rate, depth, width, feedback, mix,
    # voices, detune).
    "chorus": (1, [0.0, 0.0, 0.6, 0.45, 0, 0, 0, 0]),
    "chorus2": (1, [1.0, 0.5, 0.8, 0.50, 0, 0, 0, 0]),
    "widechorus": (2, [0.35, 0.6, 0, 0, 0, 0, 0, 0]),
    "ensemble": (3, [0.12, 0.45, 0.8, 0.15, 0.45, 1.0, 0.6, 0]),
    "shimmer": (11, [0.58, 0.42, 0.04, 0.06, 0.3, 0.2, 0.2, 0.35]),
    # Modulation.
    "phaser": (5, [0.12, 0.55, 0.45, 0.33, 0.35, 1.0, 0.5, 0.4]),
    "slowphaser": (5, [0.03, 0.70, 0.55, 0.66, 0.30, 1.0, 0.5, 0.3]),
    "flanger": (6, [0.08, 0.55, 0.55, 0.25, 1.0, 0.5, 0.0, 0.0]),
    # Echoes: mode 1 free, free time, ping-pong 1, feedback, tone, width, mix.
    "echo": (4, [1.0, 0.5, 0.78, 0.0, 0.30, 0.55, 0.8, 0.20]),
    "longecho": (4, [1.0, 0.5, 0.83, 1.0, 0.45, 0.45, 1.0, 0.24]),
    "slapback": (4, [1.0, 0.5, 0.60, 0.0, 0.10, 0.60, 0.6, 0.18]),
    "pingpong": (4, [1.0, 0.5, 0.76, 1.0, 0.40, 0.50, 1.0, 0.22]),
    # Tone: distortion (algorithm, drive, output, mix), EQ (low gain and
    # frequency, mid gain and frequency, high gain and frequency; gain 0.75
    # is 0 dB), compressor.
    "drive": (9, [0.25, 0.30, 0.40, 0.6, 0, 0, 0, 0]),
    "fuzz": (9, [0.0, 0.55, 0.25, 0.8, 0, 0, 0, 0]),
    "tube": (9, [0.75, 0.35, 0.40, 0.7, 0, 0, 0, 0]),
    "warm": (7, [0.80, 0.30, 0.75, 0.5, 0.66, 0.6, 0, 0]),
    "bright": (7, [0.72, 0.30, 0.78, 0.6, 0.82, 0.5, 0, 0]),
    "comp": (8, [0.6, 0.2, 0.15, 0.3, 1.0, 0.0, 0.3, 0]),
    # Last in a chain: a fast FET compressor (threshold -12 dB, ratio 3,
    # attack 0.5 ms, release 100 ms, 6 dB knee) whose saturation rounds off
    # the crests of hard strikes piled on a reverb's tail, as stabs are.
    "stabcomp": (8, [0.80, 0.32, 0.20, 0.56, 1.0, 0.67, 0.25, 0]),
}


# Effects whose sound depends on the level they are fed.
NONLINEAR = (8, 9)


def effects_json(names):
    if len(names) > 5:
        raise ValueError("five effect slots")
    out = {}
    for slot in range(5):
        kind, knobs = (0, [0.0] * 8) if slot >= len(names) else FX[names[slot]]
        out["fx%d.type" % (slot + 1)] = kind / 15.0
        for k in range(8):
            out["fx%d.p%d" % (slot + 1, k)] = float(knobs[k])
    return out


class Voice:
    """One factory voice. detuned=True keeps a carrier's detune (a sound
    off its key on purpose, reported by the measurement); otherwise every
    carrier sits on its key and width comes from detuned modulators and the
    effects."""

    def __init__(self, name, alg, ops, fb=0, fx=(), volume=0.0, detuned=False, **common):
        if len(ops) != 4:
            raise ValueError(name + ": four operators")
        if alg not in CARRIERS:
            raise ValueError(name + ": algorithm 1-8")
        for key in common:
            if key not in COMMON_DEFAULTS:
                raise KeyError(name + ": " + key)
        if common.get("lfo_amp_mod_depth", 0) and not any(o["amplitude_mod_enable"] for o in ops):
            raise ValueError(name + ": an amplitude LFO that moves no operator")
        self.name = name
        self.alg = alg
        self.ops = [dict(o) for o in ops]
        self.fb = fb
        self.fx = list(fx)
        self.volume = volume
        self.detuned = detuned
        self.common = common
        self.unit_name = None  # set by unique_unit_names
        self.category = None   # set when the library is assembled

    def trimmed(self, trim_db):
        """A copy whose level is moved by trim_db: by whole steps of the
        carriers' output levels (0.75 dB each; the feedback operator stays,
        its level is its timbre), the rest by Patch Volume in 0.5 dB steps.
        A voice that drives a distortion or a compressor keeps its carriers
        (their level is its drive) and takes it all on Patch Volume, which
        acts after the effects; so does a mono voice turned up: the same
        carriers play three notes as a Performance's part, which has no
        mono."""
        copy = Voice(self.name, self.alg, self.ops, self.fb, self.fx, self.volume, self.detuned, **self.common)
        copy.unit_name, copy.category = self.unit_name, self.category
        carriers = [n for n in CARRIERS[self.alg] if not (n == 4 and self.fb > 0)]
        nonlinear = any(FX[name][0] in NONLINEAR for name in self.fx)
        mono_up = self.common.get("poly_mono", 0) == 1 and trim_db > 0
        steps = 0 if nonlinear or mono_up else int(round(trim_db / 0.75))
        # Carriers stay audible and within 0..99.
        for n in carriers:
            level = copy.ops[n - 1]["output_level"]
            if level > 0:
                steps = max(steps, 1 - level) if steps < 0 else min(steps, 99 - level)
        for n in carriers:
            if copy.ops[n - 1]["output_level"] > 0:
                copy.ops[n - 1]["output_level"] += steps
        rest = trim_db - 0.75 * steps
        copy.volume = max(-12.0, min(12.0, round((self.volume + rest) * 2.0) / 2.0))
        return copy

    def document(self):
        pitched = self.category not in UNPITCHED
        voice = {}
        for n, values in enumerate(self.ops, start=1):
            if pitched and not self.detuned and n in CARRIERS[self.alg] and not values["fixed_frequency"]:
                values = dict(values, detune=3)
            for key, value in values.items():
                low, high = OP_RANGES[key]
                if not low <= value <= high:
                    raise ValueError("%s: op%d.%s %r is not within %d..%d" % (self.name, n, key, value, low, high))
                voice["op%d.%s" % (n, key)] = value
        common = dict(COMMON_DEFAULTS)
        common.update({"algorithm": self.alg - 1, "feedback": self.fb})
        common.update(self.common)
        for key, value in common.items():
            low, high = COMMON_RANGES[key]
            if not isinstance(value, int) or not low <= value <= high:
                raise ValueError("%s: %s %r is not within %d..%d" % (self.name, key, value, low, high))
            voice["voice." + key] = value
        return {
            "createdWith": {"name": "Tarnwick", "version": "1.0.0"},
            "effects": effects_json(self.fx),
            "format": "com.tarnwick.voice",
            "formatVersion": 1,
            "kind": "voice",
            "name": self.unit_name or self.name[:10],
            "patch": {"volumeDb": self.volume},
            "voice": voice,
        }


# How a player shortens the words of a name on a ten-character display.
ABBREVIATIONS = {
    "Accordion": "Accord", "Acoustic": "Ac", "Analog": "Ana", "Baritone": "Bari", "Bells": "Bls",
    "Brass": "Brs", "Bright": "Brt", "Chorus": "Cho", "Clarinet": "Clar", "Electric": "E", "Ensemble": "Ens",
    "Flute": "Fl", "Glockenspiel": "Glock", "Grand": "Grd", "Guitar": "Gtr", "Harmonica": "Harm",
    "Harpsichord": "Hpsch", "Lead": "Ld", "Marimba": "Mrmb", "Orchestral": "Orch", "Organ": "Org", "Percussion": "Perc",
    "Piano": "Pno", "Pluck": "Plk", "Saxophone": "Sax", "Section": "Sect", "Soprano": "Sop", "String": "Str", "Strings": "Str",
    "Synth": "Syn", "Trombone": "Tbn", "Trumpet": "Tpt", "Tremolo": "Trem", "Vibraphone": "Vibes", "Voice": "Vox", "Voices": "Vox",
    "Xylophone": "Xylo",
}


def _abbreviations(name):
    """Ever shorter forms of a name for the unit's ten characters: the
    name, then its words abbreviated as a player would (the last word
    first), then its longest words stripped of vowels and cut."""
    words = name.split()
    yield " ".join(words)
    yield "".join(words)
    for i in reversed(range(len(words))):
        if words[i] in ABBREVIATIONS:
            words[i] = ABBREVIATIONS[words[i]]
            yield " ".join(words)
            yield "".join(words)
    while True:
        longest = max(range(len(words)), key=lambda i: (len(words[i]), i))
        word = words[longest]
        if len(word) <= 2:
            break
        shorter = word[0] + re.sub(r"[aeiouAEIOU]", "", word[1:-1], count=1) + word[-1]
        words[longest] = shorter if shorter != word else word[:-1]
        yield " ".join(words)
        yield "".join(words)


def unique_unit_names(voices):
    """Gives every voice a name of at most ten printable characters for the
    unit, each different: the name itself when it fits, else shortened word
    by word, a digit at the end where two would still meet."""
    taken = set()
    for voice in voices:
        base = next((a for a in _abbreviations(voice.name) if len(a) <= 10), voice.name.replace(" ", "")[:10])
        name = base
        number = 2
        while name.lower() in taken:
            name = base[:9] + str(number) if number < 10 else base[:8] + str(number)
            number += 1
        taken.add(name.lower())
        voice.unit_name = name
