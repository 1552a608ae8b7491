"""Keyboards: Acoustic Keys, Electric Keys and Organs.

Each family is a recipe whose arguments are the few things a player hears
change (brightness, bite, decay, movement), and a table of its variations.
"""

from fmvoice import Voice, op, env, lfo_speed, tremolo, vibrato


# --- Electric keys -----------------------------------------------------------

def tine(name, body=64, bell=14.0, bell_level=56, decay=6, sustain=7, rel=7, bite=5, fb=3, trem=0,
         fx=("chorus", "room"), vel=2, bell_decay=14, bell_carrier=1.0, bell_carrier_level=90, attack=31, **common):
    """Two stacks (algorithm 5): a body of 1:1 whose modulator sets the
    warmth and its bite with velocity, and a tine: a carrier struck by a
    fast-fading high ratio that gives the ping."""
    am = 1 if trem else 0
    if trem:
        common.update(tremolo(depth=trem, hz=common.pop("trem_hz", 5.0)))
    return Voice(name, 5, [
        op(1, 99, env(attack, decay, sustain, 3, rel), vel=vel, rs=2, am=am),
        op(1, body, env(31, decay + 4, 4, 4, rel + 1), vel=bite),
        op(bell_carrier, bell_carrier_level, env(attack, decay + 1, sustain - 1, 3, rel), vel=vel, rs=2, am=am),
        op(bell, bell_level, env(31, bell_decay, 0, 0, 8), vel=5),
    ], fb=fb, fx=fx, **common)


def reed_piano(name, bark=66, second=44, decay=5, sustain=9, fb=2, trem=0, fx=("room",), vel=4, nasal=3.0,
               **common):
    """A reed struck by a hammer (algorithm 3): a 1:1 modulator that barks
    with velocity and a nasal third harmonic feeding the same carrier."""
    am = 1 if trem else 0
    if trem:
        common.update(tremolo(depth=trem, hz=common.pop("trem_hz", 5.5), ams=1))
    return Voice(name, 3, [
        op(1, 99, env(31, decay, sustain, 3, 8), vel=2, rs=2, am=am),
        op(1, bark, env(31, decay + 3, 6, 3, 8), vel=vel),
        op(nasal, second, env(31, decay + 7, 3, 4, 8), vel=vel),
        op(1, 60, env(31, decay + 5, 5, 4, 8), vel=vel),
    ], fb=fb, fx=fx, **common)


def clav(name, bright=70, snap=62, decay=8, rel=11, fb=5, ratio=3.0, fx=("phaser",), **common):
    """A struck string with a pickup (algorithm 4): thin and bright, short."""
    return Voice(name, 4, [
        op(1, 99, env(31, decay, 7, 5, rel), vel=3, rs=2),
        op(ratio, bright, env(31, decay + 4, 5, 5, rel), vel=5),
        op(1, 66, env(31, decay + 2, 6, 5, rel), vel=4),
        op(5, snap, env(31, decay + 1, 6, 5, rel), vel=3),
    ], fb=fb, fx=fx, **common)


