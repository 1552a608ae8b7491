"""Sustained sounds: Strings and Pads, Choir and Voice, Atmospheres."""

from fmvoice import Voice, op, env, tremolo, vibrato


def strings(name, bow=64, rosin=44, attack=16, swell=14, fb=5, spread=4, rel=6, sustain=13, fx=("widechorus", "hall"),
            second=1.0, vib=18, decay=3, **common):
    """A section (algorithm 5): two desks a few cents apart, each a saw-like
    stack whose modulator opens with the bow."""
    if vib:
        common.update(vibrato(depth=vib, delay=0.45, hz=5.5, pms=4))
    am = 1 if common.get("lfo_amp_mod_depth") else 0
    return Voice(name, 5, [
        op(1, 99, env(attack, decay, sustain, 1, rel), vel=1, am=am),
        op(1, bow, env(swell, decay, sustain - 1, 1, rel), vel=2),
        op(second, 96, env(attack, decay, sustain, 1, rel), vel=1, am=am),
        op(1, rosin + 20, env(swell, decay, sustain - 1, 1, rel), vel=2, det=spread),
    ], fb=fb, fx=fx, **common)


def solo_string(name, bow=72, edge=44, attack=18, swell=16, fb=6, ratios=(1, 1, 3, 1), rel=7, vib=34,
                fx=("hall",), **common):
    """One player (algorithm 1), with a singing vibrato."""
    common.update(vibrato(depth=vib, delay=0.35, hz=5.5, pms=4))
    return Voice(name, 1, [
        op(ratios[0], 99, env(attack, 2, 14, 1, rel), vel=2),
        op(ratios[1], bow, env(swell, 4, 12, 1, rel), vel=3),
        op(ratios[2], edge, env(swell, 4, 11, 1, rel), vel=2),
        op(ratios[3], 66, env(swell, 0, 15, 0, rel)),
    ], fb=fb, fx=fx, **common)


def pad(name, alg=5, ratios=(1, 1, 1, 2), levels=(99, 60, 94, 50), attack=12, swell=10, rel=5, fb=3,
        det=(3, 3, 5, 3), fx=("chorus", "bighall"), waves=(0, 0, 0, 0), am=(0, 0, 0, 0), sustain=12, decay=3,
        **common):
    """A pad: slow in, slow out; the shape comes from the algorithm, the
    ratios and which operators move."""
    ops = []
    for n in range(4):
        a = attack if levels[n] >= 86 or n == 0 else swell
        ops.append(op(ratios[n], levels[n], env(a, decay, sustain, 1, rel), wave=waves[n], det=det[n], am=am[n]))
    return Voice(name, alg, ops, fb=fb, fx=fx, **common)


