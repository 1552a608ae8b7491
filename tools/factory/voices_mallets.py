"""Bells and Mallets: struck bars, tubes, plates and bells."""

from fmvoice import Voice, op, env, tremolo


def mallet(name, tone=56, overtone=4.0, decay=9, ring=2, second=1.0, second_level=70, rel=8, rs=2,
           strike=10.0, strike_level=44, fx=("room",), vel=2, am=0, tone_decay=8, **common):
    """A struck bar (algorithm 5): the bar's tone as a stack whose high
    modulator is the mallet's knock (fading tone_decay faster than the bar),
    beside it a second mode of the bar."""
    return Voice(name, 5, [
        op(1, 99, env(31, decay, ring, 6, rel), vel=vel, rs=rs, am=am),
        op(overtone, tone, env(31, decay + tone_decay, 0, 0, rel), vel=4),
        op(second, second_level, env(31, decay + 2, 0, 0, rel), vel=vel, rs=rs, am=am),
        op(strike, strike_level, env(31, decay + 10, 0, 0, rel), vel=3),
    ], fb=0, fx=fx, **common)


def bell(name, ratios=(1, 3.46, 2, 5.19), levels=(99, 74, 82, 62), decay=4, ring=6, rel=5, fx=("bighall",),
         alg=5, vel=3, **common):
    """A bell (algorithm 5): inharmonic modulators under the strike tone and
    the hum, ringing long."""
    return Voice(name, alg, [
        op(ratios[0], levels[0], env(31, decay, ring, 3, rel), rs=1),
        op(ratios[1], levels[1], env(31, decay + 2, ring - 2, 3, rel), vel=vel),
        op(ratios[2], levels[2], env(31, decay + 2, ring - 2, 3, rel)),
        op(ratios[3], levels[3], env(31, decay + 4, ring - 3, 3, rel), vel=vel),
    ], fb=0, fx=fx, **common)


