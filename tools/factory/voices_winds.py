"""Wind instruments: Brass and Woodwinds."""

from fmvoice import Voice, op, env, vibrato


def brass(name, blare=80, edge=56, attack=22, swell=18, fb=6, decay=4, sustain=12, rel=8, ratios=(1, 1, 1, 1),
          fx=("hall",), vel=4, vib=None, **common):
    """A lip-blown tube (algorithm 1): the stack's modulators open more
    slowly than the carrier speaks (swell), which is the brass 'blat', and
    their level sets how bright it blares."""
    if vib:
        common.update(vibrato(depth=vib, delay=0.4, hz=5.5, pms=4))
    return Voice(name, 1, [
        op(ratios[0], 99, env(attack, decay, sustain, 1, rel), vel=2),
        op(ratios[1], blare, env(swell, decay + 2, sustain - 2, 2, rel), vel=vel),
        op(ratios[2], edge, env(swell + 2, decay + 3, sustain - 3, 2, rel), vel=2),
        op(ratios[3], 70, env(swell, 0, 15, 0, rel)),
    ], fb=fb, fx=fx, **common)


def section(name, blare=80, attack=22, swell=17, fb=6, spread=5, decay=5, sustain=12, rel=8, fx=("hall",),
            second=1.0, **common):
    """A section (algorithm 5): two players a few cents apart, each a
    carrier and its modulator."""
    return Voice(name, 5, [
        op(1, 99, env(attack, decay, sustain, 1, rel), vel=2),
        op(1, blare, env(swell, decay + 2, sustain - 2, 2, rel), vel=4),
        op(second, 96, env(attack, decay, sustain, 1, rel), vel=2),
        op(1, blare - 2, env(swell, decay + 2, sustain - 2, 2, rel), vel=4, det=spread),
    ], fb=fb, fx=fx, **common)


