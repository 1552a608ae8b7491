#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace tarn {

// What a parameter holds, as the host and the editor see it.
enum class ParamType : unsigned char {
  kNumber,  // a real value on a linear range
  kGain,    // a real value in decibels on a linear range
  kEnum,    // an index into a list of texts, 0..count - 1
};

// How a normalised value 0..1 maps to the real range. Every parameter of this
// instrument is linear.
enum class ParamShape : unsigned char { kLinear };

// One automatable value: its description (name, group, range, step, default,
// type, texts) and its current real value. The description is set once, on
// the UI side, before the host or the audio thread see the parameter; the
// value is an atomic double so any thread may read or set it.
class Parameter {
 public:
  Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  void InitNumber(std::string name, double defaultValue, double minimum, double maximum, double step,
                  std::string group = {}, bool automatable = true);
  void InitGain(std::string name, double defaultDb, double minimumDb, double maximumDb, double step,
                std::string group = {});
  void InitEnum(std::string name, int defaultIndex, std::vector<std::string> texts, std::string group = {});

  // Real value, clamped to the range (NaN counts as the minimum). Not
  // snapped to the step: users that need whole numbers round it themselves.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  void Set(double real) { mValue.store(Clamp(real), std::memory_order_relaxed); }
  void SetToDefault() { Set(mDefault); }

  double Normalized() const { return ToNormalized(Value()); }
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }

  // normalised = (real - minimum) / (maximum - minimum), the real value first
  // clamped to the range and rounded to the step.
  double ToNormalized(double real) const;
  // real = minimum + normalised x (maximum - minimum), normalised clamped to
  // 0..1 (NaN counts as 0).
  double FromNormalized(double normalized) const;
  // The real value clamped to the range and rounded to the nearest multiple
  // of the step (halves away from zero).
  double Constrain(double real) const;

  // Text shown for a real value: the list text of an enumeration, else the
  // number with as many decimals as the step needs, with " dB" for a gain.
  std::string DisplayText(double real) const;
  std::string DisplayText() const { return DisplayText(Value()); }

  // One line of the parameter schema:
  // {"id":..,"name":..,"type":..,"min":..,"max":..,"default":..,"display_type":..,"rate":..}
  std::string JsonDescription(int id) const;

  const std::string& Name() const { return mName; }
  const std::string& Group() const { return mGroup; }
  ParamType Type() const { return mType; }
  ParamShape Shape() const { return ParamShape::kLinear; }
  double Minimum() const { return mMinimum; }
  double Maximum() const { return mMaximum; }
  double Default() const { return mDefault; }
  double Step() const { return mStep; }
  bool CanAutomate() const { return mAutomatable; }
  int EnumCount() const { return static_cast<int>(mEnumTexts.size()); }
  // Text of list entry index; empty outside the list.
  std::string EnumText(int index) const;

 private:
  void Init(ParamType type, std::string name, double defaultValue, double minimum, double maximum, double step,
            std::string group, bool automatable);
  double Clamp(double real) const;

  std::string mName;
  std::string mGroup;
  std::vector<std::string> mEnumTexts;
  ParamType mType = ParamType::kNumber;
  double mMinimum = 0.0;
  double mMaximum = 1.0;
  double mDefault = 0.0;
  double mStep = 0.0;
  bool mAutomatable = true;
  std::atomic<double> mValue{0.0};
  static_assert(std::atomic<double>::is_always_lock_free);
};

}  // namespace tarn
