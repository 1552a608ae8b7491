"""Bass: plucked, picked and slapped electric basses, the double bass, and
synthesizer basses from a pure sub to a growl."""

from fmvoice import Voice, op, env, tremolo, vibrato


def finger(name, pluck=70, thump=60, decay=7, sustain=10, fb=3, second=3.0, edge=46, rel=9, fx=(), vel=3,
           attack=31, **common):
    """A string plucked by a finger (algorithm 3): a 1:1 modulator for the
    round body, a higher partial feeding in the pluck's edge."""
    return Voice(name, 3, [
        op(1, 99, env(attack, decay, sustain, 3, rel), vel=2, rs=1),
        op(1, pluck, env(31, decay + 6, 5, 5, rel), vel=vel),
        op(second, edge, env(31, decay + 11, 0, 0, rel), vel=3),
        op(1, thump, env(31, decay + 8, 3, 5, rel), vel=vel),
    ], fb=fb, fx=fx, **common)


def picked(name, bite=74, click=58, decay=8, sustain=9, fb=5, click_ratio=5.0, rel=9, fx=(), **common):
    """A string hit with a pick (algorithm 4): brighter, with a click."""
    return Voice(name, 4, [
        op(1, 99, env(31, decay, sustain, 3, rel), vel=2),
        op(click_ratio, click, env(31, decay + 10, 0, 0, rel), vel=5),
        op(1, 72, env(31, decay + 3, 6, 4, rel), vel=3),
        op(2, bite, env(31, decay + 5, 4, 5, rel), vel=4),
    ], fb=fb, fx=fx, **common)


def synth_bass(name, alg=1, cutoff=80, env_amount=9, sustain=8, fb=6, ratios=(1, 1, 1, 1), rel=10, levels=None,
               fx=(), attack=31, **common):
    """A synthesizer bass: the modulators' decay stands in for a filter
    envelope (env_amount: how fast it closes), feedback for the saw."""
    levels = levels or (99, cutoff, cutoff - 16, cutoff - 6)
    return Voice(name, alg, [
        op(ratios[0], levels[0], env(attack, 4, 13, 2, rel), vel=1),
        op(ratios[1], levels[1], env(31, env_amount, sustain, 2, rel), vel=4),
        op(ratios[2], levels[2], env(31, env_amount + 2, max(0, sustain - 2), 2, rel), vel=2),
        op(ratios[3], levels[3], env(31, 0, 15, 0, rel)),
    ], fb=fb, fx=fx, **common)