BELLS_AND_MALLETS = [
    mallet("Warm Marimba", tone=54, overtone=4.0, strike=10.0, strike_level=40),
    # Bright: a hard mallet whose knock rings on with the bar, and a loud
    # fourth partial.
    mallet("Bright Marimba", tone=74, overtone=4.0, strike=14.0, strike_level=66, decay=10, ring=2, second=4.0,
           second_level=82, tone_decay=2),
    mallet("Bass Marimba", tone=50, overtone=4.0, strike=7.0, strike_level=34, decay=8, transpose=12),
    mallet("Soft Mallet Marimba", tone=44, overtone=3.0, strike=10.0, strike_level=22, decay=8, vel=3),
    mallet("Bright Xylophone", tone=62, overtone=3.0, second=3.0, second_level=80, strike=7.0,
           strike_level=52, decay=10, ring=2, rel=9, transpose=36),
    mallet("Wooden Xylophone", tone=54, overtone=3.0, second=4.0, second_level=60, strike=9.0,
           strike_level=40, decay=10, ring=1, rel=9),
    mallet("Soft Vibraphone", tone=50, overtone=4.0, second=4.0, second_level=40, strike=10.0,
           strike_level=34, decay=5, ring=6, rel=6, fx=("hall",)),
    mallet("Motor Vibraphone", tone=54, overtone=4.0, second=4.0, second_level=44, strike=10.0,
           strike_level=40, decay=5, ring=6, rel=6, am=1, fx=("hall",),
           **tremolo(depth=64, hz=5.0, ams=2)),
    mallet("Jazz Vibes", tone=60, overtone=4.0, second=4.0, second_level=52, strike=14.0, strike_level=46,
           decay=6, ring=5, rel=6, fx=("room",)),
    bell("Tubular Bells", ratios=(1, 3.46, 2, 5.19), levels=(99, 72, 84, 60), decay=4, ring=7),
    bell("Church Bells", ratios=(1, 1.41, 2, 2.82), levels=(99, 76, 84, 66), decay=3, ring=7, rel=4,
         fx=("cathedral",)),
    bell("Hand Bells", ratios=(1, 3, 2, 6.28), levels=(99, 60, 70, 48), decay=5, ring=6, rel=5, fx=("hall",)),
    bell("Crystal Bells", ratios=(1, 4, 3, 8), levels=(99, 78, 74, 64), decay=5, ring=5, rel=5,
         fx=("pingpong", "bighall")),
    bell("Ice Bells", ratios=(1, 7.05, 4, 12.56), levels=(99, 66, 70, 56), decay=6, ring=4, rel=5,
         fx=("shimmer", "bighall")),
    bell("Small Chimes", ratios=(2, 5.19, 3, 7.85), levels=(99, 60, 78, 52), decay=6, ring=5, rel=5,
         fx=("hall",), transpose=24),
    bell("Bright FM Bell", ratios=(1, 3.14, 1, 1.41), levels=(99, 84, 70, 80), decay=4, ring=6,
         rel=5, fx=("hall",)),
    bell("Chime Bar", ratios=(1, 4, 1, 10), levels=(99, 54, 60, 44), decay=5, ring=6, rel=5, fx=("room",)),
    bell("Temple Bell", ratios=(1, 1.41, 0.5, 2.82), levels=(99, 70, 80, 58), decay=3, ring=8, rel=3,
         fx=("cathedral",)),
    bell("Digital Bells", ratios=(1, 9, 2, 13), levels=(99, 64, 80, 54), decay=6, ring=5, rel=6,
         fx=("pingpong", "plate")),
    Voice("Glockenspiel", 5, [
        op(1, 99, env(31, 6, 3, 4, 6), rs=2), op(3.46, 60, env(31, 10, 0, 0, 6), vel=3),
        op(4, 70, env(31, 8, 2, 4, 6), rs=2), op(7, 46, env(31, 12, 0, 0, 6)),
    ], fx=("plate",), transpose=36),
    Voice("Music Box", 5, [
        op(1, 99, env(31, 7, 3, 4, 6), rs=2), op(5, 58, env(31, 12, 0, 0, 6), vel=3),
        op(1, 84, env(31, 9, 2, 4, 6), rs=2), op(9, 48, env(31, 14, 0, 0, 6)),
    ], fx=("plate",), transpose=36),
    Voice("Toy Bells", 5, [
        op(1, 99, env(31, 8, 2, 5, 7), rs=2), op(2.82, 66, env(31, 12, 0, 0, 7), vel=3),
        op(3, 80, env(31, 9, 2, 5, 7), rs=2), op(6.28, 56, env(31, 13, 0, 0, 7)),
    ], fx=("room",), transpose=36),
    Voice("Glass Harmonica", 7, [
        op(1, 99, env(16, 2, 13, 1, 5), am=1), op(2, 60, env(18, 3, 11, 1, 5)),
        op(3, 56, env(18, 3, 11, 1, 5)), op(5, 30, env(18, 3, 10, 1, 5)),
    ], fx=("hall",), **tremolo(depth=40, hz=4.5, ams=1)),
    Voice("Metal Bars", 5, [
        op(1, 99, env(31, 5, 5, 3, 6), rs=2), op(4.24, 68, env(31, 9, 2, 3, 6), vel=3),
        op(2.82, 72, env(31, 6, 4, 3, 6), rs=2), op(7.05, 54, env(31, 11, 0, 0, 6), vel=3),
    ], fx=("room",)),
    Voice("Celeste Bells", 5, [
        op(1, 99, env(31, 6, 4, 3, 6), rs=2), op(2, 52, env(31, 10, 0, 0, 6), vel=3),
        op(4, 74, env(31, 7, 3, 3, 6), rs=2), op(1, 40, env(31, 9, 1, 3, 6)),
    ], fx=("plate",), transpose=36),
    Voice("Tuned Gongs", 5, [
        op(1, 99, env(31, 3, 8, 2, 4)), op(1.41, 60, env(31, 5, 6, 2, 4), vel=3),
        op(0.5, 84, env(31, 4, 7, 2, 4)), op(2.82, 54, env(31, 6, 5, 2, 4), vel=3),
    ], fb=2, fx=("bighall",)),
    Voice("Bell Tree Shimmer", 6, [
        op(4, 99, env(31, 7, 4, 4, 5), rs=3), op(6, 90, env(31, 8, 3, 4, 5), rs=3),
        op(9, 80, env(31, 9, 2, 4, 5), rs=3), op(7.05, 40, env(31, 10, 0, 0, 5)),
    ], fx=("shimmer", "hall")),
    Voice("Soft Bell Keys", 5, [
        op(1, 99, env(31, 5, 7, 3, 6), vel=2, rs=2), op(3.46, 50, env(31, 9, 3, 3, 6), vel=4),
        op(1, 80, env(31, 6, 6, 3, 6), vel=2, rs=2), op(2, 46, env(31, 8, 4, 3, 6), vel=4),
    ], fx=("chorus", "hall")),
]