ELECTRIC_KEYS = [
    tine("Warm Tine Piano", body=60, bell_level=50),
    tine("Bright Tine Piano", body=70, bell_level=66, bite=6, fb=4, fx=("phaser", "plate")),
    tine("Soft Tine Piano", body=50, bell_level=38, bite=3, fb=1, decay=5, fx=("chorus", "hall")),
    tine("Hard Tine Piano", body=76, bell_level=62, bite=7, fb=5, decay=7, fx=("room",)),
    tine("Tremolo Tine Piano", body=62, bell_level=52, trem=48, fx=("room",)),
    tine("Glassy Tine Piano", body=52, bell=17.27, bell_level=64, bell_decay=10, fx=("chorus", "plate")),
    # Its LFO moves nothing of its own; it sweeps Auto Pan Keys' pan.
    tine("Ballad Tine Piano", body=56, bell=17.27, bell_level=60, decay=3, sustain=10, rel=6, bell_decay=9,
         fx=("widechorus", "hall"), lfo_speed=lfo_speed(1.2)),
    tine("Bell Tine Piano", body=58, bell=3.46, bell_level=70, bell_decay=7, fx=("chorus", "plate")),
    # Dark: a felt-soft strike with hardly a bell, ringing on.
    tine("Dark Tine Piano", body=44, bell_level=22, bell=7.0, bite=2, fb=0, decay=4, sustain=9, rel=8, vel=1,
         attack=17, fx=("chorus", "room")),
    tine("Stage Tine Piano", body=68, bell_level=58, decay=7, sustain=6, fb=6, trem=30, trem_hz=6.5,
         fx=("drive", "room")),
    tine("Suitcase Tremolo Piano", body=58, bell_level=48, trem=70, trem_hz=4.0, fx=("chorus", "room")),
    # The tine an octave up and as loud as the body.
    tine("Octave Tine Piano", body=56, bell_level=44, bell_carrier=2.0, bell_carrier_level=97, decay=5, sustain=8,
         fx=("chorus", "room")),
    tine("Chorus Tine Keys", body=64, bell=10.0, bell_level=54, fb=2, decay=5, sustain=8,
         fx=("widechorus", "room")),
    reed_piano("Warm Reed Piano", bark=62, second=40),
    reed_piano("Barking Reed Piano", bark=76, second=54, vel=6, fb=4, fx=("drive", "room")),
    reed_piano("Tremolo Reed Piano", bark=66, second=46, trem=50, fx=("room",)),
    reed_piano("Soft Reed Piano", bark=48, second=26, decay=3, sustain=11, fb=0, nasal=2.0, vel=3,
               fx=("chorus", "room")),
    reed_piano("Nasal Reed Piano", bark=64, second=60, nasal=5.0, fb=3, fx=("room",)),
    clav("Funky Clav", bright=72, snap=64),
    clav("Muted Clav", bright=60, snap=48, decay=12, rel=13, fb=3, fx=("room",)),
    clav("Bright Pick Clav", bright=80, snap=70, ratio=4.0, fb=6, fx=("phaser", "room")),
    clav("Round Clav", bright=64, snap=40, ratio=2.0, fb=2, decay=7, fx=("chorus",)),
    Voice("Digital Glass Piano", 5, [
        op(1, 99, env(31, 6, 6, 3, 7), vel=3, rs=2), op(1, 72, env(31, 9, 4, 4, 8), vel=5),
        op(2, 86, env(31, 7, 5, 3, 7), vel=3, rs=2), op(5, 58, env(31, 12, 0, 0, 8), vel=5),
    ], fb=3, fx=("chorus", "plate")),
    Voice("Electric Grand Piano", 4, [
        op(1, 99, env(31, 6, 7, 3, 8), vel=3, rs=2, ls=12), op(2, 70, env(31, 9, 4, 4, 8), vel=5),
        op(3, 62, env(31, 10, 4, 4, 8), vel=4), op(1, 70, env(31, 7, 6, 3, 8), vel=4),
    ], fb=5, fx=("chorus", "room")),
    Voice("Electric Grand Chorus", 5, [
        op(1, 99, env(31, 6, 7, 3, 8), vel=3, rs=2, ls=10), op(1, 74, env(31, 9, 5, 4, 8), vel=5),
        op(2, 84, env(31, 7, 6, 3, 8), vel=3, rs=2), op(7, 52, env(31, 12, 2, 4, 8), vel=5),
    ], fb=4, fx=("widechorus", "room")),
    Voice("Vintage Key Bass Piano", 1, [
        op(1, 99, env(31, 7, 6, 4, 9), vel=2, rs=2), op(1, 74, env(31, 10, 4, 4, 9), vel=5),
        op(2, 52, env(31, 14, 2, 4, 9), vel=3), op(1, 60, env(31, 12, 3, 4, 9)),
    ], fb=4, fx=("room",), transpose=12),
    Voice("Toy Electric Piano", 5, [
        op(1, 99, env(31, 8, 4, 4, 8), vel=2, rs=2), op(3, 60, env(31, 12, 0, 0, 8), vel=4),
        op(2, 90, env(31, 9, 3, 4, 8), vel=2, rs=2), op(9, 50, env(31, 14, 0, 0, 8), vel=3),
    ], fx=("chorus", "room")),
    Voice("Velvet Electric Piano", 5, [
        op(1, 99, env(28, 4, 9, 2, 6), vel=2, rs=2), op(1, 48, env(29, 7, 6, 3, 6), vel=4),
        op(1, 92, env(28, 4, 9, 2, 6), vel=2, rs=2, det=5), op(4, 36, env(31, 12, 0, 0, 6), vel=3),
    ], fb=1, fx=("widechorus", "hall")),
]


# --- Acoustic keys -----------------------------------------------------------

