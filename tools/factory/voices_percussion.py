"""Percussion and Sound Effects: drums and hand percussion on fixed
frequencies (the same sound on every key, as a drum is) or following the
key (toms, congas, timpani), and sounds that are no instrument at all."""

from fmvoice import Voice, op, env, hz, tremolo, vibrato

HIT = env(31, 14, 0, 0, 10)
HELD = env(31, 0, 15, 0, 9)


def drum(name, body_hz, click_hz, body_decay=14, click_decay=20, click_level=70, noise=0, noise_decay=16, fb=7,
         rel=10, fx=(), tone_level=0, tone_hz=None, **common):
    """A drum (algorithm 5): a body struck by a click, beside it a noisy
    stack (the feedback operator driving a carrier) for the snare or the
    skin's rattle."""
    return Voice(name, 5, [
        op(level=99, env=env(31, body_decay, 0, 0, rel), vel=2, rs=0, **hz(body_hz)),
        op(level=click_level, env=env(31, click_decay, 0, 0, rel), vel=3, **hz(click_hz)),
        op(level=noise or tone_level, env=env(31, noise_decay, 0, 0, rel), vel=2, rs=0,
           **hz(tone_hz or body_hz * 1.5)),
        op(level=noise and 96, env=env(31, noise_decay - 2, 0, 0, rel), **hz(5000)),
    ], fb=fb if noise else 0, fx=fx, **common)


def metal(name, decay=12, rel=10, freqs=(6000, 4000, 7200, 8900), levels=(99, 92, 90, 96), fb=7, alg=1,
          fx=(), **common):
    """Metal (cymbals, hats): high, inharmonic fixed frequencies modulating
    each other, noise from the feedback."""
    return Voice(name, alg, [
        op(level=levels[n], env=env(31, decay if n == 0 else decay + 1, 0, 0, rel), rs=0, vel=2 if n == 0 else 0,
           **hz(freqs[n])) for n in range(4)
    ], fb=fb, fx=fx, **common)


def tuned_drum(name, ratio=1.0, skin=66, skin_ratio=1.41, decay=13, rel=10, fb=4, fx=("room",), **common):
    """A drum with a pitch that follows the key (algorithm 1)."""
    return Voice(name, 1, [
        op(ratio, 99, env(31, decay, 0, 0, rel), vel=2, rs=0), op(skin_ratio, skin, env(31, decay + 3, 0, 0, rel),
                                                                    vel=3),
        op(1, 0, env()), op(1, 40, env(31, decay + 5, 0, 0, rel)),
    ], fb=fb, fx=fx, **common)


