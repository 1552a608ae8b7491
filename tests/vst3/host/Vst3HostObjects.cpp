/*
 * Implements the host-side VST3 objects a test hands to a plug-in. The host application gives its
 * name and passes interface queries it does not answer to an optional services object. The
 * component handler logs edits and restart flags under one mutex, so a test can read copies while
 * the plug-in calls from another thread. The event list, parameter changes and memory stream serve
 * the plug-in's reads and writes from plain vectors, and out-of-range indices return
 * kInvalidArgument without touching storage.
 */
#include "tests/vst3/host/Vst3HostObjects.h"

#include <algorithm>
#include <cstring>

namespace tarn::test::vst3host {

using namespace Steinberg;

tresult PLUGIN_API HostApplication::getName(Vst::String128 name) {
  const std::string text = "Tarnwick test host";
  // Zeroing all 128 units first leaves the copied name terminated; each char of the text is
  // widened to one char16.
  std::fill(name, name + 128, char16{0});
  std::copy(text.begin(), text.end(), name);
  return kResultOk;
}

// Creates nothing: obj is cleared so the caller never keeps a stale pointer, and kResultFalse
// reports the refusal.
tresult PLUGIN_API HostApplication::createInstance(TUID /*cid*/, TUID /*interfaceId*/, void** obj) {
  *obj = nullptr;
  return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID interfaceId, void** obj) {
  // FUnknown and IHostApplication are answered first; only other ids reach services.
  if (Owned::queryInterface(interfaceId, obj) == kResultOk) return kResultOk;
  // With no services object, any other id gets kNoInterface, and Owned has already set obj to
  // null.
  return services != nullptr ? services->queryInterface(interfaceId, obj) : kNoInterface;
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id) {
  const std::lock_guard<std::mutex> lock(mMutex);
  // Begin and end entries carry 0.0 as value; because every push is made under mMutex, mEdits
  // holds the calls in the order they arrived across threads.
  mEdits.push_back({'b', id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mEdits.push_back({'p', id, value});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mEdits.push_back({'e', id, 0.0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  const std::lock_guard<std::mutex> lock(mMutex);
  // Flags are appended as given; repeated restarts are all kept.
  mRestarts.push_back(flags);
  return kResultOk;
}

// Returns a copy taken under the lock, so the caller can inspect it while the plug-in keeps
// calling.
std::vector<ComponentHandler::Edit> ComponentHandler::Edits() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mEdits;
}

std::vector<int32> ComponentHandler::Restarts() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mRestarts;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e) {
  // Checked before the index, so while failReads is set even an invalid index throws a copy of
  // failure.
  if (failReads) throw failure;
  if (index < 0 || index >= getEventCount()) return kInvalidArgument;
  e = events[static_cast<std::size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e) {
  // Once the reserved room is used this fails instead of growing, so push_back never reallocates;
  // clear() between blocks keeps that capacity.
  if (events.size() == events.capacity()) return kOutOfMemory;  // never grows while processing
  events.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  sampleOffset = points[static_cast<std::size_t>(index)].offset;
  value = points[static_cast<std::size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
  // The new point's index is the count before the push: adding to a queue of 3 points yields index
  // 3. Offsets are not checked for order.
  index = getPointCount();
  points.push_back({sampleOffset, value});
  return kResultOk;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return mQueues[static_cast<std::size_t>(index)].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
  // A linear search keeps one queue per id: a second request for the same id returns the existing
  // queue and its index.
  for (std::size_t i = 0; i < mQueues.size(); ++i) {
    if (mQueues[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return mQueues[i].get();
    }
  }
  index = getParameterCount();
  // Each queue is held through unique_ptr, so pointers already given to the plug-in stay valid as
  // mQueues grows; Clear() destroys them all.
  mQueues.push_back(std::make_unique<ParamValueQueue>(id));
  return mQueues.back().get();
}

void ParameterChanges::Add(Vst::ParamID id, int offset, double value) {
  int32 index = 0;
  int32 point = 0;
  // index and point are required out-parameters; their values are not used here.
  addParameterData(id, index)->addPoint(offset, value, point);
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0) return kInvalidArgument;
  ++reads;
  // Every call with a non-negative size is counted, even one that copies nothing.
  largestRead = std::max(largestRead, numBytes);
  // A position past the end, left by seek, gives 0 available bytes, so the read copies nothing and
  // still returns kResultOk.
  const std::size_t available = position < bytes.size() ? bytes.size() - position : 0;
  const std::size_t count = std::min<std::size_t>(available, static_cast<std::size_t>(numBytes));
  if (count > 0) std::memcpy(buffer, bytes.data() + position, count);
  position += count;
  if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0) return kInvalidArgument;
  const auto* data = static_cast<const uint8_t*>(buffer);
  // Writing past the end grows bytes to position plus numBytes; any gap left by an earlier seek
  // past the end is zero-filled by resize.
  if (position + static_cast<std::size_t>(numBytes) > bytes.size()) bytes.resize(position + static_cast<std::size_t>(numBytes));
  std::memcpy(bytes.data() + position, data, static_cast<std::size_t>(numBytes));
  position += static_cast<std::size_t>(numBytes);
  if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  // Any mode other than current or end counts from 0, as kIBSeekSet does.
  if (mode == kIBSeekCur) base = static_cast<int64>(position);
  if (mode == kIBSeekEnd) base = static_cast<int64>(bytes.size());
  const int64 target = base + pos;
  // Only a negative target is refused; seeking beyond the end is allowed, e.g. 10 bytes,
  // kIBSeekEnd and pos 5 give position 15.
  if (target < 0) return kInvalidArgument;
  position = static_cast<std::size_t>(target);
  if (result != nullptr) *result = target;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = static_cast<int64>(position);
  return kResultOk;
}

}  // namespace tarn::test::vst3host