STRINGS_AND_PADS = [
    strings("Lush String Section"),
    strings("Slow String Section", attack=11, swell=9, rel=5, fx=("widechorus", "bighall")),
    strings("Chamber Strings", bow=60, rosin=36, spread=3, fb=4, vib=22, fx=("hall",)),
    strings("Bright Violin Section", bow=74, rosin=54, fb=6, second=2.0, attack=18, swell=16, fx=("plate",)),
    strings("Dark Low Strings", bow=58, rosin=40, fb=4, second=0.5, attack=14, swell=12, fx=("hall",)),
    strings("Octave Strings", bow=66, rosin=46, fb=5, second=2.0, spread=5, fx=("widechorus", "hall")),
    strings("Staccato Strings", bow=74, rosin=54, attack=22, swell=20, decay=8, sustain=6, rel=8, vib=0,
            fx=("hall",)),
    strings("Tremolo Strings", bow=66, rosin=48, attack=20, swell=18, fx=("hall",), vib=0, spread=3,
            **tremolo(depth=99, hz=12.0, ams=3, wave=1)),
    strings("Analog String Machine", bow=54, rosin=50, fb=7, spread=6, attack=17, swell=17, vib=0, second=2.0,
            fx=("ensemble", "hall")),
    strings("Synth Strings Warm", bow=56, rosin=40, fb=5, spread=6, attack=12, swell=8, vib=0, second=0.5,
            fx=("chorus2", "hall")),
    solo_string("Solo Violin", ratios=(1, 1, 3, 1)),
    solo_string("Solo Viola", bow=68, edge=40, ratios=(1, 1, 2, 1), vib=30),
    solo_string("Solo Cello", bow=70, edge=42, ratios=(0.5, 0.5, 1, 0.5), vib=30, attack=17),
    solo_string("Expressive Fiddle", bow=76, edge=52, fb=7, attack=22, swell=19, vib=40, fx=("room",)),
    Voice("Pizzicato Strings", 5, [
        op(1, 99, env(31, 11, 3, 6, 9), vel=2, rs=2), op(1, 60, env(31, 14, 0, 0, 9), vel=4),
        op(1, 92, env(31, 11, 3, 6, 9), vel=2, rs=2, det=4), op(2, 50, env(31, 14, 0, 0, 9)),
    ], fb=3, fx=("hall",)),
    Voice("Contrabass Section", 5, [
        op(0.5, 99, env(17, 2, 14, 1, 6)), op(0.5, 68, env(15, 3, 12, 1, 6), vel=2),
        op(1, 90, env(17, 2, 14, 1, 6)), op(1, 60, env(15, 3, 12, 1, 6), vel=2, det=4),
    ], fb=5, fx=("hall",)),
    pad("Warm Analog Pad", ratios=(1, 1, 1, 2), levels=(99, 58, 94, 50), fb=3),
    pad("Soft Sine Pad", alg=8, ratios=(1, 2, 1, 0.5), levels=(99, 60, 90, 70), fb=0, det=(3, 3, 5, 1),
        fx=("chorus", "hall")),
    pad("Glass Pad", ratios=(1, 3, 2, 5), levels=(99, 56, 80, 50), fb=0, det=(3, 3, 4, 3),
        fx=("widechorus", "bighall"), am=(1, 0, 1, 0), **tremolo(depth=30, hz=2.0, ams=1)),
    pad("Sweep Pad", ratios=(1, 1, 1, 2), levels=(99, 74, 94, 70), attack=12, swell=5, fb=7,
        fx=("phaser", "bighall")),
    pad("Hollow Pad", alg=5, ratios=(1, 2, 1, 3), levels=(99, 66, 92, 52), fb=0, fx=("chorus", "hall")),
    pad("Breathing Pad", alg=5, ratios=(1, 1, 2, 1), levels=(99, 62, 84, 58), fb=4, am=(1, 1, 1, 1),
        **tremolo(depth=56, hz=0.4, ams=2)),
    pad("Bright Poly Pad", alg=5, ratios=(1, 1, 1, 1), levels=(99, 80, 96, 80), attack=20, swell=18, fb=7,
        fx=("widechorus", "hall")),
    pad("Dark Drone Pad", alg=2, ratios=(0.5, 1, 1, 0.5), levels=(99, 56, 40, 50), attack=9, swell=7, fb=4,
        rel=4, fx=("chorus", "cathedral")),
    pad("Metallic Pad", alg=5, ratios=(1, 3.46, 1, 1.41), levels=(99, 60, 90, 58), fb=0,
        fx=("flanger", "bighall")),
    pad("Velvet Pad", alg=7, ratios=(1, 2, 1, 1), levels=(99, 80, 94, 48), attack=11, swell=11, fb=2,
        det=(3, 2, 4, 3), fx=("ensemble", "hall")),
    pad("Square Wave Pad", alg=5, ratios=(1, 2, 1, 2), levels=(99, 70, 94, 70), fb=0, fx=("chorus2", "hall")),
    pad("Wide Saw Pad", alg=5, ratios=(1, 1, 1, 1), levels=(99, 76, 96, 76), attack=14, swell=13, fb=7,
        det=(3, 3, 3, 6), fx=("ensemble", "bighall")),
    pad("Airy Pad", alg=6, ratios=(1, 2, 4, 8), levels=(99, 80, 70, 40), attack=10, swell=10, fb=6,
        fx=("widechorus", "cathedral")),
    pad("Fifth Pad", alg=7, ratios=(1, 3, 2, 2), levels=(99, 84, 86, 44), fb=1, fx=("chorus", "bighall")),
    pad("Bell Pad", alg=5, ratios=(1, 3.46, 2, 1), levels=(99, 66, 86, 56), attack=18, swell=31, decay=4,
        sustain=10, fb=2, fx=("chorus", "bighall")),
    pad("Organ Pad", alg=8, ratios=(1, 2, 4, 0.5), levels=(99, 78, 60, 82), attack=13, fb=0,
        fx=("slowphaser", "hall")),
    pad("Shimmer Pad", alg=6, ratios=(1, 2, 4, 6), levels=(99, 86, 78, 52), attack=11, swell=11, fb=0,
        fx=("shimmer", "cathedral")),
    pad("Pulse Width Pad", alg=5, ratios=(1, 2, 1, 2), levels=(99, 72, 94, 72), fb=0, am=(0, 1, 0, 1),
        fx=("chorus", "hall"), **tremolo(depth=70, hz=0.6, ams=3, wave=2)),
    pad("Slow Sweep Strings", alg=5, ratios=(1, 1, 1, 1), levels=(99, 78, 94, 76), attack=9, swell=4, fb=6,
        det=(3, 3, 3, 5), fx=("slowphaser", "bighall")),
    pad("Vintage Brass Pad", alg=5, ratios=(1, 1, 1, 1), levels=(99, 82, 94, 80), attack=15, swell=12, fb=6,
        sustain=11, decay=4, fx=("chorus", "hall")),
]


