/*
 * Names MIDI control changes from a table of the numbers MIDI 1.0 names, searched one entry at a
 * time. Numbers in range without an entry get a generic "Controller n" name and numbers outside
 * 0..127 an empty string.
 */
#include "framework/MidiControllerNames.h"

#include <string_view>

namespace tarn {
namespace {

// The controllers that MIDI 1.0 names; the rest are undefined.
struct NamedController {
  // The control change number, 0..127; the table holds each number at most once, in rising order,
  // though the lookup does not depend on that order.
  int number;
  // Views of string literals, so the table needs no allocation and can be constexpr.
  std::string_view name;
};

// Numbers left out, such as 3, 9, 14 and 15, fall through to the generic name.
constexpr NamedController kNamed[] = {
    {0, "Bank Select MSB"},
    {1, "Modulation Wheel"},
    {2, "Breath Controller"},
    {4, "Foot Controller"},
    {5, "Portamento Time"},
    {6, "Data Entry MSB"},
    {7, "Channel Volume"},
    {8, "Balance"},
    {10, "Pan"},
    {11, "Expression"},
    {12, "Effect Control 1"},
    {13, "Effect Control 2"},
    {16, "General Purpose 1"},
    {17, "General Purpose 2"},
    {18, "General Purpose 3"},
    {19, "General Purpose 4"},
    {32, "Bank Select LSB"},
    {33, "Modulation Wheel LSB"},
    {34, "Breath Controller LSB"},
    {36, "Foot Controller LSB"},
    {37, "Portamento Time LSB"},
    {38, "Data Entry LSB"},
    {39, "Channel Volume LSB"},
    {40, "Balance LSB"},
    {42, "Pan LSB"},
    {43, "Expression LSB"},
    {44, "Effect Control 1 LSB"},
    {45, "Effect Control 2 LSB"},
    {64, "Sustain Pedal"},
    {65, "Portamento On/Off"},
    {66, "Sostenuto"},
    {67, "Soft Pedal"},
    {68, "Legato Footswitch"},
    {69, "Hold 2"},
    {70, "Sound Variation"},
    {71, "Timbre/Harmonic Intensity"},
    {72, "Release Time"},
    {73, "Attack Time"},
    {74, "Brightness"},
    {75, "Decay Time"},
    {76, "Vibrato Rate"},
    {77, "Vibrato Depth"},
    {78, "Vibrato Delay"},
    {79, "Sound Controller 10"},
    {80, "General Purpose 5"},
    {81, "General Purpose 6"},
    {82, "General Purpose 7"},
    {83, "General Purpose 8"},
    {84, "Portamento Control"},
    {88, "High Resolution Velocity Prefix"},
    {91, "Effects 1 Depth"},
    {92, "Effects 2 Depth"},
    {93, "Effects 3 Depth"},
    {94, "Effects 4 Depth"},
    {95, "Effects 5 Depth"},
    {96, "Data Increment"},
    {97, "Data Decrement"},
    {98, "NRPN LSB"},
    {99, "NRPN MSB"},
    {100, "RPN LSB"},
    {101, "RPN MSB"},
    {120, "All Sound Off"},
    {121, "Reset All Controllers"},
    {122, "Local Control"},
    {123, "All Notes Off"},
    {124, "Omni Mode Off"},
    {125, "Omni Mode On"},
    {126, "Mono Mode On"},
    {127, "Poly Mode On"},
};

}  // namespace

std::string MidiControllerName(int controller) {
  // The range test comes first, so -1 or 128 gives empty text rather than "Controller -1" or
  // "Controller 128".
  if (controller < 0 || controller > 127) return {};
  for (const NamedController& entry : kNamed) {
    if (entry.number == controller) return std::string(entry.name);
  }
  // Example: 3 has no entry and gives "Controller 3"; 64 gives "Sustain Pedal".
  return "Controller " + std::to_string(controller);
}

}  // namespace tarn