BRASS = [
    brass("Bright Solo Trumpet", blare=82, edge=58, vib=26, fx=("room",)),
    brass("Mellow Trumpet", blare=72, edge=44, fb=4, vib=22, fx=("hall",)),
    brass("Muted Trumpet", blare=76, edge=66, ratios=(1, 1, 3, 1), fb=3, attack=24, vib=18, fx=("room",)),
    brass("Jazz Flugelhorn", blare=68, edge=46, fb=4, attack=21, swell=16, vib=26, ratios=(1, 1, 3, 1),
          fx=("hall",)),
    brass("Solo Trombone", blare=76, edge=48, fb=4, attack=20, swell=16, ratios=(1, 1, 1, 0.5), vib=18,
          fx=("room",)),
    brass("Bass Trombone", blare=78, edge=50, fb=5, attack=19, swell=15, ratios=(0.5, 0.5, 1, 0.5),
          fx=("room",)),
    brass("Warm French Horn", blare=64, edge=38, fb=3, attack=18, swell=13, ratios=(1, 1, 2, 1), rel=7,
          fx=("bighall",)),
    brass("Distant Horn Call", blare=58, edge=30, fb=2, attack=17, swell=12, ratios=(1, 1, 2, 1), rel=6,
          fx=("cathedral",)),
    brass("Low Tuba", blare=68, edge=40, fb=3, attack=19, swell=15, ratios=(0.5, 0.5, 1, 0.5), rel=8,
          fx=("room",)),
    brass("Round Euphonium", blare=62, edge=34, fb=2, attack=20, swell=15, ratios=(1, 1, 1, 0.5), vib=16,
          fx=("hall",)),
    brass("Brass Fanfare", blare=86, edge=64, fb=7, attack=26, swell=22, fx=("hall",)),
    section("Big Band Brass", blare=82, fb=6, spread=4),
    section("Bright Brass Section", blare=86, fb=7, attack=25, swell=21, fx=("plate",)),
    section("Soft Brass Swell", blare=74, attack=13, swell=8, fb=4, sustain=13, second=2.0, spread=3,
            fx=("bighall",)),
    section("Sforzando Brass", blare=84, attack=28, swell=24, decay=9, sustain=8, fb=6, fx=("hall",)),
    section("Octave Brass Section", blare=78, second=2.0, fb=5, spread=4, fx=("hall",)),
    section("Horn Section Pad", blare=66, attack=16, swell=12, fb=3, second=2.0, sustain=13, fx=("bighall",)),
    Voice("Punchy Synth Brass", 5, [
        op(1, 99, env(28, 6, 11, 2, 8), vel=2), op(1, 84, env(22, 8, 8, 2, 8), vel=4),
        op(1, 96, env(28, 6, 11, 2, 8), vel=2), op(1, 84, env(22, 8, 8, 2, 8), vel=4),
    ], fb=7, fx=("chorus", "hall")),
    Voice("Analog Brass Swell", 1, [
        op(1, 99, env(16, 3, 13, 1, 7), vel=1), op(1, 86, env(11, 4, 11, 1, 7), vel=3),
        op(1, 56, env(12, 4, 10, 1, 7)), op(1, 76, env(12, 0, 15, 0, 7)),
    ], fb=5, fx=("chorus2", "hall")),
    Voice("Poly Synth Brass", 5, [
        op(1, 99, env(24, 5, 12, 1, 8), vel=2), op(1, 80, env(17, 7, 9, 2, 8), vel=4),
        op(2, 90, env(24, 5, 12, 1, 8), vel=2), op(1, 78, env(17, 7, 9, 2, 8), vel=4, det=5),
    ], fb=6, fx=("widechorus", "hall")),
    Voice("Brass Stab Hit", 5, [
        op(1, 99, env(31, 11, 4, 6, 10), vel=3), op(1, 80, env(29, 12, 3, 6, 10), vel=4),
        op(1, 96, env(31, 11, 4, 6, 10), vel=3), op(3, 66, env(29, 13, 2, 6, 10), vel=4),
    ], fb=5, fx=("plate",)),
    brass("Cornet Solo", blare=74, edge=50, fb=5, attack=24, swell=19, ratios=(1, 1, 2, 1), vib=20,
          fx=("room",)),
    section("Trumpet Ensemble", blare=80, fb=6, spread=4, second=1.0, attack=25, swell=20, fx=("plate",)),
    brass("Tenor Horn", blare=66, edge=42, fb=3, attack=20, swell=15, ratios=(1, 1, 1, 2), rel=7, vib=14,
          fx=("hall",)),
]


# --- Woodwinds ---------------------------------------------------------------

def flute(name, breath=50, body=44, air=3.0, attack=22, chiff=12, fx=("hall",), vib=26, ratio=1.0, bright=0,
          **common):
    """A flute (algorithm 5): a near-sine tone whose modulator adds the
    second harmonic (bright), beside a breath stack: a carrier around the
    air's frequency shaken into noise by a feedback modulator, loudest at
    the chiff of the attack."""
    if vib:
        common.update(vibrato(depth=vib, delay=0.35, hz=5.0, pms=4))
    return Voice(name, 5, [
        op(ratio, 99, env(attack, 0, 15, 0, 9), vel=1),
        op(2 * ratio if bright else ratio, bright or body, env(attack - 2, 4, 11, 0, 9), vel=2),
        op(air * ratio, breath, env(31, chiff, 10, 0, 9), vel=2),
        op(ratio, 92, env(31, 0, 15, 0, 9)),
    ], fb=7, fx=fx, **common)


def reed(name, alg=1, ratios=(1, 2, 1, 1), levels=(99, 74, 56, 60), attack=24, swell=20, fb=5, fx=("room",),
         vib=22, sustain=13, rel=9, **common):
    """A reed (algorithm 1): 1:2 gives a clarinet's odd harmonics, 1:1 a
    double reed's or a saxophone's full series."""
    if vib:
        common.update(vibrato(depth=vib, delay=0.35, hz=5.5, pms=4))
    return Voice(name, alg, [
        op(ratios[0], levels[0], env(attack, 3, sustain, 1, rel), vel=2),
        op(ratios[1], levels[1], env(swell, 5, sustain - 2, 1, rel), vel=3),
        op(ratios[2], levels[2], env(swell, 5, sustain - 3, 1, rel), vel=2),
        op(ratios[3], levels[3], env(swell, 0, 15, 0, rel)),
    ], fb=fb, fx=fx, **common)


