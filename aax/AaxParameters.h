#pragma once
// The parameters as an AAX host sees them: the master bypass, then the
// plug-in's parameters, parameter i under the identifier "i + 1".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ParameterSet.h"

namespace tarn::aax {

inline constexpr const char* kMasterBypassId = "MasterBypassID";

struct AaxParameter {
  std::string id;
  std::string name;
  bool isBoolean = false;  // the master bypass
  bool isList = false;     // a list of texts
  double minimum = 0.0;
  double maximum = 1.0;
  double defaultValue = 0.0;  // real value
  int steps = 0;              // values a list or the bypass takes; 0 for a number
  double step = 0.0;          // a number's step; 0 continuous
  bool automatable = true;
  int plugIndex = -1;  // the plug-in parameter; -1 for the master bypass
};

// "Master Bypass" first, then one entry per parameter of params.
std::vector<AaxParameter> DescribeAaxParameters(const ParameterSet& params);

// The plug-in parameter an identifier names ("1" is parameter 0); nothing
// for the master bypass, for text that is not a whole decimal number, or a
// number outside 1..count.
std::optional<int> PlugIndexOfAaxId(std::string_view id, int count);

// How the master bypass shows its value.
const char* MasterBypassText(bool on);

}  // namespace tarn::aax