# --- Choir and voice ---------------------------------------------------------

def choir(name, vowel=3.0, formant=76, open_=60, attack=14, fb=1, alg=7, fx=("widechorus", "bighall"), vib=22,
          det=5, rel=6, wave=0, **common):
    """Voices (algorithm 7): the fundamental, a formant carrier near the
    vowel's resonance, a detuned unison for the crowd, and a modulator that
    opens the vowel."""
    common.update(vibrato(depth=vib, delay=0.35, hz=5.0, pms=4))
    # The crowd's unison: one carrier a little off, on purpose.
    return Voice(name, alg, detuned=det != 3, ops=[
        op(1, 99, env(attack, 2, 14, 1, rel)),
        op(vowel, formant, env(attack, 2, 14, 1, rel), wave=wave),
        op(1, 92, env(attack, 2, 14, 1, rel), det=det),
        op(2, open_, env(attack, 3, 12, 1, rel)),
    ], fb=fb, fx=fx, **common)


CHOIR_AND_VOICE = [
    choir("Aah Choir"),
    choir("Ooh Choir", vowel=2.0, formant=70, open_=40, fb=0, vib=18),
    choir("Soft Vocal Pad", vowel=2.0, formant=60, open_=36, attack=11, vib=14, fx=("chorus", "cathedral")),
    choir("Male Choir", vowel=2.0, formant=74, open_=56, transpose=12, vib=18, fx=("hall",)),
    choir("Female Choir", vowel=4.0, formant=72, open_=54, vib=26, fx=("widechorus", "hall")),
    choir("Boys Choir", vowel=3.0, formant=66, open_=40, fb=0, vib=10, attack=15, fx=("cathedral",)),
    choir("Heavenly Choir", vowel=5.0, formant=64, open_=62, attack=11, vib=20, fx=("shimmer", "cathedral")),
    choir("Chant Voices", vowel=3.0, formant=80, open_=66, fb=3, transpose=12, vib=6, det=4, fx=("cathedral",)),
    choir("Space Choir", vowel=6.0, formant=70, open_=70, fb=2, attack=10, vib=24, wave=4,
          fx=("flanger", "bighall")),
    choir("Synth Choir", vowel=3.0, formant=82, open_=72, fb=4, attack=16, vib=8, det=6, fx=("ensemble", "hall")),
    Voice("Breathy Whisper Voice", 1, [
        op(1, 99, env(16, 2, 14, 1, 6)), op(1, 50, env(14, 3, 12, 1, 6)),
        op(7, 56, env(12, 0, 15, 0, 6)), op(1, 72, env(12, 0, 15, 0, 6)),
    ], fb=7, fx=("widechorus", "bighall"), **vibrato(depth=12, delay=0.25, hz=5.0, pms=4)),
    Voice("Humming Voice", 1, [
        op(0.5, 99, env(18, 2, 14, 1, 7)), op(0.5, 40, env(16, 3, 12, 1, 7)),
        op(1.5 * 2, 36, env(16, 3, 12, 1, 7)), op(1, 0, env()),
    ], fx=("hall",), transpose=36, **vibrato(depth=22, delay=0.35, hz=5.5, pms=4)),
    Voice("Doo Voice", 5, [
        op(1, 99, env(28, 8, 8, 3, 8), vel=2), op(1, 56, env(26, 10, 5, 3, 8), vel=3),
        op(2, 72, env(28, 9, 6, 3, 8), vel=2), op(4, 40, env(26, 12, 3, 3, 8)),
    ], fb=2, fx=("room",)),
    Voice("Robot Voice", 3, [
        op(1, 99, env(31, 0, 15, 0, 9)), op(1, 70, env(31, 0, 15, 0, 9), am=1),
        op(3, 76, env(31, 0, 15, 0, 9), am=1), op(5, 56, env(31, 0, 15, 0, 9)),
    ], fb=3, fx=("flanger", "room"), **tremolo(depth=80, hz=15.0, ams=3, wave=1)),
    Voice("Solo Soprano Voice", 7, [
        op(1, 99, env(20, 2, 14, 1, 7)), op(3, 70, env(20, 2, 14, 1, 7)),
        op(2, 76, env(20, 2, 14, 1, 7)), op(5, 50, env(18, 3, 12, 1, 7)),
    ], fb=0, fx=("hall",), **vibrato(depth=36, delay=0.25, hz=5.5, pms=4)),
    Voice("Gospel Vocal Pad", 6, [
        op(1, 99, env(15, 2, 14, 1, 6)), op(3, 80, env(15, 2, 14, 1, 6)),
        op(5, 64, env(15, 2, 14, 1, 6)), op(1, 50, env(13, 3, 12, 1, 6)),
    ], fb=3, fx=("chorus", "hall"), **vibrato(depth=16, delay=0.35, hz=5.0, pms=4)),
]


