/*
 * Lists the parameters in the host's order, master bypass first, and maps an AAX identifier back
 * to a plug-in parameter index.
 */
#include "aax/AaxParameters.h"

#include <charconv>
#include <cmath>

namespace tarn::aax {

std::vector<AaxParameter> DescribeAaxParameters(const ParameterSet& params) {
  std::vector<AaxParameter> out;
  // One slot more than the parameter count, for the master bypass.
  out.reserve(static_cast<std::size_t>(params.Count()) + 1);
  AaxParameter bypass;
  bypass.id = kMasterBypassId;
  bypass.name = "Master Bypass";
  bypass.isBoolean = true;
  bypass.steps = 2;
  bypass.automatable = true;
  out.push_back(bypass);
  for (int index = 0; index < params.Count(); ++index) {
    const Parameter& param = params.At(index);
    AaxParameter entry;
    // Identifiers count from 1 because the bypass comes first: parameter 0 is "1".
    entry.id = std::to_string(index + 1);
    entry.name = param.Name();
    entry.isList = param.Type() == ParamType::kEnum;
    entry.minimum = param.Minimum();
    entry.maximum = param.Maximum();
    entry.defaultValue = param.Default();
    // Only enum parameters report a count of values; all others keep 0 steps and carry their step
    // size instead.
    entry.steps = entry.isList ? param.EnumCount() : 0;
    entry.step = param.Step();
    entry.automatable = param.CanAutomate();
    entry.plugIndex = index;
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<int> PlugIndexOfAaxId(std::string_view id, int count) {
  int number = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  // Rejects empty text, trailing text and a leading zero: "01" and "1a" name nothing, while "12"
  // names parameter 11. A minus sign parses but fails the range check below.
  if (error != std::errc() || end != id.data() + id.size() || id.empty() || id[0] == '0') return std::nullopt;
  if (number < 1 || number > count) return std::nullopt;
  return number - 1;
}

const char* MasterBypassText(bool on) { return on ? "on" : "bypass"; }

}  // namespace tarn::aax
