#!/usr/bin/env python3
"""Sets each factory preset's level trim from a measurement: every voice's
chord loudness to the library's target, as far as its peak allows; every
Performance's loudest phrase (its chord, its fullest chord, and each
two-hand phrase at velocity 100 and 127 at the highest of its strikes)
under that phrase's peak limit, its chord no louder than the loudness
window around the voices' median allows (read as it is struck or held,
and over its loudest 400 ms: the louder reading holds it under the
window's top, the softer one over its bottom). The trims go into
levels.json, which make_factory.py applies (to a voice's carriers and Patch
Volume, to a Performance's Patch Volume). Loudness follows a trim almost
one for one, so two or three rounds of make, measure and level settle.

    python3 tools/factory/level_factory.py figures.json
    python3 tools/factory/level_factory.py --performances figures.json
    python3 tools/factory/level_factory.py --only "Effects/Echo Music Box" figures.json

--performances sets the Performances' trims alone and leaves every voice's
as it is; --only NAME (as the figures name a preset; given again for more)
sets the named presets' trims alone, so that mending one preset moves no
other. Either way the figures must hold the voices: a Performance's
loudness is held to their median.
"""

import json
import math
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
# A Performance's loudest phrase peaks this far under its limit (-1 dBFS,
# below 0 dBFS at velocity 127): a phrase's peak moves with the moment it
# is struck, by more than the measured moments show.
PERFORMANCE_CHORD_LIMIT_DBFS = -1.0
PERFORMANCE_HEADROOM_DB = 1.0
# A Performance's chord (C-E-G as a voice's, on every part's channel when
# it is multi-timbral) within this of the voices' median, kept this far
# inside it.
LOUDNESS_WINDOW_DB = 3.0
LOUDNESS_MARGIN_DB = 0.5


def settle(levels, figures, voices=True, only=None):
    """only: the names of the presets to level (all when None)."""
    changed = 0
    for name, f in figures["voices"].items() if voices else ():
        if only is not None and name not in only:
            continue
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
    median = figures["medianLufs"]
    for name, f in figures["performances"].items():
        if only is not None and name not in only:
            continue
        key = "Performances/" + name
        old = levels.get(key, 0.0)
        readings = (f["lufs"], f["loudestLufs"])
        louder, softer = max(readings), min(readings)
        peaks = [(f["peakDbfs"], PERFORMANCE_CHORD_LIMIT_DBFS), (f["fullestPeakDbfs"], PERFORMANCE_CHORD_LIMIT_DBFS)]
        peaks += [(p["peakDbfs"], p["limitDbfs"]) for p in f["phrases"]]
        step = min(limit - PERFORMANCE_HEADROOM_DB - peak for peak, limit in peaks)
        step = min(step, median + LOUDNESS_WINDOW_DB - LOUDNESS_MARGIN_DB - louder)
        # A cut is never rounded away: Patch Volume takes steps of 0.5 dB
        # down to the headroom; only a small raise is left alone.
        step = 0.0 if 0.0 < step <= LOUDNESS_DEAD_BAND else step
        new = max(-12.0, min(6.0, math.floor((old + step) * 2.0 + 1e-9) / 2.0))
        # The headroom gives way to the loudness window: a cut that would
        # take the chord under the window's margin stops there (to the
        # nearest half decibel) while every peak keeps half the headroom.
        # A one-part Performance has no balance to mend, and full hands on
        # eight voices peak well over its chord.
        floor = old + median - LOUDNESS_WINDOW_DB + LOUDNESS_MARGIN_DB - softer
        stop = round(floor * 2.0) / 2.0
        if new < stop <= old + min(limit - PERFORMANCE_HEADROOM_DB / 2.0 - peak for peak, limit in peaks):
            new = stop
        if abs(new - old) >= 0.25:
            changed += 1
        levels[key] = new
        # A cut that takes its chord under the window even so is no level's
        # to mend: its parts' balance (performances.py) is.
        under = floor - new
        if new < stop:
            print("%s: its loudest phrase leaves its chord %.1f dB too soft; balance its parts" % (name, under))
    return changed


def arguments(argv):
    """(--performances given, the names given to --only or None, the
    figures file)."""
    performances_only = False
    only = None
    rest = []
    words = iter(argv)
    for word in words:
        if word == "--performances":
            performances_only = True
        elif word == "--only":
            name = next(words, None)
            if name is None:
                sys.exit("level_factory.py: --only needs the name of a preset")
            only = (only or set()) | {name}
        else:
            rest.append(word)
    if len(rest) != 1:
        sys.exit("usage: level_factory.py [--performances] [--only NAME]... figures.json")
    return performances_only, only, rest[0]


if __name__ == "__main__":
    performances_only, only, figures_path = arguments(sys.argv[1:])
    with open(figures_path, encoding="utf-8") as f:
        figures = json.load(f)
    if not figures["voices"]:
        sys.exit("level_factory.py: %s holds no voices, whose median loudness the Performances keep to" % figures_path)
    unknown = sorted((only or set()) - set(figures["voices"]) - set(figures["performances"]))
    if unknown:
        sys.exit("level_factory.py: %s names no preset called %s" % (figures_path, ", ".join(unknown)))
    levels = {}
    if os.path.exists(LEVELS):
        with open(LEVELS, encoding="utf-8") as f:
            levels = json.load(f)
    # Presets that are gone take their trims with them.
    voices = {n for n in levels if not n.startswith("Performances/")} if performances_only else set(figures["voices"])
    known = voices | {"Performances/" + name for name in figures["performances"]}
    levels = {name: trim for name, trim in levels.items() if name in known}
    changed = settle(levels, figures, voices=not performances_only, only=only)
    with open(LEVELS, "w", encoding="utf-8", newline="\n") as out:
        json.dump(levels, out, indent=1, sort_keys=True)
        out.write("\n")
    print("%d trims moved by a quarter dB or more" % changed)
