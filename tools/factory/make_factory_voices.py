#!/usr/bin/env python3
"""Writes the factory presets under editor/library/factory/: the voices in
Voices/<Category>/ and the Performances in Performances/<Category>/.

Each voice is one line of the tables below in the voice record's own terms:
the algorithm (1-8, operator 4 carries the feedback), and per operator its
frequency ratio, output level, envelope (AR D1R D1L D2R RR, the TX81Z's
ranges) and the few other settings that shape it. Run it from the source
tree's root after changing a table; the files it writes are committed and
compiled into the program. The Performances are plans (which voice each
part plays, where and how); the program's own tool packs them into files,
so build it first.

    cmake --build build --target tarnwick_make_performances
    python3 tools/factory/make_factory_voices.py [build/tools/tarnwick_make_performances]
"""

import json
import os
import shutil
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
VOICE_FOLDER = os.path.join(ROOT, "editor", "library", "factory", "Voices")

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

COMMON_DEFAULTS = {
    "algorithm": 0, "feedback": 0, "lfo_wave": 0, "lfo_sync": 0, "lfo_speed": 35, "lfo_delay": 0,
    "lfo_pitch_mod_depth": 0, "pitch_mod_sensitivity": 0, "lfo_amp_mod_depth": 0,
    "amp_mod_sensitivity": 0, "mod_wheel_pitch": 50, "mod_wheel_amplitude": 0, "foot_pitch": 0,
    "foot_amplitude": 0, "breath_pitch": 0, "breath_amplitude": 0, "breath_pitch_bias": 50,
    "breath_eg_bias": 0, "poly_mono": 0, "portamento_mode": 0, "portamento_time": 0,
    "portamento_foot_switch": 0, "sustain": 0, "pitch_bend_range": 2, "transpose": 24,
    "reverb_rate": 0, "chorus": 0, "foot_volume": 99,
}


def op(ratio=1.0, level=0, env=(31, 0, 15, 0, 8), wave=0, vel=0, rs=1, ls=0, det=3, fine=0,
       fixed=None, am=0, shift=0):
    """One operator. env = (AR, D1R, D1L, D2R, RR); fixed = (range, coarse) for
    a fixed frequency instead of a ratio."""
    ar, d1r, d1l, d2r, rr = env
    values = dict(OP_DEFAULTS)
    values.update({
        "output_level": level, "waveform": wave, "key_velocity_sensitivity": vel,
        "attack_rate": ar, "decay1_rate": d1r, "decay1_level": d1l, "decay2_rate": d2r,
        "release_rate": rr, "rate_scaling": rs, "level_scaling": ls, "detune": det,
        "frequency_fine": fine, "amplitude_mod_enable": am, "eg_shift": shift,
    })
    if fixed is not None:
        values.update({"fixed_frequency": 1, "fixed_frequency_range": fixed[0], "frequency": fixed[1]})
    else:
        values["frequency"] = coarse_for(ratio)
    return values


# Effect slots: the type as type / 15, then the eight knobs normalised.
def fx_type(t):
    return t / 15.0


FX = {
    "hall": (10, [0.0, 0.10, 0.45, 0.45, 0.70, 0.65, 0.5, 0.22]),
    "plate": (10, [0.5, 0.05, 0.30, 0.35, 0.80, 0.75, 0.5, 0.18]),
    "room": (10, [1.0, 0.02, 0.15, 0.50, 0.60, 0.60, 0.5, 0.15]),
    "bighall": (10, [0.0, 0.15, 0.70, 0.35, 0.80, 0.60, 0.6, 0.32]),
    "chorus": (1, [0.0, 1.0, 0.5, 0.45, 0.0, 0.0, 0.0, 0.0]),
    "widechorus": (2, [0.35, 0.45, 0.5, 0.6, 0.5, 0.5, 0.5, 0.40]),
    "phaser": (5, [0.25, 0.5, 0.45, 0.5, 0.5, 0.5, 0.5, 0.5]),
    "delay": (4, [1.0, 0.5, 0.17, 1.0, 0.30, 0.55, 0.5, 0.18]),
    "longdelay": (4, [1.0, 0.5, 0.25, 1.0, 0.45, 0.45, 0.5, 0.22]),
    "flanger": (6, [0.3, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5]),
}


def effects_json(names):
    out = {}
    for slot in range(5):
        kind, knobs = (0, [0.0] * 8) if slot >= len(names) else FX[names[slot]]
        out["fx%d.type" % (slot + 1)] = fx_type(kind)
        for k in range(8):
            out["fx%d.p%d" % (slot + 1, k)] = float(knobs[k])
    return out


# The operators each algorithm sends to the output.
CARRIERS = {1: {1}, 2: {1}, 3: {1}, 4: {1}, 5: {1, 3}, 6: {1, 2, 3}, 7: {1, 2, 3}, 8: {1, 2, 3, 4}}

# The categories whose sounds have no pitch of their own.
UNPITCHED = {"Percussion", "Sound Effects"}


class Voice:
    def __init__(self, name, alg, ops, fb=0, fx=(), volume=0.0, **common):
        if len(ops) != 4:
            raise ValueError(name + ": four operators")
        self.name = name
        self.alg = alg
        self.ops = ops
        self.fb = fb
        self.fx = list(fx)
        self.volume = volume
        self.common = common

    def document(self, pitched=True):
        voice = {}
        for n, values in enumerate(self.ops, start=1):
            if pitched and n in CARRIERS[self.alg]:
                # A detuned carrier pulls the note off its key; width comes
                # from detuned modulators and the chorus instead.
                values = dict(values, detune=3)
            for key, value in values.items():
                voice["op%d.%s" % (n, key)] = value
        common = dict(COMMON_DEFAULTS)
        common.update({"algorithm": self.alg - 1, "feedback": self.fb})
        for key, value in self.common.items():
            if key not in common:
                raise KeyError(self.name + ": " + key)
            common[key] = value
        for key, value in common.items():
            voice["voice." + key] = value
        return {
            "createdWith": {"name": "Tarnwick", "version": "1.0.0"},
            "effects": effects_json(self.fx),
            "format": "com.tarnwick.voice",
            "formatVersion": 1,
            "kind": "voice",
            "name": self.name.encode("utf-8")[:10].decode("utf-8", "ignore").rstrip(),
            "patch": {"volumeDb": self.volume},
            "voice": voice,
        }


OFF = op(level=0)
_ = None

