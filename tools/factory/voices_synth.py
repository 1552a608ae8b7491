"""Synthesizer sounds: Leads and Synth (stabs, plucks, comping and poly
keys)."""

from fmvoice import Voice, op, env, tremolo, vibrato

HELD = env(31, 0, 15, 0, 9)


def lead(name, alg=1, ratios=(1, 1, 1, 1), levels=(99, 72, 0, 60), fb=6, attack=31, rel=9, mono=True, glide=0,
         vib=24, vib_delay=0.3, fx=("echo",), waves=(0, 0, 0, 0), sweep=None, **common):
    """A solo line: held, mono with legato by default. sweep = (operator,
    decay rate, level it settles at) lets one modulator close like a
    filter envelope."""
    if vib:
        common.update(vibrato(depth=vib, delay=vib_delay, hz=5.5, pms=4))
    ops = []
    for n in range(4):
        e = env(attack if n == 0 else 31, 0, 15, 0, rel)
        if sweep is not None and sweep[0] == n + 1:
            e = env(31, sweep[1], sweep[2], 0, rel)
        ops.append(op(ratios[n], levels[n], e, wave=waves[n], vel=2 if n else 1))
    if mono:
        common.update(poly_mono=1, portamento_time=glide)
    return Voice(name, alg, ops, fb=fb, fx=fx, **common)


LEADS = [
    lead("Square Solo Lead", ratios=(1, 2, 1, 1), levels=(99, 70, 0, 0), fb=0),
    lead("Saw Solo Lead", levels=(99, 76, 0, 70), fb=7, fx=("chorus", "echo")),
    lead("Hard Sync Lead", ratios=(1, 3, 1, 1), levels=(99, 78, 0, 60), fb=6, sweep=(2, 5, 9)),
    lead("Soft Sine Lead", levels=(99, 34, 0, 0), fb=0, vib=30, fx=("longecho", "hall")),
    lead("Whistling Lead", levels=(99, 20, 0, 0), fb=0, attack=22, vib=40, vib_delay=0.35, transpose=48,
         fx=("plate",)),
    lead("Screaming Drive Lead", levels=(99, 82, 0, 76), fb=7, fx=("fuzz", "echo")),
    lead("Fifth Lead", alg=7, ratios=(1, 3, 1, 2), levels=(99, 86, 0, 0), fb=0, fx=("echo",)),
    lead("Octave Lead", alg=5, ratios=(1, 1, 2, 1), levels=(99, 64, 94, 56), fb=3, waves=(0, 0, 4, 0),
         fx=("chorus", "echo")),
    lead("Portamento Lead", levels=(99, 74, 0, 64), fb=6, glide=60, fx=("echo",)),
    lead("Bell Lead", alg=5, ratios=(1, 3.46, 1, 1), levels=(99, 66, 90, 56), fb=3, sweep=(2, 8, 6),
         fx=("pingpong", "hall")),
    lead("Brassy Lead", levels=(99, 80, 0, 70), fb=7, attack=26, sweep=(2, 4, 11), vib=28, fx=("room",)),
    lead("Reed Lead", ratios=(1, 2, 1, 1), levels=(99, 78, 0, 64), fb=5, vib=28, fx=("echo", "room")),
    lead("Hollow Lead", ratios=(1, 3, 1, 1), levels=(99, 60, 0, 0), fb=0, waves=(0, 2, 0, 0), fx=("echo",)),
    lead("Buzz Lead", ratios=(1, 1, 5, 1), levels=(99, 84, 60, 74), fb=7, vib=16, fx=("echo",)),
    lead("Pulse Lead", ratios=(1, 2, 3, 1), levels=(99, 76, 50, 0), fb=0, fx=("chorus", "echo")),
    lead("Glide Sine Lead", levels=(99, 0, 0, 0), fb=0, glide=70, vib=34, fx=("echo", "hall")),
    lead("Thin Nasal Lead", ratios=(1, 5, 1, 1), levels=(99, 66, 0, 0), fb=0, waves=(0, 4, 0, 0), fx=("echo",)),
    lead("Fat Detuned Lead", alg=5, ratios=(1, 1, 1, 1), levels=(99, 76, 96, 76), fb=7, fx=("chorus2", "echo")),
    lead("Chip Square Lead", ratios=(1, 2, 1, 1), levels=(99, 84, 0, 0), fb=0, waves=(4, 0, 0, 0), vib=0,
         fx=()),
    lead("Theremin Lead", levels=(99, 10, 0, 0), fb=0, attack=20, glide=40, vib=34, vib_delay=0.1,
         fx=("hall",)),
    lead("Crying Lead", levels=(99, 74, 0, 66), fb=6, sweep=(2, 3, 12), glide=35, vib=40, fx=("drive", "echo")),
    lead("Wah Lead", ratios=(1, 2, 1, 1), levels=(99, 80, 0, 60), fb=4, sweep=(2, 6, 7), fx=("phaser", "echo")),
    lead("Distorted Guitar Lead", ratios=(1, 3, 1, 1), levels=(99, 72, 0, 70), fb=7, vib=30, fx=("tube", "echo")),
    Voice("Talking Lead", 2, [
        op(1, 99, HELD), op(1, 70, HELD, am=1), op(3, 66, HELD, am=1), op(1, 50, HELD),
    ], fb=4, poly_mono=1, fx=("echo",), **tremolo(depth=88, hz=3.0, ams=3, wave=2)),
    lead("Metallic Lead", ratios=(1, 1.41, 1, 2.82), levels=(99, 76, 0, 60), fb=3, fx=("flanger", "echo")),
    lead("Mellow Solo Lead", levels=(99, 56, 0, 40), fb=3, attack=26, vib=28, fx=("chorus", "hall")),
    lead("Ocarina Lead", levels=(99, 28, 0, 0), ratios=(1, 2, 1, 1), fb=0, attack=24, waves=(0, 0, 0, 0),
         vib=20, fx=("room",), transpose=36),
    lead("Poly Saw Lead", levels=(99, 74, 0, 68), fb=7, mono=False, fx=("chorus", "echo")),
    lead("Spiky Pluck Lead", ratios=(1, 7, 1, 1), levels=(99, 84, 0, 40), fb=3, sweep=(2, 12, 3), vib=12,
         fx=("pingpong",)),
    lead("Vintage Mono Lead", ratios=(1, 1, 2, 1), levels=(99, 72, 44, 66), fb=6, glide=25, vib=22,
         fx=("chorus",)),
]