WOODWINDS = [
    flute("Concert Flute"),
    flute("Breathy Flute", breath=64, body=36, chiff=8, vib=30),
    flute("Alto Flute", body=36, breath=54, ratio=0.5, attack=20, vib=22, air=4.0),
    flute("Bright Piccolo", body=0, bright=56, breath=46, ratio=2.0, attack=25, vib=24, fx=("plate",)),
    flute("Wooden Recorder", body=0, bright=50, breath=40, attack=26, chiff=16, vib=0, air=2.0, fx=("room",)),
    flute("Soft Ocarina", body=20, breath=36, attack=21, vib=14, air=5.0, transpose=36, fx=("room",)),
    flute("Flute Ensemble", body=0, bright=40, breath=40, vib=12, attack=18, air=2.0, fx=("widechorus", "hall")),
    reed("Solo Clarinet", ratios=(1, 2, 1, 1), levels=(99, 74, 48, 56), fb=3),
    reed("Mellow Clarinet", ratios=(1, 2, 1, 1), levels=(99, 64, 36, 44), fb=2, attack=21, vib=14),
    reed("Bass Clarinet", ratios=(0.5, 1, 0.5, 0.5), levels=(99, 74, 40, 56), fb=3, attack=22),
    reed("Solo Oboe", ratios=(1, 1, 3, 1), levels=(99, 76, 62, 66), fb=5, attack=25, vib=24),
    reed("English Horn", ratios=(1, 1, 2, 1), levels=(99, 70, 56, 62), fb=4, attack=23, vib=20),
    reed("Reedy Bassoon", ratios=(0.5, 0.5, 1.5 * 2, 0.5), levels=(99, 74, 52, 62), fb=5, attack=23, vib=10),
    reed("Breathy Alto Sax", ratios=(1, 1, 3, 1), levels=(99, 78, 54, 68), fb=6, attack=25, swell=21, vib=28),
    reed("Smoky Tenor Sax", ratios=(1, 1, 2, 1), levels=(99, 80, 50, 70), fb=6, attack=24, swell=20, vib=30,
         transpose=12),
    reed("Bright Soprano Sax", ratios=(1, 1, 4, 1), levels=(99, 76, 58, 64), fb=5, attack=26, vib=26,
         fx=("plate",)),
    reed("Honking Baritone Sax", ratios=(0.5, 0.5, 1, 0.5), levels=(99, 82, 56, 72), fb=7, attack=24, vib=16),
    reed("Growl Tenor Sax", ratios=(1, 1, 1.41, 1), levels=(99, 84, 48, 74), fb=7, attack=25, vib=24,
         fx=("drive", "room")),
    reed("Sax Section", alg=5, ratios=(1, 1, 1, 1), levels=(99, 78, 94, 74), fb=6, attack=24, vib=16,
         fx=("widechorus", "room")),
    reed("Blues Harmonica", ratios=(1, 1, 2, 1), levels=(99, 72, 66, 70), fb=6, attack=27, swell=24, vib=0,
         fx=("drive", "room")),
    reed("Chromatic Harmonica", ratios=(1, 1, 3, 1), levels=(99, 66, 58, 60), fb=5, attack=25, vib=20,
         fx=("room",)),
    reed("Woodwind Ensemble", alg=5, ratios=(1, 2, 1, 1), levels=(99, 66, 92, 60), fb=4, attack=22, vib=14,
         fx=("hall",)),
    reed("Clarinet Choir", alg=5, ratios=(1, 2, 0.5, 1), levels=(99, 68, 90, 56), fb=2, attack=21, vib=10,
         fx=("hall",)),
    reed("Contrabassoon", ratios=(0.5, 0.5, 2, 0.5), levels=(99, 70, 46, 56), fb=4, attack=21, vib=0,
         transpose=12, fx=("room",)),
]
