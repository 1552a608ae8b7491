/*
 * Maps a host's product name to a host number by case-folded substring search; the Bitwig test
 * runs before the Logic one.
 */
#include "framework/HostIdentity.h"

#include <string>

namespace tarn {

int HostIdFromProductName(std::string_view productName) {
  std::string lower(productName);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find("bitwig studio") != std::string::npos) return kHostBitwig;
  if (lower.find("logic") != std::string::npos) return kHostLogic;
  return kHostUnknown;
}

}  // namespace tarn