def piano(name, hammer=72, second=70, body=64, decay=7, sustain=8, fb=4, ls=10, fx=("hall",), vel=5,
          second_ratio=2.0, hammer_ratio=1.0, rel=8, **common):
    """A hammered string (algorithm 4): a carrier struck by a 1:1 hammer,
    beside it a second partial whose own modulator adds the attack."""
    return Voice(name, 4, [
        op(1, 99, env(31, decay, sustain, 3, rel), vel=2, rs=2, ls=ls),
        op(hammer_ratio, hammer, env(31, decay + 3, 4, 4, rel), vel=vel),
        op(second_ratio, second, env(31, decay + 2, 5, 4, rel), vel=4),
        op(1, body, env(31, decay + 1, 5, 3, rel), vel=vel),
    ], fb=fb, fx=fx, **common)


def harpsichord(name, pluck=72, second=64, octave=56, fb=6, decay=9, fx=("plate",), ratio=4.0, **common):
    """A plucked string with no damping to speak of (algorithm 3)."""
    return Voice(name, 3, [
        op(1, 99, env(31, decay, 5, 5, 9), vel=1, rs=2),
        op(ratio, pluck, env(31, decay + 5, 2, 5, 9), vel=2),
        op(2, second, env(31, decay + 3, 4, 5, 9), vel=2),
        op(6, octave, env(31, decay + 3, 4, 5, 9), vel=2),
    ], fb=fb, fx=fx, **common)


def accordion(name, reed=74, buzz=58, fb=6, detune=5, trem=20, fx=("room",), attack=24, **common):
    """Free reeds blown by bellows (algorithm 2): steady, with a slow
    beating from the bellows."""
    common.update(tremolo(depth=trem, hz=6.0, ams=1))
    return Voice(name, 2, [
        op(1, 99, env(attack, 0, 15, 0, 9), vel=1, am=1),
        op(1, reed, env(attack, 0, 15, 0, 9), vel=2),
        op(3, buzz, env(attack, 3, 13, 0, 9), vel=2),
        op(1, 72, env(attack, 0, 15, 0, 9), det=detune),
    ], fb=fb, fx=fx, **common)


ACOUSTIC_KEYS = [
    piano("Concert Grand Piano"),
    piano("Bright Grand Piano", hammer=78, second=74, body=68, fb=5, vel=6, fx=("plate",)),
    piano("Mellow Grand Piano", hammer=62, second=60, body=54, fb=2, vel=4, decay=6, sustain=9),
    piano("Felt Soft Piano", hammer=54, second=52, body=46, fb=1, vel=3, decay=5, sustain=10, rel=7,
          fx=("hall",)),
    piano("Upright Parlour Piano", hammer=70, second=66, body=66, second_ratio=3.0, decay=8, fx=("room",)),
    piano("Rock Piano", hammer=80, second=76, body=72, fb=6, vel=6, decay=8, fx=("comp", "room")),
    piano("Ballad Piano", hammer=66, second=64, body=58, fb=3, decay=5, sustain=9, rel=7, fx=("bighall",)),
    # Two strings of each note tuned apart on purpose, a little either side
    # of the key.
    Voice("Honky Tonk Piano", 5, [
        op(1, 99, env(31, 7, 8, 3, 8), vel=2, rs=2, ls=10, det=2), op(1, 72, env(31, 10, 4, 4, 8), vel=5),
        op(1, 96, env(31, 7, 8, 3, 8), vel=2, rs=2, ls=10, det=4), op(2, 66, env(31, 9, 5, 4, 8), vel=5),
    ], fb=4, detuned=True, fx=("room",)),
    piano("Dark Studio Piano", hammer=58, second=50, body=54, fb=2, second_ratio=2.0, vel=5, decay=6, sustain=9,
          fx=("room",)),
    piano("Percussive Grand Piano", hammer=74, second=68, body=70, decay=10, sustain=5, rel=9, fb=5,
          fx=("hall",)),
    harpsichord("Baroque Harpsichord"),
    harpsichord("Bright Harpsichord", pluck=80, second=70, octave=64, fb=7, decay=10),
    harpsichord("Lute Stop Harpsichord", pluck=62, second=54, octave=40, fb=3, decay=11, ratio=3.0,
                fx=("room",)),
    Voice("Clavichord", 3, [
        op(1, 99, env(31, 11, 4, 6, 10), vel=4, rs=2), op(3, 66, env(31, 14, 2, 6, 10), vel=5),
        op(5, 50, env(31, 15, 1, 6, 10), vel=4), op(1, 64, env(31, 13, 3, 6, 10), vel=5),
    ], fb=4, fx=("smallroom",)),
    Voice("Sweet Celesta", 5, [
        op(1, 99, env(31, 7, 4, 4, 7), vel=2, rs=2), op(4, 52, env(31, 12, 0, 0, 7), vel=3),
        op(2, 78, env(31, 9, 3, 5, 7), vel=2, rs=2), op(7, 42, env(31, 14, 0, 0, 7), vel=3),
    ], fx=("plate",), transpose=36),
    Voice("Tinkly Toy Piano", 5, [
        op(1, 99, env(31, 9, 4, 5, 8), vel=1, rs=2), op(5, 62, env(31, 14, 0, 0, 8), vel=2),
        op(3, 92, env(31, 10, 3, 5, 8), vel=1, rs=2), op(7, 56, env(31, 15, 0, 0, 8), vel=2),
    ], fx=("room",)),
    # Musette: a second reed bank tuned above the first, on purpose.
    Voice("Musette Accordion", 5, [
        op(1, 99, env(24, 0, 15, 0, 9), vel=1), op(1, 72, env(24, 0, 15, 0, 9), vel=2),
        op(1, 96, env(24, 0, 15, 0, 9), vel=1, det=5), op(3, 56, env(24, 3, 13, 0, 9), vel=2),
    ], fb=5, detuned=True, fx=("room",)),
    accordion("Dry Accordion", reed=70, buzz=52, detune=3, trem=0, fb=5),
    accordion("Bandoneon", reed=64, buzz=40, fb=4, detune=4, trem=14, attack=20, fx=("hall",)),
    accordion("Bright Concertina", reed=80, buzz=66, fb=7, detune=4, trem=10, attack=27),
    Voice("Dulcet Harmonium", 2, [
        op(1, 99, env(18, 0, 15, 0, 8), vel=1), op(1, 66, env(16, 0, 15, 0, 8)),
        op(2, 50, env(16, 2, 13, 0, 8)), op(1, 58, env(16, 0, 15, 0, 8), det=4),
    ], fb=4, fx=("hall",)),
    piano("Tack Piano", hammer=84, second=78, body=74, fb=7, vel=6, decay=9, sustain=6, hammer_ratio=3.0,
          fx=("room",)),
]


