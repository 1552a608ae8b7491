#pragma once

namespace tarn::vst3 {

// The handle the host passed to the first ModuleEntry; null before.
void* ModuleHandle();

}  // namespace tarn::vst3
