"""Plucked strings (guitars, harps, mandolin, banjo...) and instruments
from the world's traditions (Ethnic)."""

from fmvoice import Voice, op, env, tremolo, vibrato


def guitar(name, pluck=64, bright=50, body=60, decay=7, sustain=6, rel=8, fb=3, bright_ratio=3.0, vel=4,
           fx=("room",), alg=3, **common):
    """A plucked string (algorithm 3): the pluck's 1:1 modulator, a higher
    partial that fades first, and a body modulator under both. An amplitude
    LFO (tremolo picking) moves the carrier."""
    am = 1 if common.get("lfo_amp_mod_depth") else 0
    return Voice(name, alg, [
        op(1, 99, env(31, decay, sustain, 4, rel), vel=2, rs=2, am=am),
        op(1, pluck, env(31, decay + 4, 3, 4, rel), vel=vel),
        op(bright_ratio, bright, env(31, decay + 7, 0, 0, rel), vel=3),
        op(1, body, env(31, decay + 5, 2, 4, rel), vel=vel),
    ], fb=fb, fx=fx, **common)


def harp(name, pluck=52, shimmer=40, decay=6, sustain=6, rel=6, ratio=4.0, second=1.0, fx=("hall",), **common):
    """A harp (algorithm 5): two stacks, the second carrier an octave or a
    unison, the modulators fading fast."""
    return Voice(name, 5, [
        op(1, 99, env(31, decay, sustain, 3, rel), vel=2, rs=2),
        op(2, pluck, env(31, decay + 6, 2, 4, rel), vel=3),
        op(second, 84, env(31, decay + 2, sustain - 1, 3, rel), vel=2, rs=2),
        op(ratio, shimmer, env(31, decay + 10, 0, 0, rel), vel=3),
    ], fb=0, fx=fx, **common)