# Envelopes used again and again.
PERC = (31, 12, 0, 0, 7)      # struck: straight down
PLUCK = (31, 9, 4, 5, 8)      # plucked: fast fall, then a slow tail
ORGAN = (31, 0, 15, 0, 10)    # on while held
PAD = (12, 4, 12, 1, 5)       # slow in, slow out
STRING = (16, 3, 13, 1, 6)
BRASS = (22, 5, 12, 1, 8)

VOICES = {
    "Bass": [
        Voice("Fat Bass", 1, [op(1, 99, (31, 8, 10, 3, 9), vel=2), op(1, 78, (31, 11, 8, 4, 9), vel=3),
                              op(2, 55, (31, 14, 4, 4, 9)), op(1, 60, (31, 12, 5, 4, 9))], fb=5),
        Voice("Finger Bass", 3, [op(1, 99, (31, 6, 11, 3, 9), vel=2), op(1, 70, (31, 13, 6, 5, 9), vel=3),
                                 op(3, 48, (31, 18, 0, 0, 9)), op(1, 66, (31, 15, 3, 5, 9))], fb=3),
        Voice("Slap Bass", 4, [op(1, 99, (31, 9, 9, 4, 9), vel=2), op(3, 72, (31, 16, 2, 6, 9), vel=5),
                               op(1, 70, (31, 10, 7, 4, 9), vel=3), op(5, 58, (31, 20, 0, 0, 9))], fb=4),
        Voice("Synth Bass", 1, [op(1, 99, (31, 5, 12, 2, 10), vel=1), op(1, 84, (31, 9, 7, 3, 10), vel=4),
                                op(1, 40, (31, 0, 15, 0, 10)), op(1, 77, (31, 0, 15, 0, 10))], fb=7),
        Voice("Wood Bass", 2, [op(1, 99, (28, 7, 9, 4, 8), vel=2), op(1, 62, (31, 12, 5, 4, 8), vel=3),
                               op(2, 38, (31, 16, 2, 4, 8)), op(4, 30, (31, 20, 0, 0, 8))], fb=0, fx=["room"]),
        Voice("Pluck Bass", 1, [op(1, 99, (31, 10, 6, 5, 9), vel=2), op(2, 70, (31, 14, 3, 5, 9), vel=4),
                                op(1, 52, (31, 16, 2, 5, 9)), op(3, 40, (31, 22, 0, 0, 9))], fb=2),
        Voice("Sub Bass", 5, [op(1, 99, (31, 2, 14, 1, 9)), op(1, 42, (31, 8, 8, 2, 9), vel=2),
                              op(2, 80, (31, 4, 12, 1, 9)), op(1, 30, (31, 6, 8, 2, 9))], fb=1, volume=-2.0),
        Voice("Funk Bass", 4, [op(1, 99, (31, 8, 10, 4, 10), vel=3), op(2, 74, (31, 12, 4, 5, 10), vel=5),
                               op(1, 74, (31, 14, 6, 4, 10), vel=4), op(1, 60, (31, 0, 15, 0, 10))], fb=6),
        Voice("Fretless", 1, [op(1, 99, (26, 4, 12, 2, 8), vel=2), op(1, 66, (24, 6, 9, 3, 8), vel=3),
                              op(2, 42, (22, 8, 6, 3, 8)), op(1, 40, (20, 6, 8, 3, 8))], fb=2, poly_mono=1),
        Voice("Acid Bass", 1, [op(1, 99, (31, 6, 11, 3, 11), vel=2), op(1, 78, (31, 12, 5, 5, 11), vel=5),
                               op(3, 46, (31, 9, 6, 4, 11)), op(1, 70, (31, 0, 15, 0, 11))], fb=5,
              poly_mono=1, fx=["delay"]),
    ],
    "Electric Keys": [
        Voice("Tine Piano", 5, [op(1, 99, (31, 6, 7, 3, 7), vel=2, rs=2), op(14, 56, (31, 14, 0, 0, 8), vel=5, rs=2),
                                op(1, 92, (31, 5, 8, 3, 7), vel=2, rs=2), op(1, 62, (31, 8, 5, 4, 7), vel=4)],
              fb=3, fx=["chorus", "room"]),
        Voice("Bright Tines", 5, [op(1, 99, (31, 6, 7, 3, 7), vel=2, rs=2), op(14, 70, (31, 12, 0, 0, 8), vel=6, rs=2),
                                  op(1, 94, (31, 5, 8, 3, 7), vel=2, rs=2), op(1, 74, (31, 8, 5, 4, 7), vel=5)],
              fb=4, fx=["phaser", "plate"]),
        Voice("Soft Tines", 5, [op(1, 99, (30, 5, 8, 2, 6), vel=2, rs=2), op(14, 40, (31, 14, 0, 0, 7), vel=4),
                                op(1, 90, (30, 4, 9, 2, 6), vel=2, rs=2), op(1, 50, (31, 8, 6, 3, 6), vel=3)],
              fb=2, fx=["chorus", "hall"]),
        Voice("Reed Piano", 3, [op(1, 99, (31, 5, 9, 3, 8), vel=2, rs=2), op(1, 66, (31, 8, 6, 3, 8), vel=4),
                                op(3, 44, (31, 12, 3, 4, 8), vel=4), op(1, 60, (31, 10, 5, 4, 8), vel=4)],
              fb=2, fx=["room"], lfo_speed=60, lfo_amp_mod_depth=18, amp_mod_sensitivity=1),
        Voice("Clavi", 4, [op(1, 99, (31, 8, 7, 5, 11), vel=3, rs=2), op(3, 70, (31, 12, 5, 5, 11), vel=5),
                           op(1, 66, (31, 10, 6, 5, 11), vel=4), op(5, 62, (31, 9, 6, 5, 11), vel=3)], fb=5,
              fx=["phaser"]),
        Voice("FM Piano", 5, [op(1, 99, (31, 7, 6, 3, 8), vel=3, rs=2), op(1, 74, (31, 10, 4, 4, 8), vel=5),
                              op(2, 88, (31, 6, 7, 3, 8), vel=3, rs=2), op(4, 52, (31, 14, 0, 0, 8), vel=5)],
              fb=3, fx=["room"]),
        Voice("Suitcase", 5, [op(1, 99, (31, 5, 8, 3, 7), vel=2, rs=2), op(14, 52, (31, 13, 0, 0, 8), vel=5),
                              op(1, 94, (31, 5, 8, 3, 7), vel=2, rs=2), op(1, 58, (31, 8, 6, 3, 7), vel=4)],
              fb=3, fx=["chorus", "room"], lfo_speed=55, lfo_amp_mod_depth=30, amp_mod_sensitivity=2,
              lfo_wave=2),
        Voice("Chorus Piano", 5, [op(1, 99, (31, 6, 7, 3, 7), vel=2, rs=2), op(1, 58, (31, 10, 4, 4, 8), vel=5),
                                  op(1, 92, (31, 6, 7, 3, 7), vel=2, rs=2, det=4),
                                  op(14, 46, (31, 14, 0, 0, 8), vel=4)],
              fb=0, fx=["widechorus", "hall"]),
        Voice("Bell Piano", 5, [op(1, 99, (31, 6, 6, 3, 7), vel=2, rs=2), op(1, 70, (31, 10, 4, 4, 8), vel=4),
                                op(4, 80, (31, 10, 3, 4, 7), vel=3, rs=2), op(3.46, 66, (31, 12, 2, 4, 7), vel=3)],
              fb=2, fx=["chorus", "plate"]),
    ],
    "Acoustic Keys": [
        Voice("Grand Piano", 4, [op(1, 99, (31, 7, 8, 3, 8), vel=2, rs=2, ls=10), op(1, 72, (31, 10, 4, 4, 8), vel=5),
                                 op(2, 70, (31, 9, 5, 4, 8), vel=4), op(1, 64, (31, 8, 5, 3, 8), vel=5)],
              fb=4, fx=["hall"]),
        Voice("Upright", 4, [op(1, 99, (31, 8, 7, 4, 8), vel=2, rs=2, ls=10), op(3, 58, (31, 12, 3, 4, 8), vel=5),
                             op(2, 70, (31, 9, 5, 4, 8), vel=4), op(1, 66, (31, 9, 4, 4, 8), vel=5)],
              fb=3, fx=["room"]),
        Voice("Honky Tonk", 5, [op(1, 99, (31, 7, 7, 3, 8), vel=2, rs=2), op(1, 70, (31, 10, 4, 4, 8), vel=5),
                                op(1, 95, (31, 7, 7, 3, 8), vel=2, rs=2, det=5), op(2, 66, (31, 10, 4, 4, 8), vel=5)],
              fb=3, fx=["room"]),
        Voice("Harpsichord", 3, [op(1, 99, (31, 9, 5, 5, 9), vel=1, rs=2), op(4, 72, (31, 14, 2, 5, 9), vel=2),
                                 op(2, 64, (31, 12, 4, 5, 9), vel=2), op(6, 56, (31, 12, 4, 5, 9), vel=2)],
              fb=6, fx=["plate"]),
        Voice("Toy Piano", 5, [op(1, 99, (31, 11, 3, 5, 8), vel=2, rs=3), op(5, 60, (31, 16, 0, 0, 8), vel=3),
                               op(3, 84, (31, 12, 2, 5, 8), vel=2, rs=3), op(7, 52, (31, 16, 0, 0, 8), vel=3)],
              fb=0, fx=["room"]),
        Voice("Dulcimer", 3, [op(1, 99, (31, 8, 6, 4, 8), vel=2, rs=2), op(3, 68, (31, 12, 3, 4, 8), vel=4),
                              op(1, 64, (31, 10, 4, 4, 8), vel=3), op(5, 54, (31, 14, 2, 4, 8), vel=3)],
              fb=4, fx=["chorus", "plate"]),
        Voice("Accordion", 2, [op(1, 99, (24, 0, 15, 0, 9), vel=1), op(1, 74, (24, 0, 15, 0, 9), vel=2),
                               op(3, 58, (24, 3, 13, 0, 9), vel=2), op(1, 72, (24, 0, 15, 0, 9), det=5)], fb=6,
              lfo_speed=62, lfo_amp_mod_depth=20, amp_mod_sensitivity=1, fx=["room"]),
        Voice("Mellow Piano", 4, [op(1, 99, (31, 6, 8, 3, 7), vel=3, rs=2, ls=8), op(1, 62, (31, 10, 4, 4, 7), vel=4),
                                  op(2, 60, (31, 10, 4, 4, 7), vel=4), op(1, 50, (31, 9, 4, 4, 7), vel=4)],
              fb=2, fx=["hall"]),
    ],
    "Brass": [
        Voice("Brass Section", 1, [op(1, 99, BRASS, vel=2), op(1, 80, (18, 6, 11, 2, 8), vel=4),
                                   op(1, 60, (20, 6, 10, 2, 8), vel=2), op(1, 70, (18, 5, 11, 2, 8))], fb=6,
              fx=["hall"]),
        Voice("Trumpet", 1, [op(1, 99, (24, 4, 13, 1, 9), vel=2), op(1, 78, (20, 6, 11, 2, 9), vel=4),
                             op(2, 50, (22, 8, 8, 2, 9), vel=3), op(1, 72, (20, 0, 15, 0, 9))], fb=6,
              fx=["room"], lfo_speed=66, lfo_delay=70, lfo_pitch_mod_depth=8, pitch_mod_sensitivity=3),
        Voice("Trombone", 1, [op(1, 99, (20, 4, 13, 1, 8), vel=2), op(1, 70, (17, 6, 10, 2, 8), vel=4),
                              op(1, 44, (19, 8, 8, 2, 8), vel=2), op(1, 56, (17, 0, 15, 0, 8))], fb=3,
              fx=["room"]),
        Voice("French Horn", 2, [op(1, 99, (18, 3, 13, 1, 7), vel=2), op(1, 66, (15, 5, 11, 1, 7), vel=3),
                                 op(2, 38, (16, 6, 9, 2, 7), vel=2), op(1, 46, (15, 0, 15, 0, 7))], fb=3,
              fx=["hall"]),
        Voice("Synth Brass", 5, [op(1, 99, (24, 5, 12, 1, 8), vel=2), op(1, 80, (17, 7, 9, 2, 8), vel=4),
                                 op(1, 96, (24, 5, 12, 1, 8), vel=2, det=5), op(1, 80, (17, 7, 9, 2, 8), vel=4)],
              fb=7, fx=["chorus", "hall"]),
        Voice("Soft Brass", 1, [op(1, 99, (16, 3, 13, 1, 7), vel=2), op(1, 68, (13, 5, 11, 1, 7), vel=5),
                                op(1, 46, (14, 5, 10, 1, 7)), op(1, 60, (13, 0, 15, 0, 7))], fb=4,
              fx=["hall"]),
        Voice("Brass Stab", 5, [op(1, 99, (30, 10, 5, 5, 10), vel=3), op(1, 74, (28, 11, 4, 5, 10), vel=4),
                                op(1, 96, (30, 10, 5, 5, 10), vel=3), op(1, 72, (28, 11, 4, 5, 10), vel=4)],
              fb=4, fx=["plate"]),
        Voice("Tuba", 1, [op(1, 99, (20, 4, 13, 1, 8), vel=2), op(1, 70, (17, 6, 10, 2, 8), vel=3),
                          op(1, 40, (18, 8, 8, 2, 8)), op(0.5, 50, (17, 0, 15, 0, 8))], fb=3, fx=["room"]),
        Voice("Saxophone", 1, [op(1, 99, (24, 3, 13, 1, 9), vel=2), op(1, 72, (20, 5, 11, 1, 9), vel=4),
                               op(3, 48, (22, 4, 10, 1, 9), vel=3), op(1, 66, (20, 0, 15, 0, 9))], fb=5,
              fx=["room"], lfo_speed=64, lfo_delay=70, lfo_pitch_mod_depth=8, pitch_mod_sensitivity=3),
    ],
    "Strings and Pads": [
        Voice("Strings", 5, [op(1, 99, STRING, vel=1), op(1, 64, (14, 3, 12, 1, 6), vel=2),
                             op(1, 96, STRING, vel=1, det=4), op(1, 64, (14, 3, 12, 1, 6), vel=2)], fb=5,
              fx=["widechorus", "hall"], lfo_speed=60, lfo_delay=75, lfo_pitch_mod_depth=6,
              pitch_mod_sensitivity=2),
        Voice("Slow Strings", 5, [op(1, 99, (10, 2, 13, 1, 5), vel=1), op(1, 60, (9, 3, 12, 1, 5), vel=2),
                                  op(1, 96, (10, 2, 13, 1, 5), vel=1, det=4), op(1, 60, (9, 3, 12, 1, 5), vel=2)],
              fb=5, fx=["widechorus", "bighall"]),
        Voice("Violin", 1, [op(1, 99, (18, 2, 14, 1, 7), vel=2), op(1, 70, (16, 4, 12, 1, 7), vel=3),
                            op(3, 44, (18, 4, 11, 1, 7), vel=2), op(1, 68, (16, 0, 15, 0, 7))], fb=6,
              fx=["hall"], lfo_speed=64, lfo_delay=60, lfo_pitch_mod_depth=10, pitch_mod_sensitivity=3),
        Voice("Cello", 1, [op(1, 99, (16, 2, 14, 1, 6), vel=2), op(1, 72, (14, 4, 12, 1, 6), vel=3),
                           op(2, 46, (16, 4, 11, 1, 6), vel=2), op(1, 64, (14, 0, 15, 0, 6))], fb=5,
              fx=["hall"], lfo_speed=60, lfo_delay=65, lfo_pitch_mod_depth=8, pitch_mod_sensitivity=3),
        Voice("Warm Pad", 5, [op(1, 99, PAD), op(1, 58, (10, 3, 11, 1, 5)),
                              op(1, 94, PAD, det=5), op(2, 50, (10, 3, 11, 1, 5))], fb=3,
              fx=["chorus", "bighall"]),
        Voice("Glass Pad", 5, [op(1, 99, PAD), op(3, 56, (12, 4, 10, 1, 5)),
                               op(2, 80, PAD, det=4), op(5, 50, (12, 5, 9, 1, 5))], fb=0,
              fx=["widechorus", "bighall"], lfo_speed=30, lfo_amp_mod_depth=20, amp_mod_sensitivity=1),
        Voice("Choir", 7, [op(1, 99, (14, 2, 14, 1, 6)), op(1, 90, (14, 2, 14, 1, 6), det=5, wave=4),
                           op(1, 92, (14, 2, 14, 1, 6), det=1), op(3, 52, (14, 4, 11, 1, 6))], fb=1,
              fx=["widechorus", "bighall"], lfo_speed=58, lfo_pitch_mod_depth=4, pitch_mod_sensitivity=2,
              lfo_delay=70),
        Voice("Sweep Pad", 5, [op(1, 99, (12, 2, 14, 1, 5)), op(1, 74, (6, 0, 15, 0, 5), vel=2),
                               op(1, 94, (12, 2, 14, 1, 5), det=5), op(2, 70, (5, 0, 15, 0, 5))], fb=7,
              fx=["phaser", "bighall"]),
        Voice("Space Pad", 6, [op(1, 99, (10, 2, 14, 1, 5)), op(2, 80, (10, 2, 14, 1, 5), det=4),
                               op(1, 88, (11, 2, 14, 1, 5), det=2), op(3, 56, (9, 2, 13, 1, 5))], fb=2,
              fx=["longdelay", "bighall"]),
        Voice("Analog Pad", 5, [op(1, 99, (14, 2, 14, 1, 6)), op(1, 76, (12, 3, 12, 1, 6)),
                                op(1, 96, (14, 2, 14, 1, 6), det=6), op(1, 76, (12, 3, 12, 1, 6))], fb=7,
              fx=["widechorus", "hall"]),
        Voice("Soft Pad", 7, [op(1, 99, (11, 2, 14, 1, 5)), op(2, 82, (11, 2, 14, 1, 5)),
                              op(1, 90, (11, 2, 14, 1, 5), det=4), op(1, 46, (11, 3, 12, 1, 5))], fb=2,
              fx=["chorus", "bighall"]),
        Voice("Bowed Pad", 5, [op(1, 99, (13, 2, 14, 1, 5)), op(2, 60, (11, 3, 12, 1, 5), vel=2),
                               op(1, 94, (13, 2, 14, 1, 5), det=5), op(3, 48, (11, 3, 12, 1, 5))], fb=4,
              fx=["widechorus", "bighall"], lfo_speed=55, lfo_pitch_mod_depth=5, pitch_mod_sensitivity=2,
              lfo_delay=70),
    ],
    "Leads": [
        Voice("Square Lead", 1, [op(1, 99, (31, 0, 15, 0, 9)), op(2, 68, (31, 0, 15, 0, 9)),
                                 op(1, 0, ORGAN), op(1, 0, ORGAN)], fb=0, poly_mono=1,
              fx=["delay"]),
        Voice("Saw Lead", 1, [op(1, 99, (31, 0, 15, 0, 9)), op(1, 72, (31, 0, 15, 0, 9), vel=2),
                              op(1, 0, ORGAN), op(1, 70, (31, 0, 15, 0, 9))], fb=7, poly_mono=1, fx=["chorus", "delay"]),
        Voice("Sync Lead", 1, [op(1, 99, (31, 0, 15, 0, 9)), op(3, 74, (31, 4, 10, 0, 9), vel=3),
                               op(1, 0, ORGAN), op(1, 60, (31, 0, 15, 0, 9))], fb=6, poly_mono=1,
              fx=["delay"], lfo_speed=62, lfo_delay=60, lfo_pitch_mod_depth=10, pitch_mod_sensitivity=3),
        Voice("Flute Lead", 1, [op(1, 99, (22, 0, 15, 0, 9), vel=1), op(1, 46, (20, 4, 11, 0, 9), vel=2),
                                op(1, 0, ORGAN), op(2, 30, (20, 0, 15, 0, 9))], fb=6,
              fx=["hall"], lfo_speed=62, lfo_delay=60, lfo_pitch_mod_depth=8, pitch_mod_sensitivity=3),
        Voice("Whistle", 1, [op(1, 99, (22, 0, 15, 0, 9)), op(1, 22, (22, 0, 15, 0, 9)),
                             op(1, 0, ORGAN), op(1, 0, ORGAN)], fb=0, fx=["plate"],
              lfo_speed=66, lfo_delay=55, lfo_pitch_mod_depth=12, pitch_mod_sensitivity=3),
        Voice("Sine Solo", 1, [op(1, 99, (28, 0, 15, 0, 8)), op(1, 0, ORGAN), op(1, 0, ORGAN),
                               op(1, 0, ORGAN)], poly_mono=1, fx=["longdelay", "hall"]),
        Voice("Hard Lead", 4, [op(1, 99, (31, 0, 15, 0, 9), vel=1), op(2, 76, (31, 0, 15, 0, 9), vel=3),
                               op(1, 72, (31, 0, 15, 0, 9)), op(3, 80, (31, 0, 15, 0, 9))], fb=7,
              poly_mono=1, fx=["delay", "room"]),
        Voice("Mellow Lead", 1, [op(1, 99, (26, 0, 15, 0, 8)), op(1, 60, (22, 3, 12, 0, 8), vel=3),
                                 op(1, 0, ORGAN), op(1, 40, (22, 0, 15, 0, 8))], fb=4, fx=["chorus", "hall"],
              lfo_speed=60, lfo_delay=65, lfo_pitch_mod_depth=7, pitch_mod_sensitivity=3),
        Voice("Wah Lead", 1, [op(1, 99, (31, 0, 15, 0, 9), vel=1), op(1, 78, (14, 6, 9, 0, 9), vel=3),
                              op(1, 0, ORGAN), op(2, 50, (31, 0, 15, 0, 9))], fb=4, poly_mono=1,
              fx=["phaser", "delay"]),
    ],
    "Bells and Mallets": [
        Voice("Tubular Bells", 5, [op(1, 99, (31, 4, 6, 3, 5), rs=1), op(3.46, 74, (31, 6, 4, 3, 5), vel=3),
                                   op(2, 82, (31, 6, 4, 3, 5)), op(5.19, 62, (31, 8, 3, 3, 5), vel=3)],
              fb=0, fx=["bighall"]),
        Voice("Glockenspiel", 5, [op(1, 99, (31, 6, 3, 4, 6), rs=2), op(3.46, 60, (31, 10, 0, 0, 6), vel=3),
                                  op(4, 70, (31, 8, 2, 4, 6), rs=2), op(7, 46, (31, 12, 0, 0, 6))], fb=0,
              fx=["plate"]),
        Voice("Vibraphone", 5, [op(1, 99, (31, 5, 6, 3, 6), vel=2, rs=2, am=1), op(4, 52, (31, 14, 0, 0, 6), vel=4),
                                op(1, 80, (31, 7, 5, 4, 6), vel=2, am=1), op(10, 40, (31, 18, 0, 0, 6), vel=3)],
              fb=0, fx=["hall"], lfo_speed=58, lfo_amp_mod_depth=40, amp_mod_sensitivity=2),
        Voice("Marimba", 5, [op(1, 99, (31, 10, 2, 6, 8), vel=2, rs=2), op(4, 56, (31, 18, 0, 0, 8), vel=4),
                             op(1, 70, (31, 12, 0, 0, 8), vel=2, rs=2), op(10, 44, (31, 20, 0, 0, 8), vel=3)],
              fb=0, fx=["room"]),
        Voice("Xylophone", 5, [op(1, 99, (31, 12, 2, 7, 9), vel=2, rs=3), op(3, 60, (31, 18, 0, 0, 9), vel=4),
                               op(1, 70, (31, 14, 0, 0, 9), vel=2, rs=3), op(7, 50, (31, 20, 0, 0, 9), vel=3)],
              fb=0, fx=["room"]),
        Voice("Music Box", 5, [op(1, 99, (31, 7, 3, 4, 6), rs=2), op(5, 58, (31, 12, 0, 0, 6), vel=3),
                               op(1, 84, (31, 9, 2, 4, 6), rs=2), op(9, 48, (31, 14, 0, 0, 6))], fb=0,
              fx=["plate"]),
        Voice("Church Bell", 5, [op(1, 99, (31, 3, 7, 2, 4)), op(1.41, 76, (31, 5, 5, 2, 4), vel=3),
                                 op(2, 80, (31, 4, 5, 2, 4)), op(2.82, 66, (31, 6, 4, 2, 4), vel=3)],
              fb=0, fx=["bighall"]),
        Voice("Crystal", 7, [op(1, 99, (31, 6, 4, 3, 6), rs=2), op(4, 80, (31, 6, 3, 3, 6), rs=2),
                             op(8, 66, (31, 7, 3, 3, 6), rs=2), op(1, 48, (31, 10, 0, 0, 6), vel=3)], fb=0,
              fx=["longdelay", "bighall"]),
        Voice("Steel Drum", 3, [op(1, 99, (31, 7, 4, 4, 7), vel=2, rs=2), op(2, 62, (31, 12, 2, 4, 7), vel=3),
                                op(3.46, 50, (31, 14, 0, 0, 7), vel=3), op(1, 54, (31, 10, 3, 4, 7), vel=3)],
              fb=2, fx=["room"]),
        Voice("Kalimba", 5, [op(1, 99, (31, 9, 3, 5, 8), vel=2, rs=2), op(6, 54, (31, 18, 0, 0, 8), vel=4),
                             op(1, 72, (31, 11, 2, 5, 8), vel=2, rs=2), op(3, 46, (31, 16, 0, 0, 8), vel=3)],
              fb=0, fx=["plate"]),
    ],
    "Organs": [
        Voice("Drawbar Organ", 8, [op(1, 99, ORGAN), op(2, 92, ORGAN), op(3, 82, ORGAN), op(4, 80, ORGAN)],
              fb=0, fx=["widechorus", "room"]),
        Voice("Jazz Organ", 8, [op(1, 99, ORGAN), op(2, 88, ORGAN), op(3, 86, (31, 10, 0, 0, 10), vel=1),
                                op(0.5, 84, ORGAN)], fb=0, fx=["chorus", "room"]),
        Voice("Rock Organ", 7, [op(1, 99, ORGAN), op(2, 92, ORGAN), op(1, 94, ORGAN, det=4),
                                op(3, 54, ORGAN)], fb=5, fx=["phaser", "room"]),
        Voice("Church Organ", 8, [op(1, 99, (24, 0, 15, 0, 7)), op(2, 92, (24, 0, 15, 0, 7)),
                                  op(4, 84, (24, 0, 15, 0, 7)), op(0.5, 92, (24, 0, 15, 0, 7))], fb=0,
              fx=["bighall"]),
        Voice("Perc Organ", 8, [op(1, 99, ORGAN), op(2, 88, ORGAN), op(3, 90, (31, 12, 0, 0, 10), vel=2),
                                op(4, 72, ORGAN)], fb=0, fx=["widechorus", "room"]),
        Voice("Reed Organ", 2, [op(1, 99, (26, 0, 15, 0, 9)), op(1, 66, (26, 0, 15, 0, 9)),
                                op(2, 48, (26, 0, 15, 0, 9)), op(1, 60, (26, 0, 15, 0, 9))], fb=6, fx=["room"]),
        Voice("Combo Organ", 7, [op(1, 99, ORGAN), op(1, 72, ORGAN, wave=2), op(2, 86, ORGAN, wave=4),
                                 op(3, 40, ORGAN)], fb=3, fx=["chorus"],
              lfo_speed=70, lfo_pitch_mod_depth=8, pitch_mod_sensitivity=2),
        Voice("Flute Organ", 8, [op(1, 99, (28, 0, 15, 0, 9)), op(2, 76, (28, 0, 15, 0, 9)),
                                 op(4, 62, (28, 0, 15, 0, 9)), op(0.5, 70, (28, 0, 15, 0, 9))], fb=0,
              fx=["hall"]),
        Voice("Full Organ", 8, [op(1, 99, ORGAN, wave=2), op(2, 94, ORGAN), op(3, 88, ORGAN, wave=4),
                                op(4, 86, ORGAN)], fb=2, fx=["widechorus", "hall"]),
    ],
    "Plucked": [
        Voice("Nylon Guitar", 3, [op(1, 99, (31, 7, 6, 4, 8), vel=2, rs=2), op(1, 62, (31, 11, 3, 4, 8), vel=4),
                                  op(3, 50, (31, 14, 0, 0, 8), vel=3), op(1, 60, (31, 12, 2, 4, 8), vel=4)],
              fb=3, fx=["room"]),
        Voice("Steel Guitar", 3, [op(1, 99, (31, 7, 6, 4, 8), vel=2, rs=2), op(2, 68, (31, 10, 3, 4, 8), vel=4),
                                  op(5, 52, (31, 14, 0, 0, 8), vel=3), op(1, 70, (31, 12, 2, 4, 8), vel=4)],
              fb=5, fx=["chorus", "room"]),
        Voice("Jazz Guitar", 3, [op(1, 99, (31, 6, 8, 3, 8), vel=2, rs=2), op(1, 58, (31, 10, 4, 4, 8), vel=3),
                                 op(2, 40, (31, 12, 2, 4, 8), vel=3), op(1, 52, (31, 10, 3, 4, 8), vel=3)],
              fb=2, fx=["room"]),
        Voice("Harp", 5, [op(1, 99, (31, 6, 6, 3, 6), vel=2, rs=2), op(2, 52, (31, 12, 2, 4, 6), vel=3),
                          op(1, 84, (31, 8, 5, 3, 6), vel=2, rs=2), op(4, 40, (31, 16, 0, 0, 6), vel=3)],
              fb=0, fx=["hall"]),
        Voice("Koto", 3, [op(1, 99, (31, 8, 5, 4, 8), vel=2, rs=2), op(3, 64, (31, 12, 2, 4, 8), vel=4),
                          op(5, 48, (31, 16, 0, 0, 8), vel=3), op(1, 58, (31, 12, 2, 4, 8), vel=3)], fb=4,
              fx=["plate"]),
        Voice("Sitar", 2, [op(1, 99, (31, 5, 8, 3, 7), vel=2, rs=2), op(1, 72, (31, 6, 7, 3, 7), vel=3),
                           op(5, 52, (31, 4, 8, 2, 7), vel=2), op(3, 64, (31, 8, 5, 3, 7))], fb=6,
              fx=["chorus", "room"]),
        Voice("Banjo", 4, [op(1, 99, (31, 10, 4, 5, 9), vel=2, rs=2), op(4, 62, (31, 14, 0, 0, 9), vel=4),
                           op(2, 70, (31, 12, 2, 5, 9), vel=3), op(1, 66, (31, 12, 2, 5, 9), vel=3)], fb=5,
              fx=["room"]),
        Voice("Pizzicato", 5, [op(1, 99, (31, 11, 3, 6, 9), vel=2, rs=2), op(1, 60, (31, 14, 0, 0, 9), vel=4),
                               op(1, 92, (31, 11, 3, 6, 9), vel=2, rs=2, det=4), op(2, 50, (31, 14, 0, 0, 9))],
              fb=3, fx=["hall"]),
        Voice("Shamisen", 3, [op(1, 99, (31, 9, 4, 5, 9), vel=2, rs=2), op(3, 70, (31, 14, 0, 0, 9), vel=4),
                              op(6, 54, (31, 16, 0, 0, 9), vel=3), op(1, 64, (31, 12, 2, 5, 9), vel=3)], fb=5,
              fx=["room"]),
        Voice("Mandolin", 5, [op(1, 99, (31, 8, 5, 4, 8), vel=2, rs=2), op(3, 60, (31, 12, 2, 4, 8), vel=4),
                              op(1, 94, (31, 8, 5, 4, 8), vel=2, rs=2, det=5), op(2, 58, (31, 12, 2, 4, 8), vel=4)],
              fb=3, fx=["room"], lfo_speed=80, lfo_amp_mod_depth=12, amp_mod_sensitivity=1),
    ],
    "Percussion": [
        Voice("Kick", 1, [op(1, 99, (31, 16, 0, 0, 10), fixed=(1, 4), rs=0), op(1, 70, (31, 20, 0, 0, 12), fixed=(2, 4)),
                          op(1, 0, PERC), op(1, 0, PERC)], volume=-2.0),
        Voice("Snare", 4, [op(1, 99, (31, 15, 0, 0, 11), fixed=(3, 6), rs=0), op(1, 80, (31, 16, 0, 0, 11), fixed=(5, 9)),
                           op(1, 80, (31, 15, 0, 0, 11), fixed=(3, 8)), op(1, 92, (31, 17, 0, 0, 11), fixed=(7, 10))],
              fb=7),
        Voice("Closed Hat", 1, [op(1, 99, (31, 20, 0, 0, 13), fixed=(7, 12), rs=0), op(1, 90, (31, 20, 0, 0, 13), fixed=(7, 9)),
                                op(1, 90, (31, 0, 15, 0, 13), fixed=(7, 14)), op(1, 95, (31, 0, 15, 0, 13), fixed=(7, 15))],
              fb=7, volume=-3.0),
        Voice("Open Hat", 1, [op(1, 99, (31, 12, 0, 0, 9), fixed=(7, 12), rs=0), op(1, 90, (31, 12, 0, 0, 9), fixed=(7, 9)),
                              op(1, 90, (31, 0, 15, 0, 9), fixed=(7, 14)), op(1, 95, (31, 0, 15, 0, 9), fixed=(7, 15))],
              fb=7, volume=-3.0),
        Voice("Tom", 1, [op(1, 99, (31, 13, 0, 0, 10), vel=2), op(1.41, 66, (31, 16, 0, 0, 10), vel=3),
                         op(1, 0, PERC), op(1, 40, (31, 18, 0, 0, 10))], fb=4, fx=["room"]),
        Voice("Clap", 5, [op(1, 99, (31, 15, 0, 0, 10), fixed=(4, 10), rs=0), op(1, 92, (31, 15, 0, 0, 10), fixed=(6, 13)),
                          op(1, 96, (31, 16, 0, 0, 10), fixed=(5, 7), rs=0), op(1, 94, (31, 16, 0, 0, 10), fixed=(7, 11))],
              fb=7, fx=["room"]),
        Voice("Cowbell", 5, [op(1, 99, (31, 13, 0, 0, 10), fixed=(4, 8), rs=0), op(1, 60, (31, 14, 0, 0, 10), fixed=(5, 4)),
                             op(1, 92, (31, 13, 0, 0, 10), fixed=(4, 12), rs=0), op(1, 50, (31, 14, 0, 0, 10), fixed=(5, 7))]),
        Voice("Wood Block", 1, [op(1, 99, (31, 17, 0, 0, 11), vel=2, rs=3), op(3.46, 60, (31, 20, 0, 0, 11), vel=2),
                                op(1, 0, PERC), op(1, 0, PERC)], fx=["room"]),
    ],
    "Sound Effects": [
        Voice("Wind", 1, [op(1, 99, (8, 0, 15, 0, 4), fixed=(6, 9), rs=0, am=1), op(1, 99, (8, 0, 15, 0, 4), fixed=(6, 13)),
                          op(1, 99, (8, 0, 15, 0, 4), fixed=(7, 5)), op(1, 99, (8, 0, 15, 0, 4), fixed=(7, 7))],
              fb=7, lfo_speed=12, lfo_amp_mod_depth=70, amp_mod_sensitivity=3, lfo_wave=3,
              fx=["bighall"], volume=-4.0),
        Voice("Surf", 1, [op(1, 99, (14, 3, 12, 2, 3), fixed=(7, 4), rs=0, am=1), op(1, 99, (6, 0, 15, 0, 3), fixed=(7, 11)),
                          op(1, 99, (6, 0, 15, 0, 3), fixed=(7, 13)), op(1, 99, (6, 0, 15, 0, 3), fixed=(7, 15))],
              fb=7, lfo_speed=8, lfo_amp_mod_depth=50, amp_mod_sensitivity=2, lfo_wave=1,
              fx=["hall"], volume=-4.0),
        Voice("Laser", 1, [op(1, 99, (31, 8, 0, 0, 9)), op(3.46, 84, (31, 6, 0, 0, 9)),
                           op(1, 0, PERC), op(1, 60, (31, 0, 15, 0, 9))], fb=6,
              lfo_speed=90, lfo_pitch_mod_depth=99, pitch_mod_sensitivity=7, lfo_wave=0, fx=["delay"]),
        Voice("Helicopter", 2, [op(1, 99, (31, 0, 15, 0, 8), fixed=(3, 12), rs=0, am=1), op(1, 99, (31, 0, 15, 0, 8), fixed=(5, 6)),
                                op(1, 70, (31, 0, 15, 0, 8), fixed=(6, 3)), op(1, 99, (31, 0, 15, 0, 8), fixed=(4, 5))],
              fb=7, lfo_speed=72, lfo_amp_mod_depth=99, amp_mod_sensitivity=3, lfo_wave=1),
        Voice("Telephone", 1, [op(1, 99, (31, 0, 15, 0, 12), fixed=(6, 13), rs=0, am=1), op(1, 40, (31, 0, 15, 0, 12), fixed=(6, 9)),
                               op(1, 0, ORGAN), op(1, 0, ORGAN)],
              lfo_speed=85, lfo_amp_mod_depth=99, amp_mod_sensitivity=3, lfo_wave=1, volume=-4.0),
        Voice("Zap", 1, [op(1, 99, (31, 10, 0, 0, 10)), op(5, 90, (31, 12, 0, 0, 10), vel=3),
                         op(7, 70, (31, 14, 0, 0, 10)), op(1, 80, (31, 16, 0, 0, 10))], fb=7,
              lfo_speed=95, lfo_pitch_mod_depth=80, pitch_mod_sensitivity=6, lfo_wave=0),
        Voice("Noise Sweep", 1, [op(1, 99, (10, 4, 10, 2, 6), rs=0), op(1, 99, (10, 0, 15, 0, 6), fixed=(7, 12)),
                                 op(1, 90, (10, 0, 15, 0, 6), fixed=(7, 15)), op(1, 99, (10, 0, 15, 0, 6))],
              fb=7, fx=["flanger", "bighall"], volume=-3.0),
        Voice("Alarm", 1, [op(1, 99, (31, 0, 15, 0, 12), rs=0), op(2, 50, (31, 0, 15, 0, 12)),
                           op(1, 0, ORGAN), op(1, 0, ORGAN)],
              lfo_speed=80, lfo_pitch_mod_depth=90, pitch_mod_sensitivity=5, lfo_wave=1, volume=-4.0),
    ],
}


