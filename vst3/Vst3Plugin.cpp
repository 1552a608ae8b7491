// The plug-in object's identity towards the host: its interfaces, its life,
// and the calls the instrument makes to its host.
#include "vst3/Vst3Plugin.h"

#include <algorithm>

#include "core/base/GuardedEntry.h"
#include "vst3/Vst3Events.h"
#include "vst3/Vst3Strings.h"

namespace tarn::vst3 {

using namespace Steinberg;

namespace {
// As much as the UI side can queue for the MIDI output at once.
constexpr std::size_t kSysExOutBytesPerBlock = 65536;
}  // namespace

Vst3Plugin::Vst3Plugin(std::unique_ptr<Tarnwick> plug)
    : mPlug(std::move(plug)),
      mBuses(mPlug->Config()),
      mUnits(mPlug->Params()),
      mIdle([this] {
        const std::lock_guard<std::recursive_mutex> lock(mUiMutex);
        LogProcessFailure();
        RestartForLatency();
        mEditor.Tick();
        mPlug->OnIdle();
      }) {
  for (int slot = 0; slot < kCcParamCount; ++slot) {
    mCcValues[static_cast<std::size_t>(slot)].store(CcParamDefault(CcParamIdOfSlot(slot)), std::memory_order_relaxed);
  }
  mSysExOut.assign(kSysExOutBytesPerBlock, 0);
  mPlug->SetHost(this);
}

Vst3Plugin::~Vst3Plugin() {
  GuardedEntry("Vst3: releasing the instance", [this] {
    mIdle.Stop();
    mEditor.Close();
  });
  if (mHostLoop != nullptr) mHostLoop->release();
  mPlug->SetHost(nullptr);
  if (mComponentHandler != nullptr) mComponentHandler->release();
  if (mHostContext != nullptr) mHostContext->release();
}

tresult PLUGIN_API Vst3Plugin::queryInterface(const TUID interfaceId, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  void* found = nullptr;
  if (FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid) || FUnknownPrivate::iidEqual(interfaceId, IPluginBase::iid) ||
      FUnknownPrivate::iidEqual(interfaceId, Vst::IComponent::iid)) {
    found = static_cast<Vst::IComponent*>(this);
  } else if (FUnknownPrivate::iidEqual(interfaceId, Vst::IAudioProcessor::iid)) {
    found = static_cast<Vst::IAudioProcessor*>(this);
  } else if (FUnknownPrivate::iidEqual(interfaceId, Vst::IProcessContextRequirements::iid)) {
    found = static_cast<Vst::IProcessContextRequirements*>(this);
  } else if (FUnknownPrivate::iidEqual(interfaceId, Vst::IEditController::iid)) {
    found = static_cast<Vst::IEditController*>(this);
  } else if (FUnknownPrivate::iidEqual(interfaceId, Vst::IUnitInfo::iid)) {
    found = static_cast<Vst::IUnitInfo*>(this);
  } else if (FUnknownPrivate::iidEqual(interfaceId, Vst::IMidiMapping::iid)) {
    found = static_cast<Vst::IMidiMapping*>(this);
  }
  *obj = found;
  if (found == nullptr) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 PLUGIN_API Vst3Plugin::addRef() { return ++mRefCount; }

uint32 PLUGIN_API Vst3Plugin::release() {
  const uint32 count = --mRefCount;
  if (count == 0) delete this;
  return count;
}

tresult PLUGIN_API Vst3Plugin::initialize(FUnknown* context) try {
  // The component and the controller are one object: a host may initialise
  // it through either interface, once or twice.
  if (mInitialized) return kResultOk;
  mInitialized = true;
  if (context != nullptr) {
    context->addRef();
    mHostContext = context;
  }
  Vst::IHostApplication* application = nullptr;
  if (context != nullptr &&
      context->queryInterface(Vst::IHostApplication::iid, reinterpret_cast<void**>(&application)) == kResultOk &&
      application != nullptr) {
    Vst::String128 name{};
    if (application->getName(name) == kResultOk) mEditor.SetHostName(FromUtf16(name, 128));
    application->release();
  }
  Linux::IRunLoop* loop = nullptr;
  if (context != nullptr) context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop));
  mHostLoop = loop;  // keeps the reference
  mIdle.Start(loop);
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: initialize");
  return kInternalError;
}

void Vst3Plugin::UseViewRunLoop(Linux::IRunLoop* loop) {
  if (mInitialized) mIdle.Start(loop != nullptr ? loop : mHostLoop);
}

tresult PLUGIN_API Vst3Plugin::terminate() try {
  if (!mInitialized) return kResultOk;
  mInitialized = false;
  mIdle.Stop();
  if (mHostLoop != nullptr) {
    mHostLoop->release();
    mHostLoop = nullptr;
  }
  if (mComponentHandler != nullptr) {
    mComponentHandler->release();
    mComponentHandler = nullptr;
  }
  if (mHostContext != nullptr) {
    mHostContext->release();
    mHostContext = nullptr;
  }
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: terminate");
  return kInternalError;
}

void Vst3Plugin::InformHostOfParamChange(int index, double normalized) {
  // A change the editor made as one step; the host records it as a whole
  // edit and passes the value on to the processor.
  Vst::IComponentHandler* handler = mComponentHandler;
  if (handler == nullptr) return;
  const auto id = static_cast<Vst::ParamID>(index);
  handler->beginEdit(id);
  handler->performEdit(id, normalized);
  handler->endEdit(id);
}

void Vst3Plugin::SetLatency(int samples) { UpdateLatency(samples); }

void Vst3Plugin::UpdateLatency(int samples) {
  if (mLatency.exchange(samples) == samples) return;
  // A host that read the old figure keeps it until it is told; one that
  // has not asked yet will read the new one anyway.
  if (mLatencyRead.exchange(false)) mLatencyRestartPending.store(true);
}

void Vst3Plugin::RestartForLatency() {
  if (!mLatencyRestartPending.exchange(false) || mComponentHandler == nullptr) return;
  mComponentHandler->restartComponent(Vst::kLatencyChanged);
}

void Vst3Plugin::SendMidiMsg(const MidiMessage& message) {
  if (mOutputEvents == nullptr || !mBuses.IsActive(Vst::kEvent, Vst::kOutput)) return;
  Vst::Event event;
  MidiMessage placed = message;
  placed.offset = message.offset + mPieceStart;
  if (MidiToEvent(placed, event)) mOutputEvents->addEvent(event);
}

}  // namespace tarn::vst3

namespace tarn::vst3 {

void Vst3Plugin::SendSysEx(const SysExMessage& message) {
  if (mOutputEvents == nullptr || !mBuses.IsActive(Vst::kEvent, Vst::kOutput)) return;
  if (message.data == nullptr || message.size <= 0) return;
  const auto size = static_cast<std::size_t>(message.size);
  if (size > mSysExOut.size() - mSysExOutUsed) return;  // no room left in this block: dropped
  uint8_t* bytes = mSysExOut.data() + mSysExOutUsed;
  std::copy(message.data, message.data + size, bytes);
  mSysExOutUsed += size;
  Vst::Event event{};
  event.busIndex = 0;
  event.sampleOffset = message.offset + mPieceStart;
  event.type = Vst::Event::kDataEvent;
  event.data.type = Vst::DataEvent::kMidiSysEx;
  event.data.size = static_cast<uint32>(size);
  event.data.bytes = bytes;
  mOutputEvents->addEvent(event);
}

}  // namespace tarn::vst3
