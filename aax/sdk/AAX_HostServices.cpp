/*
 * Holds the host services in an atomic pointer, null until set; each get returns the latest set.
 */
#include <atomic>

#include "aax/sdk/AAX_Describe.h"

namespace {
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}  // namespace

void AAX_SetHostServices(AAX_IHostServices* services) { gHostServices.store(services); }

AAX_IHostServices* AAX_GetHostServices() { return gHostServices.load(); }