PERCUSSION = [
    drum("Deep Kick", 45, 90, body_decay=13, click_decay=19, click_level=74),
    drum("Punchy Kick", 60, 180, body_decay=15, click_decay=21, click_level=80, fx=("comp",)),
    drum("Electro Kick", 50, 100, body_decay=11, click_decay=17, click_level=66),
    drum("Tight Snare", 190, 380, body_decay=16, click_decay=19, noise=94, noise_decay=16, fx=("smallroom",)),
    drum("Fat Snare", 160, 320, body_decay=14, click_decay=18, noise=99, noise_decay=14, fx=("plate",)),
    drum("Brush Snare", 200, 400, body_decay=18, click_decay=22, click_level=40, noise=90, noise_decay=13,
         fx=("room",)),
    drum("Rim Shot", 420, 1700, body_decay=19, click_decay=21, click_level=80, tone_level=80, tone_hz=900,
         fx=("smallroom",)),
    Voice("Hand Clap", 5, [
        op(level=99, env=env(31, 15, 0, 0, 10), rs=0, vel=2, **hz(1100)),
        op(level=92, env=env(31, 15, 0, 0, 10), **hz(3400)),
        op(level=96, env=env(31, 16, 0, 0, 10), rs=0, vel=2, **hz(1500)),
        op(level=94, env=env(31, 16, 0, 0, 10), **hz(4700)),
    ], fb=7, fx=("room",)),
    metal("Closed Hi-Hat", decay=17, rel=13),
    metal("Open Hi-Hat", decay=12, rel=9),
    metal("Pedal Hi-Hat", decay=17, rel=12, freqs=(5200, 3500, 6600, 8200), levels=(99, 86, 86, 90)),
    metal("Crash Cymbal", decay=7, rel=6, freqs=(4400, 3100, 6900, 9800), fx=("hall",)),
    metal("Ride Cymbal", decay=9, rel=7, freqs=(3600, 5300, 2400, 7600), levels=(99, 80, 84, 70), fb=5,
          fx=("room",)),
    tuned_drum("High Tom", ratio=1.0, skin=64, decay=13),
    tuned_drum("Low Tom", ratio=0.5, skin=62, decay=12, transpose=12),
    tuned_drum("Electronic Tom", ratio=1.0, skin=40, skin_ratio=0.5, decay=11, fb=0, fx=("plate",)),
    tuned_drum("Conga", ratio=1.0, skin=70, skin_ratio=2.0, decay=14, fb=3, fx=("room",)),
    tuned_drum("Bongo", ratio=2.0, skin=68, skin_ratio=3.0, decay=14, fb=3, fx=("room",)),
    tuned_drum("Timbale", ratio=2.0, skin=76, skin_ratio=2.82, decay=13, fb=6, fx=("room",)),
    tuned_drum("Orchestral Timpani", ratio=0.5, skin=60, skin_ratio=1.0, decay=7, rel=6, fb=2,
               fx=("hall",), transpose=12),
    Voice("Cowbell", 5, [
        op(level=99, env=env(31, 13, 0, 0, 10), rs=0, vel=2, **hz(560)),
        op(level=60, env=env(31, 14, 0, 0, 10), **hz(1200)),
        op(level=92, env=env(31, 13, 0, 0, 10), rs=0, vel=2, **hz(840)),
        op(level=50, env=env(31, 14, 0, 0, 10), **hz(1900)),
    ], fx=("room",)),
    Voice("Wood Block", 1, [
        op(level=99, env=env(31, 17, 0, 0, 11), vel=2, rs=0, **hz(900)),
        op(level=62, env=env(31, 20, 0, 0, 11), vel=2, **hz(3100)),
        op(level=0, env=env()), op(level=0, env=env()),
    ], fx=("room",)),
    Voice("Claves", 1, [
        op(level=99, env=env(31, 16, 0, 0, 11), vel=2, rs=0, **hz(2500)),
        op(level=40, env=env(31, 19, 0, 0, 11), **hz(5000)),
        op(level=0, env=env()), op(level=0, env=env()),
    ], fx=("room",)),
    metal("Shaker", decay=16, rel=12, freqs=(7600, 9200, 5400, 11000), levels=(99, 90, 88, 96), alg=5),
    metal("Tambourine", decay=13, rel=10, freqs=(5800, 7400, 9100, 4200), levels=(99, 94, 92, 90), alg=3,
          fx=("room",)),
    Voice("Triangle", 5, [
        op(level=99, env=env(31, 5, 3, 3, 5), rs=0, **hz(3900)), op(level=54, env=env(31, 8, 0, 0, 5), **hz(9700)),
        op(level=86, env=env(31, 6, 2, 3, 5), rs=0, **hz(6100)), op(level=40, env=env(31, 9, 0, 0, 5), **hz(12100)),
    ], fx=("hall",)),
]


