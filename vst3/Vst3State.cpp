// The component state: the instrument's state chunk and the bypass flag.
// The controller has no state of its own (its parameters are the
// component's), so the one getState/setState pair serves both interfaces.
#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"
#include "vst3/Vst3Plugin.h"
#include "vst3/Vst3StateStream.h"

namespace tarn::vst3 {

using namespace Steinberg;

tresult PLUGIN_API Vst3Plugin::getState(IBStream* state) try {
  if (state == nullptr) return kInvalidArgument;
  std::vector<uint8_t> bytes;
  if (!mPlug->SerializeState(bytes)) return kResultFalse;
  const uint8_t bypass[4] = {0, 0, 0, 0};
  bytes.insert(bytes.end(), bypass, bypass + 4);
  return WriteAll(*state, bytes.data(), bytes.size()) ? kResultOk : kResultFalse;
} catch (...) {
  ReportEscapedException("Vst3: getState");
  return kInternalError;
}

tresult PLUGIN_API Vst3Plugin::setState(IBStream* state) try {
  if (state == nullptr) return kInvalidArgument;
  int64 start = -1;
  if (state->tell(&start) != kResultOk) start = -1;
  std::vector<uint8_t> bytes;
  if (!ReadRestOfStream(*state, bytes)) {
    Log("Vst3: setState: the stream is too long for a state chunk");
    return kResultFalse;
  }
  const std::lock_guard<std::recursive_mutex> lock(mUiMutex);
  // A chunk the instrument refuses changes nothing and fails the load; an
  // accepted one is followed by the restore notification.
  const int end = mPlug->RestoreState(bytes, 0);
  if (end < 0) {
    Log("Vst3: setState: state of %d bytes refused", static_cast<int>(bytes.size()));
    return kResultFalse;
  }
  // A loaded state brings the editor back to its default size.
  mEditor.Sizing().ResetAfterStateLoad();
  // The bypass flag has no parameter to go to, so it is passed over; a
  // stream that ends before it loads all the same.
  const bool hasBypass = static_cast<std::size_t>(end) + 4 <= bytes.size();
  if (start >= 0) {
    int64 position = 0;
    state->seek(start + end + (hasBypass ? 4 : 0), IBStream::kIBSeekSet, &position);
  }
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: setState");
  return kInternalError;
}

}  // namespace tarn::vst3
