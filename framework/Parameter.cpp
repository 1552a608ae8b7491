/*
 * Holds one parameter's range, grid and texts and converts its values. Each Init variant ends in
 * Init, which orders the bounds, clamps the default and resets the value; Clamp, Constrain and the
 * normalised conversions keep values within mMinimum..mMaximum, and DisplayText and
 * JsonDescription turn the state into text.
 */
#include "framework/Parameter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarn {
namespace {

// Shortest text that reads back as the same double.
std::string NumberText(double value) {
  char buffer[32];
  // Without a format, to_chars gives the shortest form that reads back exactly: 0.1 gives "0.1",
  // not "0.10000000000000001".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Decimals needed to show a value on a grid of this step (0.5 -> 1, 0.001 -> 3).
int DecimalsForStep(double step) {
  // NaN and non-positive steps fail the first test and, like steps of 1 or more, show whole
  // numbers.
  if (!(step > 0.0) || step >= 1.0) return 0;
  // Example: step 0.01 gives ceil(2 - 1e-9) = 2; the small bias keeps a log10 result just above 2
  // from rounding up to 3. Capped at 6.
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

}  // namespace

void Parameter::Init(ParamType type, std::string name, double defaultValue, double minimum, double maximum,
                     double step, std::string group, bool automatable) {
  mType = type;
  mName = std::move(name);
  mGroup = std::move(group);
  // Swapped bounds are put in order rather than refused: min 10, max 0 gives the range 0..10.
  mMinimum = std::min(minimum, maximum);
  mMaximum = std::max(minimum, maximum);
  // A zero, negative or NaN step means no grid.
  mStep = step > 0.0 ? step : 0.0;
  mAutomatable = automatable;
  // The default is clamped before SetToDefault, so the starting value lies in the range.
  mDefault = Clamp(defaultValue);
  SetToDefault();
}

void Parameter::InitNumber(std::string name, double defaultValue, double minimum, double maximum, double step,
                           std::string group, bool automatable) {
  mEnumTexts.clear();
  Init(ParamType::kNumber, std::move(name), defaultValue, minimum, maximum, step, std::move(group), automatable);
}

void Parameter::InitGain(std::string name, double defaultDb, double minimumDb, double maximumDb, double step,
                         std::string group) {
  mEnumTexts.clear();
  Init(ParamType::kGain, std::move(name), defaultDb, minimumDb, maximumDb, step, std::move(group), true);
}

void Parameter::InitEnum(std::string name, int defaultIndex, std::vector<std::string> texts, std::string group) {
  mEnumTexts = std::move(texts);
  // An empty text list gives the range 0..0.
  const double last = mEnumTexts.empty() ? 0.0 : static_cast<double>(mEnumTexts.size() - 1);
  Init(ParamType::kEnum, std::move(name), defaultIndex, 0.0, last, 1.0, std::move(group), true);
}

double Parameter::Clamp(double real) const {
  // Written as a negated test so that NaN yields the minimum instead of passing through.
  if (!(real >= mMinimum)) return mMinimum;
  return std::min(real, mMaximum);
}

double Parameter::Constrain(double real) const {
  const double clamped = Clamp(real);
  if (mStep <= 0.0) return clamped;
  // The grid runs through zero (every range here starts on it), so halves
  // round away from zero as whole-number values do everywhere else.
  return Clamp(std::round(clamped / mStep) * mStep);
}

double Parameter::ToNormalized(double real) const {
  const double range = mMaximum - mMinimum;
  // A zero range (or NaN bounds) maps every value to 0 instead of dividing by zero.
  if (!(range > 0.0)) return 0.0;
  return std::clamp((Constrain(real) - mMinimum) / range, 0.0, 1.0);
}

double Parameter::FromNormalized(double normalized) const {
  // The negated test turns NaN into 0.
  if (!(normalized > 0.0)) normalized = 0.0;
  normalized = std::min(normalized, 1.0);
  return Clamp(mMinimum + normalized * (mMaximum - mMinimum));
}

std::string Parameter::EnumText(int index) const {
  if (index < 0 || index >= EnumCount()) return {};
  return mEnumTexts[static_cast<std::size_t>(index)];
}

std::string Parameter::DisplayText(double real) const {
  // Enum values are clamped, then rounded to the nearest index: 1.6 shows the text of index 2.
  if (mType == ParamType::kEnum) return EnumText(static_cast<int>(std::round(Clamp(real))));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", DecimalsForStep(mStep), Clamp(real));
  std::string text = buffer;
  // A value that shows as zero shows no sign: a normalised default of
  // 64/127 comes back as -1e-14 on a range of -64..63.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  if (mType == ParamType::kGain) text += " dB";
  return text;
}

std::string Parameter::JsonDescription(int id) const {
  // Only enums are "list"; numbers and gains are both "real", and only gains display as decibels.
  const char* type = mType == ParamType::kEnum ? "list" : "real";
  const char* displayType = mType == ParamType::kGain ? "decibels" : "linear";
  std::string json = "{\"id\":" + std::to_string(id);
  json += ",\"name\":" + JsonString(mName);
  json += ",\"type\":\"" + std::string(type) + "\"";
  json += ",\"min\":" + NumberText(mMinimum);
  json += ",\"max\":" + NumberText(mMaximum);
  json += ",\"default\":" + NumberText(mDefault);
  json += ",\"display_type\":\"" + std::string(displayType) + "\"";
  json += ",\"rate\":\"control\"}";
  return json;
}

}  // namespace tarn