def part(voice, notes, low=0, high=127, detune=7, shift=24, volume=99, pan=0, channel=None, lfo=None):
    out = {"voice": voice, "notes": notes, "low": low, "high": high, "detune": detune, "shift": shift,
           "volume": volume, "pan": pan}
    if channel is not None:
        out["channel"] = channel
    if lfo is not None:
        out["lfo"] = lfo
    return out


def performance(path, name, parts, fx=(), effect=0, multi=False, volume=0.0, **effect_data):
    plan = {"path": path, "name": name, "parts": parts, "effects": effects_json(list(fx)), "effect": effect,
            "multiTimbral": multi, "volumeDb": volume}
    plan.update(effect_data)
    return plan


# Keys: C3 = 60. A split puts the lower part up to B2 (59).
MINOR7 = [[0, 3, 7, 10]] * 12
POWER = [[0, 7, 12]] * 12

PERFORMANCES = [
    performance("Splits/Bass and Piano.twp", "Bass Piano",
                [part("Bass/Finger Bass.twv", 2, high=59), part("Acoustic Keys/Grand Piano.twv", 6, low=60)],
                fx=["hall"]),
    performance("Splits/Bass and Tines.twp", "Bass Tines",
                [part("Bass/Fat Bass.twv", 2, high=54), part("Electric Keys/Tine Piano.twv", 6, low=55)],
                fx=["chorus", "room"]),
    performance("Splits/Cello and Flute.twp", "Cello Flute",
                [part("Strings and Pads/Cello.twv", 3, high=59), part("Leads/Flute Lead.twv", 5, low=60)],
                fx=["hall"]),
    performance("Splits/Organ and Bass.twp", "Organ Bass",
                [part("Bass/Wood Bass.twv", 2, high=52), part("Organs/Jazz Organ.twv", 6, low=53)],
                fx=["widechorus", "room"]),
    performance("Layers/Piano and Strings.twp", "Pno Strngs",
                [part("Acoustic Keys/Grand Piano.twv", 4),
                 part("Strings and Pads/Strings.twv", 4, volume=82)], fx=["hall"]),
    performance("Layers/Tines and Pad.twp", "Tines Pad",
                [part("Electric Keys/Tine Piano.twv", 4),
                 part("Strings and Pads/Warm Pad.twv", 4, volume=80)], fx=["chorus", "bighall"]),
    performance("Layers/Brass and Strings.twp", "BrassStrng",
                [part("Brass/Brass Section.twv", 4),
                 part("Strings and Pads/Slow Strings.twv", 4, volume=86)], fx=["hall"]),
    performance("Layers/Bells over Glass.twp", "Bell Glass",
                [part("Bells and Mallets/Crystal.twv", 4, detune=8, pan=-40),
                 part("Strings and Pads/Glass Pad.twv", 4, detune=6, pan=40, volume=86)], fx=["bighall"]),
    performance("Layers/Choir and Organ.twp", "ChoirOrgan",
                [part("Strings and Pads/Choir.twv", 4),
                 part("Organs/Church Organ.twv", 4, volume=80)], fx=["bighall"]),
    performance("Effects/Echo Music Box.twp", "Echo Box",
                [part("Bells and Mallets/Music Box.twv", 8)], effect=1,
                delay={"time": 60, "shift": 36, "feedback": 4, "level": 80}, fx=["plate"]),
    performance("Effects/Auto Pan Keys.twp", "Pan Keys",
                [part("Electric Keys/Suitcase.twv", 8, pan=0)], effect=2,
                pan={"direction": 0, "select": 0, "range": 90}, fx=["room"]),
    performance("Effects/Minor Chord Stabs.twp", "ChordStabs",
                [part("Brass/Brass Stab.twv", 8)], effect=3, chord=MINOR7, fx=["plate"]),
    performance("Ensembles/Band on Eight Channels.twp", "Band",
                [part("Bass/Finger Bass.twv", 1, channel=0), part("Acoustic Keys/Grand Piano.twv", 1, channel=1),
                 part("Strings and Pads/Strings.twv", 1, channel=2, pan=-30),
                 part("Brass/Brass Section.twv", 1, channel=3, pan=30),
                 part("Leads/Saw Lead.twv", 1, channel=4), part("Organs/Drawbar Organ.twv", 1, channel=5),
                 part("Bells and Mallets/Vibraphone.twv", 1, channel=6, pan=-50),
                 part("Percussion/Snare.twv", 1, channel=9)], multi=True, fx=["room"]),
    performance("Ensembles/Unison Lead.twp", "Unison",
                [part("Leads/Saw Lead.twv", 1, detune=d, pan=p, volume=84)
                 for d, p in [(4, -90), (5, -60), (6, -30), (7, -10), (7, 10), (8, 30), (9, 60), (10, 90)]],
                fx=["chorus", "delay"], volume=-4.0),
]