# --- Organs ------------------------------------------------------------------

ORGAN_ENV = env(31, 0, 15, 0, 10)


def drawbars(name, ratios, levels, fb=0, waves=(0, 0, 0, 0), fx=("widechorus", "room"), click=None, perc=None,
             attack=31, rel=10, **common):
    """Four footages as four carriers (algorithm 8). perc = (operator,
    decay) makes that footage fade like a percussion tab."""
    ops = []
    for n in range(4):
        e = env(attack, 0, 15, 0, rel)
        if perc is not None and perc[0] == n + 1:
            e = env(31, perc[1], 0, 0, rel)
        ops.append(op(ratios[n], levels[n], e, wave=waves[n]))
    return Voice(name, 8, ops, fb=fb, fx=fx, **common)


def pipe_organ(name, ratios, levels, reed=0, fx=("cathedral",), attack=24, rel=7, chiff=0, **common):
    """Pipes (algorithm 7): three flue ranks, the fourth operator a reed or
    a chiff on the third."""
    return Voice(name, 7, [
        op(ratios[0], levels[0], env(attack, 0, 15, 0, rel)),
        op(ratios[1], levels[1], env(attack, 0, 15, 0, rel)),
        op(ratios[2], levels[2], env(attack, 0, 15, 0, rel)),
        op(ratios[3], reed or chiff, env(31, 0 if reed else 12, 15 if reed else 0, 0, rel)),
    ], fb=3 if reed else 0, fx=fx, **common)


