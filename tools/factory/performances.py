"""The factory Performances as plans: which voice each part plays, where
and how, and the Performance's own effect (delay, pan or chord) and effect
chain. tarnwick_make_performances packs each plan into a file."""

from fmvoice import effects_json


def part(voice, notes, low=0, high=127, detune=7, shift=24, volume=99, pan=0, channel=None, lfo=None):
    out = {"voice": voice, "notes": notes, "low": low, "high": high, "detune": detune, "shift": shift,
           "volume": volume, "pan": pan}
    if channel is not None:
        out["channel"] = channel
    if lfo is not None:
        out["lfo"] = lfo
    return out


def performance(path, name, parts, fx=(), effect=0, multi=False, **effect_data):
    plan = {"path": path, "name": name, "parts": parts, "effects": effects_json(list(fx)), "effect": effect,
            "multiTimbral": multi}
    plan.update(effect_data)
    return plan


# Keys: C3 = 60. A split puts the lower part up to B2 (59).
MINOR7 = [[0, 3, 7, 10]] * 12

PLANS = [
    performance("Splits/Bass and Grand Piano.twp", "Bass Piano",
                [part("Bass/Round Finger Bass.twv", 2, high=59),
                 part("Acoustic Keys/Concert Grand Piano.twv", 6, low=60)], fx=["hall"]),
    performance("Splits/Bass and Tine Piano.twp", "Bass Tines",
                [part("Bass/Deep Finger Bass.twv", 2, high=54),
                 part("Electric Keys/Warm Tine Piano.twv", 6, low=55)], fx=["chorus", "room"]),
    performance("Splits/Cello and Flute.twp", "CelloFlute",
                [part("Strings and Pads/Solo Cello.twv", 3, high=59, volume=90),
                 part("Woodwinds/Concert Flute.twv", 5, low=60)], fx=["hall"]),
    performance("Splits/Walking Bass and Jazz Organ.twp", "Organ Bass",
                [part("Bass/Jazz Walking Bass.twv", 2, high=52, volume=92),
                 part("Organs/Jazz Percussion Organ.twv", 6, low=53)], fx=["widechorus", "room"]),
    performance("Layers/Piano and Strings.twp", "Pno Strngs",
                [part("Acoustic Keys/Concert Grand Piano.twv", 4),
                 part("Strings and Pads/Lush String Section.twv", 4, volume=80)], fx=["hall"]),
    performance("Layers/Tines and Pad.twp", "Tines Pad",
                [part("Electric Keys/Warm Tine Piano.twv", 4),
                 part("Strings and Pads/Warm Analog Pad.twv", 4, volume=78)], fx=["chorus", "bighall"]),
    performance("Layers/Brass and Strings.twp", "BrassStrng",
                [part("Brass/Big Band Brass.twv", 4),
                 part("Strings and Pads/Slow String Section.twv", 4, volume=84)], fx=["hall"]),
    performance("Layers/Bells over Glass.twp", "Bell Glass",
                [part("Bells and Mallets/Crystal Bells.twv", 4, detune=8, pan=-40),
                 part("Strings and Pads/Glass Pad.twv", 4, detune=6, pan=40, volume=86)], fx=["bighall"]),
    performance("Layers/Choir and Organ.twp", "ChoirOrgan",
                [part("Choir and Voice/Aah Choir.twv", 4),
                 part("Organs/Church Principal Organ.twv", 4, volume=78)], fx=["cathedral"]),
    performance("Effects/Echo Music Box.twp", "Echo Box",
                [part("Bells and Mallets/Music Box.twv", 8)], effect=1,
                delay={"time": 60, "shift": 36, "feedback": 4, "level": 80}, fx=["wetplate"]),
    # The pan effect moves parts on output I against parts on output II (a
    # part on both is left alone): the same voice on each side, swept by
    # the first part's LFO (its voice's LFO speed).
    performance("Effects/Auto Pan Keys.twp", "Pan Keys",
                [part("Electric Keys/Ballad Tine Piano.twv", 4, pan=-100),
                 part("Electric Keys/Ballad Tine Piano.twv", 4, pan=100)], effect=2,
                pan={"direction": 0, "select": 0, "range": 60}, fx=["room"]),
    performance("Effects/Minor Chord Stabs.twp", "ChordStabs",
                [part("Brass/Brass Stab Hit.twv", 8)], effect=3, chord=MINOR7, fx=["wetplate", "stabcomp"]),
    performance("Ensembles/Band on Eight Channels.twp", "Band",
                [part("Bass/Round Finger Bass.twv", 1, channel=0),
                 part("Acoustic Keys/Concert Grand Piano.twv", 1, channel=1),
                 part("Strings and Pads/Lush String Section.twv", 1, channel=2, pan=-30),
                 part("Brass/Big Band Brass.twv", 1, channel=3, pan=30),
                 part("Leads/Saw Solo Lead.twv", 1, channel=4),
                 part("Organs/Full Drawbar Organ.twv", 1, channel=5),
                 part("Bells and Mallets/Jazz Vibes.twv", 1, channel=6, pan=-50),
                 part("Percussion/Tight Snare.twv", 1, channel=9)], multi=True, fx=["room"]),
    performance("Ensembles/Unison Lead.twp", "Unison",
                [part("Leads/Saw Solo Lead.twv", 1, detune=d, pan=p, volume=84)
                 for d, p in [(4, -90), (5, -60), (6, -30), (7, -10), (7, 10), (8, 30), (9, 60), (10, 90)]],
                fx=["chorus", "echo"]),
]


def plans(levels):
    """The plans with each Performance's measured level trim as its Patch
    Volume."""
    out = []
    for plan in PLANS:
        trimmed = dict(plan)
        trimmed["volumeDb"] = levels.get("Performances/" + plan["path"][:-len(".twp")], 0.0)
        out.append(trimmed)
    return out