# --- Atmospheres -------------------------------------------------------------

ATMOSPHERES = [
    pad("Evolving Glass Texture", alg=5, ratios=(1, 7, 2, 9), levels=(99, 62, 84, 66), attack=9, swell=5, fb=0,
        rel=3, am=(0, 1, 0, 1), fx=("pingpong", "cathedral"), **tremolo(depth=66, hz=2.0, ams=3, wave=3)),
    pad("Cosmic Shimmer", alg=6, ratios=(1, 4, 8, 12), levels=(99, 82, 70, 56), attack=8, swell=8, fb=5, rel=3,
        fx=("shimmer", "cathedral")),
    pad("Underwater Pad", alg=2, ratios=(1, 1, 0.5, 1), levels=(99, 66, 58, 40), attack=8, swell=6, fb=2, rel=4,
        am=(0, 1, 1, 0), fx=("slowphaser", "cathedral"), **tremolo(depth=70, hz=0.7, ams=3)),
    pad("Frozen Air", alg=6, ratios=(1, 3, 5, 1), levels=(99, 70, 66, 74), attack=7, swell=7, fb=7, rel=3,
        fx=("widechorus", "cathedral")),
    pad("Sunrise Swell", alg=5, ratios=(1, 1, 2, 1), levels=(99, 82, 86, 76), attack=6, swell=3, fb=6, rel=4,
        fx=("ensemble", "cathedral")),
    pad("Metallic Drift", alg=5, ratios=(1, 1.41, 1, 2.82), levels=(99, 70, 92, 68), attack=8, swell=6, fb=3,
        rel=3, fx=("flanger", "cathedral"), **vibrato(depth=16, delay=0.6, hz=0.4, pms=4)),
    pad("Deep Space Drone", alg=2, ratios=(0.5, 0.5, 1, 0.5), levels=(99, 70, 50, 66), attack=6, swell=4, fb=6,
        rel=3, fx=("longecho", "cathedral")),
    pad("Floating Harmonics", alg=8, ratios=(1, 3, 5, 7), levels=(99, 70, 62, 56), attack=8, fb=0, rel=4,
        am=(0, 1, 1, 1), fx=("pingpong", "cathedral"), **tremolo(depth=60, hz=3.0, ams=3, wave=3)),
    pad("Haunted Whispers", alg=1, ratios=(1, 1, 9, 1), levels=(99, 60, 66, 80), attack=9, swell=7, fb=7, rel=3,
        fx=("flanger", "cathedral"), **vibrato(depth=12, delay=0.6, hz=0.7, pms=4, wave=2)),
    pad("Distant Bell Texture", alg=5, ratios=(1, 3.46, 1, 5.19), levels=(99, 58, 88, 52), attack=31, swell=31,
        decay=3, sustain=6, rel=3, fb=0, fx=("longecho", "cathedral")),
    pad("Tidal Swell", alg=5, ratios=(1, 1, 1, 3), levels=(99, 76, 94, 60), attack=7, swell=5, fb=5, rel=3,
        am=(1, 1, 1, 1), fx=("widechorus", "cathedral"), **tremolo(depth=80, hz=0.3, ams=3)),
    pad("Rusty Machinery", alg=4, ratios=(1, 1.73, 2.82, 4.24), levels=(99, 66, 64, 70), attack=12, swell=9, fb=7,
        rel=4, fx=("flanger", "hall")),
    pad("Dark Choir Texture", alg=7, ratios=(0.5, 3, 1, 2), levels=(99, 66, 90, 62), attack=8, swell=8, fb=2,
        rel=3, fx=("widechorus", "cathedral"), **vibrato(depth=14, delay=0, hz=4.5, pms=4)),
    pad("Night Rain Pad", alg=5, ratios=(1, 5, 2, 11), levels=(99, 54, 80, 60), attack=10, swell=10, fb=4,
        rel=3, am=(0, 1, 0, 1), fx=("pingpong", "bighall"), **tremolo(depth=90, hz=20.0, ams=3, wave=3)),
]