def synth(name, alg=5, ratios=(1, 1, 1, 1), levels=(99, 72, 94, 70), fb=5, decay=6, sustain=8, rel=8, mod_decay=9,
          mod_sustain=5, attack=31, vel=3, fx=("chorus", "room"), det=(3, 3, 3, 3), waves=(0, 0, 0, 0), **common):
    """Poly synth keys: the carriers' envelope is the amplifier's, the
    modulators' the filter's."""
    ops = []
    for n in range(4):
        carrier = levels[n] >= 86 or n == 0
        e = env(attack, decay, sustain, 3, rel) if carrier else env(31, mod_decay, mod_sustain, 3, rel)
        ops.append(op(ratios[n], levels[n], e, vel=2 if carrier else vel, det=det[n], wave=waves[n]))
    return Voice(name, alg, ops, fb=fb, fx=fx, **common)


SYNTH = [
    synth("Poly Saw Stab", levels=(99, 84, 96, 82), fb=7, decay=10, sustain=3, mod_decay=11, mod_sustain=4,
          fx=("chorus", "plate")),
    synth("Soft Poly Synth", ratios=(1, 2, 1, 1), levels=(99, 56, 94, 58), fb=3, decay=3, sustain=11,
          mod_decay=6, mod_sustain=8, attack=22, fx=("widechorus", "hall")),
    synth("Bright Poly Synth", levels=(99, 82, 96, 80), fb=7, decay=4, sustain=11, mod_decay=5, mod_sustain=9,
          fx=("widechorus", "room")),
    synth("Pluck Synth", ratios=(1, 2, 1, 1), levels=(99, 80, 94, 72), fb=5, decay=12, sustain=0, mod_decay=15,
          mod_sustain=0, rel=7, fx=("pingpong", "room")),
    synth("Bell Pluck", ratios=(1, 3.46, 1, 7), levels=(99, 70, 90, 56), fb=0, decay=9, sustain=2, mod_decay=11,
          mod_sustain=1, fx=("pingpong", "plate")),
    synth("Chord Stab", alg=6, ratios=(1, 1.41, 2, 3), levels=(99, 94, 90, 70), fb=4, decay=13, sustain=2,
          fx=("plate",)),
    synth("Digital Bell Keys", ratios=(1, 5, 2, 9), levels=(99, 64, 86, 50), fb=0, decay=5, sustain=7,
          mod_decay=8, mod_sustain=3, fx=("chorus", "plate")),
    synth("Glass Keys", ratios=(1, 3, 1, 7), levels=(99, 60, 92, 54), fb=1, decay=6, sustain=6, mod_decay=10,
          mod_sustain=2, fx=("widechorus", "hall")),
    synth("Hollow Poly Keys", ratios=(1, 3, 1, 5), levels=(99, 66, 92, 60), fb=0, decay=5, sustain=9,
          waves=(0, 2, 0, 2), fx=("chorus", "room")),
    synth("Square Comp", ratios=(1, 2, 1, 2), levels=(99, 74, 94, 74), fb=0, decay=9, sustain=5, mod_decay=9,
          mod_sustain=6, fx=("chorus", "room")),
    synth("Funky Synth Comp", ratios=(1, 2, 1, 2), levels=(99, 80, 92, 74), fb=2, decay=13, sustain=2,
          mod_decay=15, mod_sustain=0, vel=6, fx=("phaser", "room")),
    synth("Resonant Pluck", ratios=(1, 1, 1, 5), levels=(99, 84, 90, 70), fb=6, decay=10, sustain=1,
          mod_decay=8, mod_sustain=0, fx=("pingpong", "room")),
    synth("Sweep Poly", ratios=(1, 1, 1, 2), levels=(99, 78, 94, 74), fb=6, decay=3, sustain=12, mod_decay=3,
          mod_sustain=10, attack=22, fx=("phaser", "hall")),
    synth("Vintage Poly Keys", ratios=(1, 2, 1, 1), levels=(99, 76, 94, 72), fb=6, decay=8, sustain=6,
          mod_decay=10, mod_sustain=4, det=(3, 3, 3, 5), fx=("chorus2", "room")),
    synth("Metallic Keys", ratios=(1, 1.41, 1, 3.46), levels=(99, 74, 92, 64), fb=2, decay=7, sustain=6,
          mod_decay=9, mod_sustain=3, fx=("flanger", "room")),
    synth("Synth Harp Pluck", ratios=(1, 3, 2, 4), levels=(99, 70, 88, 60), fb=0, decay=10, sustain=2,
          mod_decay=14, mod_sustain=0, rel=6, waves=(0, 4, 0, 0), fx=("hall",)),
    synth("Arpeggio Pluck", ratios=(1, 2, 1, 3), levels=(99, 84, 92, 70), fb=5, decay=14, sustain=0,
          mod_decay=16, mod_sustain=0, rel=9, fx=("pingpong",)),
    synth("Pizzicato Synth", ratios=(1, 1, 2, 1), levels=(99, 70, 88, 64), fb=3, decay=12, sustain=1,
          mod_decay=14, mod_sustain=0, rel=10, fx=("room",)),
    synth("Bouncy Synth", ratios=(1, 0.5, 1, 2), levels=(99, 80, 92, 70), fb=5, decay=9, sustain=4,
          mod_decay=11, mod_sustain=2, vel=5, fx=("echo",)),
    synth("Dark Synth Keys", ratios=(1, 1, 0.5, 1), levels=(99, 60, 90, 54), fb=3, decay=5, sustain=9,
          mod_decay=6, mod_sustain=6, fx=("chorus", "hall")),
    synth("Warm Synth Keys", ratios=(1, 1, 2, 1), levels=(99, 66, 86, 60), fb=4, decay=4, sustain=10,
          mod_decay=7, mod_sustain=7, fx=("widechorus", "room")),
    synth("Detuned Poly", levels=(99, 76, 96, 76), fb=7, decay=4, sustain=11, mod_decay=6, mod_sustain=8,
          det=(3, 3, 3, 6), fx=("ensemble", "room")),
    Voice("Wobble Keys", 5, [
        op(1, 99, env(31, 4, 11, 3, 8), vel=2), op(1, 78, env(31, 0, 15, 0, 8), am=1),
        op(1, 94, env(31, 4, 11, 3, 8), vel=2), op(2, 70, env(31, 0, 15, 0, 8), am=1),
    ], fb=5, fx=("chorus", "room"), **tremolo(depth=84, hz=4.0, ams=3, wave=2)),
    synth("Percussive Organ Synth", alg=6, ratios=(1, 2, 3, 1), levels=(99, 92, 88, 60), fb=3, decay=8,
          sustain=6, fx=("chorus", "room")),
    synth("House Piano Stab", alg=5, ratios=(1, 1, 2, 7), levels=(99, 76, 92, 64), fb=4, decay=9, sustain=4,
          mod_decay=11, mod_sustain=2, fx=("comp", "plate")),
    Voice("Trance Gate Pad", 5, [
        op(1, 99, env(29, 2, 13, 1, 8), am=1), op(1, 76, env(31, 2, 12, 1, 8), vel=3),
        op(1, 96, env(29, 2, 13, 1, 8), am=1), op(1, 74, env(31, 2, 12, 1, 8), vel=3),
    ], fb=7, fx=("pingpong", "hall"), **tremolo(depth=99, hz=8.0, ams=3, wave=1)),
    synth("Noise Pluck", ratios=(1, 9, 1, 13), levels=(99, 78, 90, 76), fb=7, decay=13, sustain=0, mod_decay=16,
          mod_sustain=0, fx=("room",)),
    synth("Electro Clav Synth", alg=4, ratios=(1, 4, 1, 2), levels=(99, 80, 70, 76), fb=6, decay=10, sustain=4,
          mod_decay=12, mod_sustain=2, vel=5, fx=("phaser",)),
]
