#!/usr/bin/env python3
"""Sets each factory preset's level trim from a measurement: every voice's
chord loudness to the library's target, as far as its peak allows; every
Performance's loudest phrase (its fullest chord, a bass note and a chord,
two chords, each of these two at the highest of its strikes) under the
peak limit. The trims go into
levels.json, which make_factory.py applies (to a voice's carriers and Patch
Volume, to a Performance's Patch Volume). Loudness follows a trim almost
one for one, so two or three rounds of make, measure and level settle.

    python3 tools/factory/level_factory.py figures.json
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LEVELS = os.path.join(HERE, "levels.json")

# Every voice's chord aims at this loudness (K-weighted, LUFS): a level at
# which nearly every voice's peak stays under the limit below.
TARGET_LUFS = -14.0
# Peaks are kept this far under the measurement's limits (-1 dBFS for the
# chord, 0 dBFS as a part voice), for the rounding of the trims.
CHORD_PEAK_DBFS = -1.6
PART_PEAK_DBFS = -0.6
LOUDNESS_DEAD_BAND = 0.5
# A Performance's loudest phrase peaks here: several parts at once, or two
# hands, have the loudness of a voice's chord and more.
PERFORMANCE_PEAK_DBFS = -2.0
PERFORMANCE_PHRASES = ("peakDbfs", "bassAndChordPeakDbfs", "twoChordsPeakDbfs")


def settle(levels, figures):
    changed = 0
    for name, f in figures["voices"].items():
        old = levels.get(name, 0.0)
        # Within half a decibel of the target a voice is left alone: its trim
        # lands on steps of 0.75 dB (carriers) and 0.5 dB (Patch Volume), and
        # chasing the remainder would only move it to and fro.
        step = TARGET_LUFS - f["lufs"]
        step = 0.0 if abs(step) <= LOUDNESS_DEAD_BAND else step
        step = min(step, CHORD_PEAK_DBFS - f["peakDbfs"], PART_PEAK_DBFS - f["partPeakDbfs"])
        # Beyond what carriers and Patch Volume can give a trim only winds up.
        new = max(-30.0, min(12.0, round((old + step) * 4.0) / 4.0))
        if abs(new - old) >= 0.25:
            changed += 1
        levels[name] = new
    for name, f in figures["performances"].items():
        key = "Performances/" + name
        old = levels.get(key, 0.0)
        step = PERFORMANCE_PEAK_DBFS - max(f[phrase] for phrase in PERFORMANCE_PHRASES)
        step = 0.0 if abs(step) <= LOUDNESS_DEAD_BAND else step
        levels[key] = max(-12.0, min(6.0, round((old + step) * 2.0) / 2.0))
    return changed


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        figures = json.load(f)
    levels = {}
    if os.path.exists(LEVELS):
        with open(LEVELS, encoding="utf-8") as f:
            levels = json.load(f)
    # Presets that are gone take their trims with them.
    known = set(figures["voices"]) | {"Performances/" + name for name in figures["performances"]}
    levels = {name: trim for name, trim in levels.items() if name in known}
    changed = settle(levels, figures)
    with open(LEVELS, "w", encoding="utf-8", newline="\n") as out:
        json.dump(levels, out, indent=1, sort_keys=True)
        out.write("\n")
    print("%d trims moved by a quarter dB or more" % changed)
