#pragma once
// The one effect that the AAX plug-in registers with a host: its names,
// category, component (from the setup record of its one I/O configuration),
// create procedures, identifier, maker and version.

#include "aax/AaxSetupInfo.h"
#include "aax/sdk/AAX_Describe.h"

namespace tarn::aax {

inline constexpr const char* kAaxNames = "Tarnwick\nTARN";
inline constexpr const char* kAaxEffectId = "com.quorvel.aax.Tarnwick";
inline constexpr AAX_CTypeID kAaxTypeCode = AAX_FourCharCode("TRNI");  // of the one I/O configuration

// Describes the effect into collection; 0 for success, else the bitwise or
// of the failed calls' results (-20004 when no effect descriptor could be
// had). A failure is reported to the host's assertion service as
// "err == AAX_SUCCESS" and is not fatal; the maker and version are set in
// any case.
AAX_Result DescribeAaxEffect(AAX_ICollection* collection);

}  // namespace tarn::aax

// The AAX library's call at registration (ACFRegisterPlugin): the effects
// of this plug-in.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);