ORGANS = [
    drawbars("Full Drawbar Organ", (1, 2, 3, 0.5), (99, 94, 86, 92)),
    drawbars("Gospel Drawbar Organ", (1, 2, 4, 0.5), (99, 96, 90, 96), fb=1, fx=("chorus2", "room"),
             **vibrato(depth=16, delay=0, hz=6.0, pms=4)),
    drawbars("Jazz Percussion Organ", (1, 2, 3, 0.5), (99, 82, 92, 86), perc=(3, 11), fx=("chorus", "room")),
    drawbars("Soft Ballad Organ", (1, 3, 0.5, 2), (99, 70, 90, 52), fx=("widechorus", "hall")),
    drawbars("Rock Overdrive Organ", (1, 0.5, 2, 4), (99, 99, 90, 84), waves=(0, 0, 2, 0), fb=2,
             fx=("tube", "chorus2", "room")),
    drawbars("Mellow Flute Organ", (1, 4, 2, 8), (99, 76, 50, 56), attack=26, fx=("hall",)),
    drawbars("Click Percussion Organ", (1, 0.5, 2, 8), (99, 88, 84, 80), perc=(4, 18), fx=("chorus", "room")),
    drawbars("Sine Drawbar Organ", (1, 2, 0.5, 3), (99, 60, 70, 48), fx=("room",)),
    drawbars("Bright Full Organ", (1, 2, 3, 4), (99, 96, 94, 92), waves=(2, 0, 4, 0), fb=2,
             fx=("widechorus", "hall")),
    drawbars("Fast Rotary Organ", (1, 2, 3, 0.5), (99, 90, 84, 90), fx=("chorus2", "room"),
             **vibrato(depth=30, delay=0, hz=6.5, pms=4)),
    drawbars("Slow Rotary Organ", (1, 2, 4, 0.5), (99, 88, 78, 90), fx=("chorus", "room"),
             **vibrato(depth=10, delay=0.5, hz=0.8, pms=4)),
    drawbars("Hollow Organ", (1, 3, 5, 0.5), (99, 84, 70, 80), fx=("widechorus", "room")),
    drawbars("Theatre Tremulant Organ", (1, 2, 0.5, 4), (99, 86, 90, 70), waves=(4, 0, 0, 0), fx=("hall",),
             **vibrato(depth=40, delay=0, hz=6.5, pms=4)),
    drawbars("Squeaky Combo Organ", (1, 2, 4, 3), (99, 84, 74, 62), waves=(2, 6, 4, 0), fb=0, fx=("chorus",),
             **vibrato(depth=26, delay=0, hz=6.0, pms=4)),
    Voice("Sixties Combo Organ", 7, [
        op(1, 99, ORGAN_ENV, wave=4), op(2, 82, ORGAN_ENV, wave=2), op(1, 92, ORGAN_ENV),
        op(1, 62, ORGAN_ENV),
    ], fb=6, fx=("room",), **vibrato(depth=18, delay=0, hz=6.5, pms=4)),
    Voice("Reedy Transistor Organ", 5, [
        op(1, 99, ORGAN_ENV), op(2, 74, ORGAN_ENV), op(1, 94, ORGAN_ENV), op(1, 70, ORGAN_ENV),
    ], fb=7, fx=("chorus", "room")),
    pipe_organ("Church Principal Organ", (1, 2, 4, 3), (99, 88, 76, 0), chiff=60),
    pipe_organ("Church Full Organ", (1, 2, 0.5, 1), (99, 94, 94, 0), reed=78, attack=26),
    pipe_organ("Chapel Flute Stops", (1, 2, 4, 1), (99, 74, 58, 0), chiff=72, attack=22, fx=("hall",)),
    pipe_organ("Bourdon Pipes", (0.5, 1, 3, 1), (99, 80, 56, 0), chiff=50, attack=20),
    pipe_organ("Trumpet Stop Organ", (1, 2, 4, 1), (99, 70, 52, 0), reed=88, attack=28),
    pipe_organ("Mixture Organ", (1, 3, 4, 8), (99, 90, 88, 0), chiff=40, attack=26),
    Voice("Reed Pump Organ", 2, [
        op(1, 99, env(20, 0, 15, 0, 8), am=1), op(1, 70, env(18, 0, 15, 0, 8)),
        op(4, 46, env(18, 2, 13, 0, 8)), op(2, 60, env(18, 0, 15, 0, 8)),
    ], fb=5, fx=("room",), **tremolo(depth=14, hz=5.0, ams=1)),
    Voice("Calliope Whistles", 5, [
        op(1, 99, env(26, 0, 15, 0, 9), vel=1), op(1, 40, env(20, 0, 15, 0, 9)),
        op(2, 80, env(26, 0, 15, 0, 9), vel=1), op(1, 24, env(20, 0, 15, 0, 9)),
    ], fb=7, fx=("room",), **vibrato(depth=36, delay=0, hz=6.0, pms=4)),
    drawbars("Synth Square Organ", (1, 3, 5, 2), (99, 88, 80, 66), waves=(0, 0, 0, 0), fb=0,
             fx=("phaser", "room")),
    drawbars("Octave Bass Organ", (0.5, 1, 2, 0.5), (99, 92, 70, 0), fx=("room",)),
]