SOUND_EFFECTS = [
    Voice("Ocean Surf", 1, [
        op(level=99, env=env(12, 3, 12, 2, 3), rs=0, am=1, **hz(2200)),
        op(level=99, env=env(6, 0, 15, 0, 3), **hz(7000)),
        op(level=99, env=env(6, 0, 15, 0, 3), **hz(9000)),
        op(level=99, env=env(6, 0, 15, 0, 3), **hz(11000)),
    ], fb=7, fx=("hall",), **tremolo(depth=60, hz=0.15, ams=2, wave=2)),
    Voice("Howling Wind", 1, [
        op(level=99, env=env(9, 0, 15, 0, 4), rs=0, am=1, **hz(700)),
        op(level=96, env=env(9, 0, 15, 0, 4), am=1, **hz(1400)),
        op(level=99, env=env(9, 0, 15, 0, 4), **hz(4000)),
        op(level=99, env=env(9, 0, 15, 0, 4), **hz(5600)),
    ], fb=7, fx=("bighall",), **tremolo(depth=76, hz=0.8, ams=3, wave=3)),
    Voice("Thunder Rumble", 2, [
        op(level=99, env=env(25, 4, 8, 3, 3), rs=0, am=1, **hz(70)),
        op(level=99, env=env(20, 3, 10, 3, 3), **hz(220)),
        op(level=99, env=env(20, 3, 10, 3, 3), **hz(3000)),
        op(level=99, env=env(20, 0, 15, 0, 3), **hz(5000)),
    ], fb=7, fx=("cathedral",), **tremolo(depth=70, hz=2.0, ams=3, wave=3)),
    Voice("Laser Zap", 1, [
        op(1, 99, env(31, 8, 0, 0, 9)), op(3.46, 84, env(31, 6, 0, 0, 9)),
        op(1, 0, env()), op(1, 60, HELD),
    ], fb=6, fx=("echo",), **vibrato(depth=99, delay=0, hz=30.0, pms=7, wave=0)),
    Voice("Sci-Fi Sweep", 1, [
        op(1, 99, env(14, 0, 15, 0, 5)), op(2, 90, env(8, 0, 15, 0, 5)),
        op(5, 70, env(6, 0, 15, 0, 5)), op(1, 70, HELD),
    ], fb=5, fx=("flanger", "bighall"), **vibrato(depth=70, delay=0, hz=0.5, pms=6, wave=2)),
    Voice("Helicopter Blades", 2, [
        op(level=99, env=HELD, rs=0, am=1, **hz(190)), op(level=99, env=HELD, **hz(1000)),
        op(level=70, env=HELD, **hz(2200)), op(level=99, env=HELD, **hz(600)),
    ], fb=7, **tremolo(depth=99, hz=14.0, ams=3, wave=1)),
    Voice("Old Telephone Ring", 1, [
        op(level=99, env=env(31, 0, 15, 0, 12), rs=0, am=1, **hz(1700)),
        op(level=44, env=env(31, 0, 15, 0, 12), **hz(1100)), op(level=0, env=env()), op(level=0, env=env()),
    ], **tremolo(depth=99, hz=20.0, ams=3, wave=1)),
    Voice("Alarm Siren", 1, [
        op(1, 99, env(31, 0, 15, 0, 12), rs=0), op(2, 46, env(31, 0, 15, 0, 12)), op(1, 0, env()), op(1, 0, env()),
    ], **vibrato(depth=90, delay=0, hz=1.0, pms=6, wave=2)),
    Voice("Bird Chirps", 1, [
        op(4, 99, env(31, 10, 4, 6, 11), rs=0, am=1), op(2, 30, env(31, 12, 0, 0, 11)),
        op(1, 0, env()), op(1, 0, env()),
    ], fx=("hall",), **vibrato(depth=80, delay=0, hz=20.0, pms=6, wave=0)),
    Voice("Space Ship Hum", 2, [
        op(0.5, 99, HELD), op(0.5, 80, HELD, am=1), op(3.14, 66, HELD), op(0.5, 70, HELD),
    ], fb=5, fx=("flanger", "hall"), **tremolo(depth=50, hz=2.0, ams=2)),
    Voice("Radio Static", 1, [
        op(level=99, env=HELD, rs=0, am=1, **hz(3000)), op(level=99, env=HELD, **hz(9000)),
        op(level=99, env=HELD, **hz(12000)), op(level=99, env=HELD, **hz(15000)),
    ], fb=7, **tremolo(depth=90, hz=45.0, ams=3, wave=3)),
    Voice("Robot Computer", 1, [
        op(2, 99, env(31, 0, 15, 0, 11), rs=0), op(3, 60, env(31, 0, 15, 0, 11)), op(1, 0, env()),
        op(1, 0, env()),
    ], fx=("echo",), **vibrato(depth=99, delay=0, hz=10.0, pms=7, wave=3)),
    Voice("Bubble Pops", 1, [
        op(1, 99, env(31, 14, 0, 0, 11)), op(0.5, 70, env(31, 12, 0, 0, 11)), op(1, 0, env()), op(1, 0, env()),
    ], fx=("room",), **vibrato(depth=99, delay=0, hz=12.0, pms=7, wave=0)),
    Voice("Water Drop", 1, [
        op(1, 99, env(31, 12, 0, 0, 9), rs=0), op(0.5, 82, env(31, 17, 0, 0, 9)), op(1, 0, env()), op(1, 0, env()),
    ], fx=("room",), transpose=36),
    Voice("Engine Drone", 2, [
        op(level=99, env=HELD, rs=0, **hz(60)), op(level=90, env=HELD, **hz(120)),
        op(level=80, env=HELD, **hz(185)), op(level=96, env=HELD, **hz(30)),
    ], fb=7, fx=("room",)),
    Voice("Impact Boom", 5, [
        op(level=99, env=env(31, 6, 0, 0, 5), rs=0, **hz(40)), op(level=80, env=env(31, 12, 0, 0, 5), **hz(80)),
        op(level=92, env=env(31, 9, 0, 0, 5), rs=0, **hz(300)), op(level=99, env=env(31, 8, 0, 0, 5), **hz(4000)),
    ], fb=7, fx=("cathedral",)),
    Voice("Sonar Ping", 1, [
        op(1, 99, env(31, 3, 6, 2, 3), rs=0), op(1, 24, env(31, 12, 0, 0, 3)), op(1, 0, env()), op(1, 0, env()),
    ], fx=("longecho", "cathedral"), transpose=36),
    Voice("Glitch Noise", 1, [
        op(1, 99, HELD, am=1), op(9.87, 86, HELD), op(15.7, 80, HELD), op(1, 90, HELD),
    ], fb=7, fx=("pingpong",), **tremolo(depth=70, hz=10.0, ams=3, wave=3)),
    Voice("UFO Warble", 1, [
        op(1, 99, env(20, 0, 15, 0, 6)), op(1.41, 70, env(20, 0, 15, 0, 6)), op(1, 0, env()), op(1, 0, env()),
    ], fx=("longecho", "hall"), **vibrato(depth=80, delay=0, hz=6.0, pms=6, wave=2)),
    Voice("Rain Noise", 8, [
        op(level=99, env=env(10, 0, 15, 0, 3), rs=0, am=1, **hz(4500)), op(level=90, env=HELD, am=1, **hz(6200)),
        op(level=0, env=env()), op(level=99, env=env(10, 0, 15, 0, 3), **hz(9800)),
    ], fb=7, fx=("hall",), **tremolo(depth=80, hz=50.0, ams=3, wave=3)),
    Voice("Wind Chimes", 8, [
        op(level=80, env=env(31, 4, 4, 2, 3), rs=0, **hz(2100)), op(level=74, env=env(31, 5, 3, 2, 3), **hz(2650)),
        op(level=72, env=env(31, 6, 3, 2, 3), rs=0, **hz(3370)), op(level=68, env=env(31, 7, 2, 2, 3), **hz(4480)),
    ], fx=("pingpong", "bighall")),
]