PLUCKED = [
    guitar("Nylon String Guitar"),
    guitar("Steel String Guitar", pluck=68, bright=54, body=70, bright_ratio=5.0, fb=5, fx=("chorus", "room")),
    guitar("Bright Steel Guitar", pluck=74, bright=64, body=72, bright_ratio=7.0, fb=6, decay=8, fx=("plate",)),
    Voice("Twelve String Guitar", 5, [
        op(1, 99, env(31, 7, 6, 4, 8), vel=2, rs=2), op(1, 66, env(31, 11, 3, 4, 8), vel=4),
        op(2, 88, env(31, 7, 5, 4, 8), vel=2, rs=2), op(3, 70, env(31, 12, 2, 4, 8), vel=4),
    ], fb=4, fx=("widechorus", "room")),
    guitar("Clean Jazz Guitar", pluck=52, bright=24, body=46, decay=5, sustain=9, fb=1, bright_ratio=2.0, vel=3),
    guitar("Muted Guitar", pluck=62, bright=40, body=56, decay=12, sustain=2, rel=10, fb=3),
    guitar("Funk Rhythm Guitar", pluck=70, bright=60, body=64, decay=10, sustain=3, rel=10, fb=5,
           bright_ratio=4.0, fx=("phaser", "room")),
    guitar("Clean Electric Guitar", pluck=66, bright=52, body=62, decay=6, sustain=8, fb=4, bright_ratio=4.0,
           fx=("chorus", "room")),
    guitar("Overdrive Guitar", pluck=74, bright=56, body=70, decay=4, sustain=10, fb=6, bright_ratio=2.0,
           fx=("tube", "room")),
    guitar("Power Chord Guitar", pluck=80, bright=60, body=76, decay=3, sustain=11, fb=7, bright_ratio=3.0,
           fx=("fuzz", "room")),
    guitar("Chorus Clean Guitar", pluck=64, bright=56, body=58, decay=5, sustain=8, fb=3, bright_ratio=7.0,
           fx=("chorus2", "plate")),
    Voice("Guitar Harmonics", 5, [
        op(2, 99, env(31, 6, 5, 3, 7), vel=1, rs=2), op(4, 40, env(31, 12, 0, 0, 7), vel=2),
        op(4, 70, env(31, 7, 4, 3, 7), vel=1, rs=2), op(8, 30, env(31, 14, 0, 0, 7)),
    ], fx=("hall",)),
    guitar("Slide Guitar", pluck=68, bright=50, body=66, decay=4, sustain=10, fb=5, poly_mono=1,
           portamento_time=45, fx=("room",), **vibrato(depth=26, delay=0.35, hz=5.0, pms=4)),
    guitar("Resonator Guitar", pluck=70, bright=58, body=60, decay=6, sustain=7, fb=4, bright_ratio=2.82,
           fx=("room",)),
    harp("Concert Harp"),
    harp("Bright Harp", pluck=66, shimmer=60, ratio=8.0, decay=7, fx=("plate",)),
    harp("Celtic Harp", pluck=56, shimmer=48, ratio=6.0, decay=7, sustain=4, second=2.0, fx=("hall",)),
    harp("Muted Harp", pluck=46, shimmer=20, decay=10, sustain=3, rel=8, fx=("room",)),
    Voice("Tremolo Mandolin", 5, [
        op(1, 99, env(31, 8, 5, 4, 8), vel=2, rs=2, am=1), op(3, 60, env(31, 12, 2, 4, 8), vel=4),
        op(2, 90, env(31, 8, 5, 4, 8), vel=2, rs=2, am=1), op(5, 54, env(31, 12, 2, 4, 8), vel=4),
    ], fb=3, fx=("room",), **tremolo(depth=72, hz=12.0, ams=3, wave=1)),
    guitar("Bright Banjo", pluck=80, bright=72, body=70, decay=11, sustain=3, rel=9, fb=5, bright_ratio=6.0,
           alg=4, fx=("room",)),
    guitar("Ukulele", pluck=56, bright=44, body=54, decay=9, sustain=4, rel=8, fb=2, bright_ratio=2.0,
           transpose=36, fx=("room",)),
    guitar("Renaissance Lute", pluck=58, bright=46, body=48, decay=8, sustain=5, fb=1, bright_ratio=3.0,
           fx=("hall",)),
    guitar("Plucked Double Bass", pluck=60, bright=30, body=62, decay=9, sustain=5, fb=0, bright_ratio=2.0,
           transpose=12, fx=("room",)),
    Voice("Chord Zither Strum", 6, [
        op(1, 99, env(31, 6, 6, 3, 6), vel=2), op(2, 86, env(31, 7, 5, 3, 6), vel=2),
        op(3, 70, env(31, 8, 4, 3, 6), vel=2), op(5, 54, env(31, 13, 0, 0, 6), vel=3),
    ], fx=("chorus", "hall")),
    Voice("Rubber Band Pluck", 1, [
        op(1, 99, env(31, 13, 2, 6, 9), vel=2), op(0.5, 70, env(31, 15, 0, 0, 9), vel=4),
        op(1, 0, env()), op(1, 0, env()),
    ], fx=("room",)),
    Voice("Zither Pluck", 5, [
        op(1, 99, env(31, 6, 6, 3, 6), vel=2, rs=2), op(5, 56, env(31, 10, 2, 3, 6), vel=3),
        op(1, 88, env(31, 6, 6, 3, 6), vel=2, rs=2, det=5), op(9, 44, env(31, 12, 0, 0, 6), vel=3),
    ], fx=("chorus", "hall")),
    Voice("Electric Sitar Guitar", 2, [
        op(1, 99, env(31, 6, 8, 3, 8), vel=2), op(1, 70, env(31, 7, 7, 3, 8), vel=3),
        op(7, 58, env(31, 5, 8, 2, 8)), op(3, 60, env(31, 9, 5, 3, 8)),
    ], fb=6, fx=("chorus", "room")),
    Voice("Soft Pluck Guitar", 5, [
        op(1, 99, env(31, 9, 3, 5, 7), vel=2, rs=2), op(1, 56, env(31, 13, 0, 0, 7), vel=3),
        op(1, 80, env(31, 10, 2, 5, 7), vel=2, rs=2), op(3, 40, env(31, 15, 0, 0, 7)),
    ], fx=("hall",)),
]


