#pragma once
// The host as the plug-in tells hosts apart: a number derived from the
// product name the host gives. Only the hosts that need different
// treatment have a number of their own; any other is 0.

#include <string_view>

namespace tarn {

inline constexpr int kHostUnknown = 0;
inline constexpr int kHostLogic = 21;   // the product name contains "logic"
inline constexpr int kHostBitwig = 34;  // ... "bitwig studio"

// Letter case does not matter ("Bitwig Studio 5.1" is 34).
int HostIdFromProductName(std::string_view productName);

}  // namespace tarn