def write_performances(tool):
    folder = os.path.join(ROOT, "editor", "library", "factory", "Performances")
    for entry in os.listdir(folder):
        if entry != "Init":
            shutil.rmtree(os.path.join(folder, entry))
    subprocess.run([tool, VOICE_FOLDER, folder], input=json.dumps(PERFORMANCES).encode("utf-8"), check=True)


def write_all():
    if os.path.isdir(VOICE_FOLDER):
        for entry in os.listdir(VOICE_FOLDER):
            if entry != "Init":
                shutil.rmtree(os.path.join(VOICE_FOLDER, entry))
    count = 0
    for category, voices in VOICES.items():
        folder = os.path.join(VOICE_FOLDER, category)
        os.makedirs(folder, exist_ok=True)
        names = set()
        for voice in voices:
            if voice.name in names:
                raise ValueError("twice: " + voice.name)
            names.add(voice.name)
            with open(os.path.join(folder, voice.name + ".twv"), "w", encoding="utf-8", newline="\n") as out:
                json.dump(voice.document(category not in UNPITCHED), out, indent=2, sort_keys=True, ensure_ascii=False)
                out.write("\n")
            count += 1
    print("%d voices in %d categories" % (count, len(VOICES)))


if __name__ == "__main__":
    write_all()
    write_performances(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(ROOT, "build", "tools", "tarnwick_make_performances"))