BASS = [
    finger("Round Finger Bass"),
    # Deep: darker than Round (no edge) and muted, a thud that dies away;
    # Growl: a nasal fifth partial and more feedback, its brightness fading fast.
    finger("Deep Finger Bass", pluck=54, thump=48, edge=0, fb=0, decay=10, sustain=8, rel=6),
    finger("Growl Finger Bass", pluck=84, thump=74, edge=64, second=5.0, fb=6, vel=5, decay=8, sustain=8),
    Voice("Fretless Singing Bass", 3, [
        op(1, 99, env(28, 3, 12, 2, 8), vel=2), op(1, 70, env(20, 5, 10, 3, 8), vel=3),
        op(2, 44, env(18, 6, 8, 3, 8), vel=2), op(1, 56, env(22, 4, 10, 3, 8), vel=3),
    ], fb=2, fx=("chorus",), **vibrato(depth=24, delay=0.45, hz=5.0, pms=4)),
    Voice("Warm Upright Bass", 3, [
        op(1, 99, env(31, 6, 6, 5, 7), vel=2), op(1, 58, env(31, 14, 0, 0, 7), vel=4),
        op(0.5, 50, env(31, 10, 2, 4, 7), vel=3), op(2, 34, env(31, 16, 0, 0, 7), vel=3),
    ], fx=("room",)),
    finger("Jazz Walking Bass", pluck=66, thump=60, edge=44, second=2.0, decay=9, sustain=6, fb=1, rel=7,
           fx=("smallroom",)),
    finger("Muted Thumb Bass", pluck=60, thump=70, edge=20, decay=12, sustain=3, fb=2, rel=10),
    picked("Bright Pick Bass"),
    picked("Muted Pick Bass", bite=64, click=44, decay=11, sustain=5, fb=3),
    picked("Clicky Rock Bass", bite=80, click=70, fb=6, click_ratio=7.0, fx=("drive",)),
    picked("Punchy Studio Bass", bite=62, click=60, click_ratio=3.0, decay=6, sustain=11, fb=3, fx=("comp",)),
    Voice("Slap Pop Bass", 4, [
        op(1, 99, env(31, 9, 9, 4, 9), vel=2), op(3, 74, env(31, 16, 2, 6, 9), vel=6),
        op(1, 72, env(31, 10, 7, 4, 9), vel=3), op(5, 62, env(31, 20, 0, 0, 9), vel=4),
    ], fb=4, fx=("comp",)),
    Voice("Funk Thumb Bass", 4, [
        op(1, 99, env(31, 8, 10, 4, 10), vel=3), op(2, 76, env(31, 12, 4, 5, 10), vel=5),
        op(1, 76, env(31, 14, 6, 4, 10), vel=4), op(1, 62, env(31, 0, 15, 0, 10)),
    ], fb=6, fx=("comp",)),
    Voice("Round Sub Bass", 1, [
        op(1, 99, env(31, 2, 14, 1, 9)), op(1, 34, env(31, 8, 8, 2, 9), vel=2),
        op(1, 0, env()), op(1, 0, env()),
    ], transpose=12),
    Voice("Pure Sine Sub", 1, [
        op(0.5, 99, env(29, 0, 15, 0, 10)), op(1, 0, env()), op(1, 0, env()), op(1, 0, env()),
    ], poly_mono=1),
    synth_bass("Square Synth Bass", ratios=(1, 2, 1, 1), cutoff=78, fb=0, levels=(99, 78, 0, 0)),
    synth_bass("Saw Synth Bass", cutoff=82, fb=7),
    synth_bass("Resonant Acid Bass", cutoff=86, env_amount=7, sustain=5, fb=6, ratios=(1, 1, 3, 1),
               poly_mono=1, portamento_time=30, fx=("drive", "echo")),
    synth_bass("Rubber Synth Bass", cutoff=74, env_amount=12, sustain=3, fb=4, ratios=(1, 0.5, 1, 1)),
    synth_bass("Pluck Synth Bass", cutoff=84, env_amount=14, sustain=0, fb=5, rel=8),
    Voice("Wobble Bass", 1, [
        op(1, 99, env(31, 2, 14, 1, 10)), op(1, 84, env(31, 0, 15, 0, 10)),
        op(2, 62, env(31, 0, 15, 0, 10), am=1), op(1, 66, env(31, 0, 15, 0, 10)),
    ], fb=6, poly_mono=1, transpose=12, **tremolo(depth=90, hz=3.0, ams=3, wave=2)),
    synth_bass("Hollow Synth Bass", alg=5, levels=(99, 70, 90, 64), ratios=(1, 2, 1, 3), fb=2, sustain=10),
    synth_bass("Octave Synth Bass", alg=5, levels=(99, 74, 86, 70), ratios=(0.5, 1, 1, 1), fb=5, sustain=9),
    synth_bass("Detuned Unison Bass", alg=5, levels=(99, 78, 96, 78), ratios=(1, 1, 1, 1), fb=6, sustain=10,
               fx=("chorus2",)),
    synth_bass("Soft Analog Bass", cutoff=66, env_amount=8, sustain=10, fb=3, fx=()),
    synth_bass("Thumpy Electro Bass", cutoff=80, env_amount=16, sustain=2, fb=2, ratios=(1, 1, 1, 1),
               levels=(99, 80, 40, 50), rel=11),
    synth_bass("Growling Drive Bass", cutoff=84, env_amount=6, sustain=11, fb=6, ratios=(1, 1, 2, 1),
               fx=("fuzz",)),
    synth_bass("Mono Glide Bass", cutoff=80, env_amount=8, sustain=9, fb=6, poly_mono=1, portamento_time=55,
               portamento_mode=0),
    synth_bass("Pulse Synth Bass", ratios=(1, 2, 2, 1), cutoff=84, fb=0, levels=(99, 84, 60, 0), sustain=9),
    Voice("FM Metal Bass", 1, [
        op(1, 99, env(31, 6, 10, 3, 9), vel=2), op(1.41, 78, env(31, 9, 6, 3, 9), vel=4),
        op(3, 60, env(31, 12, 4, 3, 9)), op(1, 66, env(31, 0, 15, 0, 9)),
    ], fb=5),
    Voice("Bell Tone Bass", 5, [
        op(1, 99, env(31, 5, 11, 3, 9), vel=2), op(1, 62, env(31, 10, 5, 4, 9), vel=4),
        op(1, 80, env(31, 9, 4, 5, 9), vel=2), op(7, 56, env(31, 13, 0, 0, 9), vel=3),
    ], fb=0),
    Voice("Deep Dub Bass", 2, [
        op(0.5, 99, env(31, 3, 13, 2, 8)), op(1, 52, env(31, 10, 6, 3, 8), vel=3),
        op(1, 30, env(31, 12, 4, 3, 8)), op(0.5, 40, env(31, 0, 15, 0, 8)),
    ], fb=2, fx=("echo",)),
    Voice("Bright Digital Bass", 4, [
        op(1, 99, env(31, 7, 9, 4, 10), vel=2), op(4, 66, env(31, 11, 3, 4, 10), vel=5),
        op(1, 74, env(31, 8, 7, 4, 10), vel=3), op(2, 70, env(31, 0, 15, 0, 10)),
    ], fb=6),
    Voice("Woody Bowed Bass", 1, [
        op(1, 99, env(20, 2, 14, 1, 8), vel=1), op(1, 70, env(18, 4, 12, 1, 8), vel=2),
        op(2, 44, env(18, 4, 11, 1, 8)), op(1, 62, env(18, 0, 15, 0, 8)),
    ], fb=5, fx=("room",), **vibrato(depth=18, delay=0.35, hz=5.0, pms=4)),
    Voice("Breathy Tuba Bass", 1, [
        op(0.5, 99, env(22, 3, 13, 1, 8), vel=2), op(0.5, 66, env(19, 5, 10, 2, 8), vel=4),
        op(1, 40, env(20, 7, 8, 2, 8)), op(1, 54, env(18, 0, 15, 0, 8)),
    ], fb=3, fx=("room",)),
    Voice("Tremolo Organ Bass", 8, [
        op(1, 99, env(31, 0, 15, 0, 10), am=1), op(0.5, 86, env(31, 0, 15, 0, 10), am=1),
        op(2, 60, env(31, 9, 0, 0, 10)), op(1, 0, env()),
    ], **tremolo(depth=60, hz=6.0, ams=2)),
]