def blown(name, breath=60, air=3.0, body=30, attack=22, chiff=10, vib=24, fx=("hall",), **common):
    """A blown pipe (algorithm 5): a near-sine tone beside a breath stack:
    a carrier around the air's frequency shaken into noise by a feedback
    modulator, loudest at the chiff of the attack."""
    if vib:
        common.update(vibrato(depth=vib, delay=0.25, hz=5.0, pms=4))
    return Voice(name, 5, [
        op(1, 99, env(attack, 0, 15, 0, 8), vel=1), op(1, body, env(attack - 2, 4, 11, 0, 8), vel=2),
        op(air, breath, env(31, chiff, 9, 0, 8), vel=2), op(1, 92, env(31, 0, 15, 0, 8)),
    ], fb=7, fx=fx, **common)


ETHNIC = [
    Voice("Bright Sitar", 2, [
        op(1, 99, env(31, 5, 8, 3, 7), vel=2, rs=2), op(1, 72, env(31, 6, 7, 3, 7), vel=3),
        op(5, 56, env(31, 4, 8, 2, 7), vel=2), op(3, 66, env(31, 8, 5, 3, 7)),
    ], fb=6, fx=("chorus", "room")),
    Voice("Sitar Drone Strings", 5, [
        op(1, 99, env(31, 4, 9, 2, 6), vel=2), op(7, 56, env(31, 4, 8, 2, 6)),
        op(0.5, 84, env(31, 3, 10, 2, 6)), op(5, 52, env(31, 5, 8, 2, 6)),
    ], fb=5, fx=("widechorus", "hall")),
    guitar("Koto Pluck", pluck=70, bright=60, body=52, decay=9, sustain=4, fb=4, bright_ratio=7.0,
           fx=("plate",), **vibrato(depth=12, delay=0.45, hz=5.0, pms=4)),
    guitar("Shamisen", pluck=76, bright=48, body=70, decay=11, sustain=3, fb=6, bright_ratio=3.0, rel=10,
           fx=("room",)),
    guitar("Pipa Tremolo", pluck=62, bright=48, body=58, decay=6, sustain=7, fb=4, bright_ratio=4.0,
           fx=("hall",), **tremolo(depth=70, hz=13.0, ams=3, wave=1)),
    guitar("Guzheng", pluck=58, bright=52, body=54, decay=6, sustain=7, fb=3, bright_ratio=3.0, rel=6,
           fx=("hall",), **vibrato(depth=20, delay=0.6, hz=4.5, pms=4)),
    guitar("Oud", pluck=60, bright=36, body=62, decay=8, sustain=5, fb=2, bright_ratio=2.0, fx=("room",)),
    Voice("Bouzouki", 5, [
        op(1, 99, env(31, 8, 5, 4, 8), vel=2, rs=2), op(5, 64, env(31, 10, 3, 4, 8), vel=4),
        op(2, 90, env(31, 8, 5, 4, 8), vel=2, rs=2), op(7, 60, env(31, 11, 2, 4, 8), vel=4),
    ], fx=("chorus", "room")),
    guitar("Balalaika", pluck=64, bright=54, body=60, decay=8, sustain=5, fb=4, bright_ratio=3.0,
           fx=("room",), **tremolo(depth=60, hz=12.0, ams=3, wave=1)),
    Voice("Hammered Dulcimer", 5, [
        op(1, 99, env(31, 7, 5, 4, 7), vel=2, rs=2), op(3, 62, env(31, 11, 2, 4, 7), vel=4),
        op(2, 86, env(31, 8, 4, 4, 7), vel=2, rs=2), op(5, 52, env(31, 13, 0, 0, 7), vel=3),
    ], fb=3, fx=("chorus", "plate")),
    Voice("Santoor", 5, [
        op(1, 99, env(31, 7, 5, 4, 7), vel=2, rs=2), op(4, 64, env(31, 10, 2, 4, 7), vel=3),
        op(1, 90, env(31, 7, 5, 4, 7), vel=2, rs=2, det=5), op(7.05, 56, env(31, 11, 1, 4, 7), vel=3),
    ], fb=0, detuned=True, fx=("plate",)),
    blown("Shakuhachi", breath=72, air=3.0, body=30, attack=19, vib=34, transpose=24, fx=("hall",)),
    blown("Pan Flute", breath=62, air=2.0, body=22, attack=24, chiff=14, vib=18, fx=("hall",)),
    blown("Bamboo Flute", breath=58, air=4.0, body=44, attack=26, vib=30, transpose=36, fx=("room",)),
    Voice("Highland Bagpipe", 5, [
        op(1, 99, env(27, 0, 15, 0, 10)), op(2, 74, env(27, 0, 15, 0, 10)),
        op(0.5, 80, env(27, 0, 15, 0, 10)), op(3, 70, env(27, 0, 15, 0, 10)),
    ], fb=6, fx=("hall",)),
    Voice("Erhu Fiddle", 1, [
        op(1, 99, env(20, 2, 14, 1, 7), vel=2), op(1, 66, env(18, 4, 12, 1, 7), vel=3),
        op(4, 46, env(18, 4, 11, 1, 7), vel=2), op(1, 60, env(18, 0, 15, 0, 7)),
    ], fb=5, poly_mono=1, portamento_time=30, fx=("hall",), **vibrato(depth=44, delay=0.25, hz=5.5, pms=4)),
    Voice("Didgeridoo Drone", 1, [
        op(0.5, 99, env(28, 0, 15, 0, 8)), op(0.5, 80, env(28, 0, 15, 0, 8), am=1),
        op(1.5 * 2, 54, env(28, 0, 15, 0, 8), am=1), op(0.5, 60, env(28, 0, 15, 0, 8)),
    ], fb=6, transpose=12, fx=("room",), **tremolo(depth=80, hz=4.0, ams=3, wave=2)),
    Voice("Mouth Harp Twang", 2, [
        op(1, 99, env(31, 5, 9, 3, 9), vel=2), op(1, 76, env(31, 2, 13, 1, 9), am=1),
        op(6, 62, env(31, 4, 10, 2, 9), am=1), op(1, 56, env(31, 0, 15, 0, 9)),
    ], fb=5, fx=("room",), **tremolo(depth=70, hz=6.0, ams=3, wave=2)),
    Voice("Thumb Piano", 5, [
        op(1, 99, env(31, 9, 3, 5, 8), vel=2, rs=2), op(6, 56, env(31, 18, 0, 0, 8), vel=4),
        op(1, 72, env(31, 11, 2, 5, 8), vel=2, rs=2), op(3, 48, env(31, 16, 0, 0, 8), vel=3),
    ], fx=("plate",)),
    Voice("Steel Drum Pan", 3, [
        op(1, 99, env(31, 7, 4, 4, 7), vel=2, rs=2), op(2, 62, env(31, 12, 2, 4, 7), vel=3),
        op(3.46, 50, env(31, 14, 0, 0, 7), vel=3), op(1, 54, env(31, 10, 3, 4, 7), vel=3),
    ], fb=2, fx=("room",)),
    Voice("Gamelan Metallophone", 5, [
        op(1, 99, env(31, 4, 6, 3, 5), vel=2), op(2.82, 62, env(31, 8, 3, 3, 5), vel=3),
        op(1, 80, env(31, 5, 5, 3, 5), vel=2, det=6), op(5.19, 48, env(31, 10, 0, 0, 5), vel=3),
    ], detuned=True, fx=("hall",)),
    Voice("Tibetan Singing Bowl", 5, [
        op(1, 99, env(24, 2, 10, 2, 3), am=1), op(2.82, 50, env(22, 4, 6, 2, 3)),
        op(2.82, 70, env(24, 3, 8, 2, 3)), op(5.64, 36, env(22, 5, 4, 2, 3)),
    ], fx=("cathedral",), **tremolo(depth=44, hz=3.0, ams=2)),
]
