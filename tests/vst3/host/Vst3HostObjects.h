#pragma once
// The host's side of the VST3 interfaces, as a small test host provides
// them: the host application, the component handler, event lists,
// parameter changes and a memory stream. Each object is owned by the test;
// references only count.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "vst3/Vst3Sdk.h"

namespace tarn::test::vst3host {

// Reference counting for objects the test owns.
template <typename Interface>
class Owned : public Interface {
 public:
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
  Steinberg::uint32 PLUGIN_API release() override { return --mRefs; }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(interfaceId, Steinberg::FUnknown::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(interfaceId, Interface::iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  int References() const { return static_cast<int>(mRefs.load()); }

 private:
  std::atomic<Steinberg::uint32> mRefs{1};
};

class HostApplication final : public Owned<Steinberg::Vst::IHostApplication> {
 public:
  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID interfaceId, void** obj) override;
  // Also answers for what services answers (a host's run loop, say).
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceId, void** obj) override;

  Steinberg::FUnknown* services = nullptr;
};

// Records what the plug-in tells the host about parameter edits (from
// whichever thread tells it).
class ComponentHandler final : public Owned<Steinberg::Vst::IComponentHandler> {
 public:
  struct Edit {
    char kind;  // 'b' begin, 'p' perform, 'e' end
    Steinberg::Vst::ParamID id;
    double value;
  };
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

  std::vector<Edit> Edits() const;
  std::vector<Steinberg::int32> Restarts() const;

 private:
  mutable std::mutex mMutex;
  std::vector<Edit> mEdits;
  std::vector<Steinberg::int32> mRestarts;
};

// Room is reserved up front: adding during process() allocates nothing.
class EventList final : public Owned<Steinberg::Vst::IEventList> {
 public:
  EventList() { events.reserve(8192); }
  Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events.size()); }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

  std::vector<Steinberg::Vst::Event> events;
  // While set, reading an event throws failure (made up front: the throw
  // allocates nothing through operator new).
  bool failReads = false;
  std::runtime_error failure{"the host's event list failed"};
};

class ParamValueQueue final : public Owned<Steinberg::Vst::IParamValueQueue> {
 public:
  struct Point {
    Steinberg::int32 offset;
    double value;
  };
  explicit ParamValueQueue(Steinberg::Vst::ParamID id) : mId(id) { points.reserve(64); }
  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  std::vector<Point> points;

 private:
  Steinberg::Vst::ParamID mId;
};

class ParameterChanges final : public Owned<Steinberg::Vst::IParameterChanges> {
 public:
  Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(mQueues.size()); }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;
  // Test side: a point for id at offset (queues made as needed).
  void Add(Steinberg::Vst::ParamID id, int offset, double value);
  void Clear() { mQueues.clear(); }

 private:
  std::vector<std::unique_ptr<ParamValueQueue>> mQueues;
};

// A stream over bytes in memory.
class MemoryStream final : public Owned<Steinberg::IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> initial) : bytes(std::move(initial)) {}
  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

  std::vector<uint8_t> bytes;
  std::size_t position = 0;
  int reads = 0;
  int largestRead = 0;
};

}  // namespace tarn::test::vst3host
