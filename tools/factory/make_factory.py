#!/usr/bin/env python3
"""Writes the factory presets under editor/library/factory/: the voices in
Voices/<Category>/ and the Performances in Performances/<Category>/.

The voices are the tables of the voices_*.py modules beside this file, one
row per voice in the voice record's own terms; performances.py holds the
Performances as plans (which voice each part plays, where and how), which
the program's own tool packs into files, so build it first. levels.json
holds each preset's level trim in dB, found by measuring (level_factory.py);
a voice takes it on its carriers' output levels and Patch Volume, a
Performance on its Patch Volume. The files written are committed and
compiled into the program. The built-in Init voice and Init Performances
are the program's own and are not written here.

    cmake --build build --target tarnwick_make_performances tarnwick_render tarnwick_measure_factory
    python3 tools/factory/make_factory.py
    build/tools/factory/tarnwick_measure_factory --render build/tools/tarnwick_render \\
        --factory editor/library/factory --report report.md --figures figures.json
    python3 tools/factory/level_factory.py figures.json    # then make and measure again
"""

import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from fmvoice import unique_unit_names  # noqa: E402
import performances  # noqa: E402
import voices_bass  # noqa: E402
import voices_keys  # noqa: E402
import voices_mallets  # noqa: E402
import voices_percussion  # noqa: E402
import voices_plucked  # noqa: E402
import voices_strings  # noqa: E402
import voices_synth  # noqa: E402
import voices_winds  # noqa: E402

ROOT = os.path.join(HERE, "..", "..")
FACTORY = os.path.join(ROOT, "editor", "library", "factory")
LEVELS = os.path.join(HERE, "levels.json")

# Category -> its voices, in the order the menus show categories.
CATEGORIES = {
    "Acoustic Keys": voices_keys.ACOUSTIC_KEYS,
    "Electric Keys": voices_keys.ELECTRIC_KEYS,
    "Organs": voices_keys.ORGANS,
    "Bass": voices_bass.BASS,
    "Brass": voices_winds.BRASS,
    "Woodwinds": voices_winds.WOODWINDS,
    "Strings and Pads": voices_strings.STRINGS_AND_PADS,
    "Choir and Voice": voices_strings.CHOIR_AND_VOICE,
    "Leads": voices_synth.LEADS,
    "Synth": voices_synth.SYNTH,
    "Plucked": voices_plucked.PLUCKED,
    "Ethnic": voices_plucked.ETHNIC,
    "Bells and Mallets": voices_mallets.BELLS_AND_MALLETS,
    "Percussion": voices_percussion.PERCUSSION,
    "Sound Effects": voices_percussion.SOUND_EFFECTS,
    "Atmospheres": voices_strings.ATMOSPHERES,
}

VOICE_COUNT = 409
PERFORMANCE_COUNT = 14


def load_levels():
    if not os.path.exists(LEVELS):
        return {}
    with open(LEVELS, encoding="utf-8") as f:
        return json.load(f)


def write_json(path, document):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        json.dump(document, out, indent=2, sort_keys=True, ensure_ascii=False)
        out.write("\n")


def clear(folder):
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)


def write_voices(levels, strict):
    voices = []
    names = set()
    for category, table in CATEGORIES.items():
        for voice in table:
            if voice.name.lower() in names:
                raise ValueError("twice: " + voice.name)
            names.add(voice.name.lower())
            voice.category = category
            voices.append(voice)
    if strict and len(voices) != VOICE_COUNT:
        raise ValueError("%d voices, not %d" % (len(voices), VOICE_COUNT))
    unique_unit_names(voices)
    folder = os.path.join(FACTORY, "Voices")
    clear(folder)
    for voice in voices:
        trimmed = voice.trimmed(levels.get("%s/%s" % (voice.category, voice.name), 0.0))
        os.makedirs(os.path.join(folder, voice.category), exist_ok=True)
        write_json(os.path.join(folder, voice.category, voice.name + ".twv"), trimmed.document())
    print("%d voices in %d categories" % (len(voices), len(CATEGORIES)))


def write_performances(tool, levels, strict):
    plans = performances.plans(levels)
    if strict and len(plans) != PERFORMANCE_COUNT:
        raise ValueError("%d Performances, not %d" % (len(plans), PERFORMANCE_COUNT))
    folder = os.path.join(FACTORY, "Performances")
    clear(folder)
    subprocess.run([tool, os.path.join(FACTORY, "Voices"), folder], input=json.dumps(plans).encode("utf-8"),
                   check=True)


if __name__ == "__main__":
    # --draft writes what the tables hold without insisting on the counts.
    strict = "--draft" not in sys.argv
    args = [a for a in sys.argv[1:] if a != "--draft"]
    tool = args[0] if args else os.path.join(ROOT, "build", "tools", "tarnwick_make_performances")
    levels = load_levels()
    write_voices(levels, strict)
    write_performances(tool, levels, strict)
