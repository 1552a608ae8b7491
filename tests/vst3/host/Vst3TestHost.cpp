/*
 * Drives a plug-in bundle through its lifecycle for tests. Vst3Module opens the shared library,
 * runs ModuleEntry and holds the factory until ModuleExit and dlclose. Vst3Instance makes the
 * first class as an IComponent, queries its processor and controller, and releases them in reverse
 * order. Setup must succeed before rendering; rendering cuts the requested frames into blocks, and
 * each block moves the sorted timed inputs that fall before its end into the event list and
 * parameter changes, calls process() with a context at the current position, and turns output
 * event offsets into absolute frames.
 */
#include "tests/vst3/host/Vst3TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace tarn::test::vst3host {

using namespace Steinberg;

// TARN_VST3_BUNDLE is a macro giving the bundle directory; the Linux x86_64 library sits inside
// it.
std::string BundleLibraryPath() { return std::string(TARN_VST3_BUNDLE) + "/Contents/x86_64-linux/Tarnwick.so"; }

Vst3Module::Vst3Module(const std::string& libraryPath) {
  // RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL keeps the
  // plug-in's symbols out of lookups made for other libraries.
  mHandle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (mHandle == nullptr) {
    mError = dlerror();
    return;
  }
  using EntryFunction = bool (*)(void*);
  using FactoryFunction = IPluginFactory* (*)();
  auto entry = reinterpret_cast<EntryFunction>(dlsym(mHandle, "ModuleEntry"));
  auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(mHandle, "GetPluginFactory"));
  // On each failure mFactory stays null, so Loaded() is false and Error() says why; an open handle
  // is still closed by the destructor.
  if (entry == nullptr || getFactory == nullptr) {
    mError = "the module lacks ModuleEntry or GetPluginFactory";
    return;
  }
  if (!entry(mHandle)) {
    mError = "ModuleEntry failed";
    return;
  }
  mFactory = getFactory();
  if (mFactory == nullptr) mError = "GetPluginFactory gave no factory";
}

Vst3Module::~Vst3Module() {
  // The factory is released before ModuleExit, and ModuleExit runs before dlclose, so no plug-in
  // code is called after its library is unloaded.
  if (mFactory != nullptr) mFactory->release();
  if (mHandle != nullptr) {
    using ExitFunction = bool (*)();
    if (auto exitModule = reinterpret_cast<ExitFunction>(dlsym(mHandle, "ModuleExit"))) exitModule();
    dlclose(mHandle);
  }
}

void* Vst3Module::Symbol(const char* name) const { return mHandle != nullptr ? dlsym(mHandle, name) : nullptr; }

Vst3Instance::Vst3Instance(const Vst3Module& module, HostApplication& host, ComponentHandler& handler) {
  // Any early return leaves the pointers null and Created() false; the destructor then has nothing
  // to release.
  if (!module.Loaded()) return;
  PClassInfo info{};
  // Only class index 0 of the factory is used.
  if (module.Factory()->getClassInfo(0, &info) != kResultOk) return;
  void* obj = nullptr;
  if (module.Factory()->createInstance(info.cid, Vst::IComponent::iid, &obj) != kResultOk) return;
  mComponent = static_cast<Vst::IComponent*>(obj);
  mComponent->initialize(&host);
  // Each successful queryInterface returns its own reference, which the destructor releases.
  if (mComponent->queryInterface(Vst::IAudioProcessor::iid, &obj) == kResultOk) {
    mProcessor = static_cast<Vst::IAudioProcessor*>(obj);
  }
  // A single-component effect: the controller is the component itself.
  if (mComponent->queryInterface(Vst::IEditController::iid, &obj) == kResultOk) {
    mController = static_cast<Vst::IEditController*>(obj);
    mController->setComponentHandler(&handler);
  }
}

Vst3Instance::~Vst3Instance() {
  Stop();
  if (mController != nullptr) {
    // The handler is detached before the release, so the plug-in keeps no pointer to a handler the
    // test may destroy.
    mController->setComponentHandler(nullptr);
    mController->release();
  }
  if (mProcessor != nullptr) mProcessor->release();
  if (mComponent != nullptr) {
    mComponent->terminate();
    mComponent->release();
  }
}

bool Vst3Instance::Setup(double sampleRate, int maxBlock, int32 sampleSize) {
  // Stopping first lets Setup be called again with new settings on an active instance.
  Stop();
  mSetup = Vst::ProcessSetup{Vst::kRealtime, sampleSize, maxBlock, sampleRate};
  if (mProcessor->setupProcessing(mSetup) != kResultOk) return false;
  // The float buffers are sized to maxBlock; they are used only for kSample32 and then copied into
  // the double outputs.
  mFloatLeft.assign(static_cast<std::size_t>(maxBlock), 0.0f);
  mFloatRight.assign(static_cast<std::size_t>(maxBlock), 0.0f);
  if (mComponent->setActive(true) != kResultOk) return false;
  mActive = true;
  mProcessor->setProcessing(true);
  return true;
}

void Vst3Instance::Stop() {
  if (!mActive) return;
  mProcessor->setProcessing(false);
  mComponent->setActive(false);
  mActive = false;
}

void Vst3Instance::AddInput(TimedInput input) {
  // The search starts at mNextInput, so an input for a frame already passed lands among the unsent
  // ones and goes out in the next block at offset 0; upper_bound keeps inputs with equal frames in
  // the order they were added.
  auto position = std::upper_bound(mInputs.begin() + static_cast<std::ptrdiff_t>(mNextInput), mInputs.end(),
                                   input.frame,
                                   [](int64_t frame, const TimedInput& other) { return frame < other.frame; });
  mInputs.insert(position, std::move(input));
}

void Vst3Instance::AddNoteOn(int64_t frame, int pitch, float velocity, int channel) {
  TimedInput input{frame, false, {}, {}, 0, 0.0};
  input.event.type = Vst::Event::kNoteOnEvent;
  input.event.noteOn.channel = static_cast<int16>(channel);
  input.event.noteOn.pitch = static_cast<int16>(pitch);
  input.event.noteOn.velocity = velocity;
  // -1 marks the note as having no note id.
  input.event.noteOn.noteId = -1;
  AddInput(std::move(input));
}

void Vst3Instance::AddNoteOff(int64_t frame, int pitch, int channel) {
  TimedInput input{frame, false, {}, {}, 0, 0.0};
  input.event.type = Vst::Event::kNoteOffEvent;
  input.event.noteOff.channel = static_cast<int16>(channel);
  input.event.noteOff.pitch = static_cast<int16>(pitch);
  input.event.noteOff.noteId = -1;
  AddInput(std::move(input));
}

void Vst3Instance::AddSysEx(int64_t frame, std::vector<uint8_t> bytes) {
  // The bytes stay in the TimedInput; the event's data pointer is set only when the block is
  // built, since the vector's storage moves as mInputs grows.
  TimedInput input{frame, false, {}, std::move(bytes), 0, 0.0};
  input.event.type = Vst::Event::kDataEvent;
  input.event.data.type = Vst::DataEvent::kMidiSysEx;
  AddInput(std::move(input));
}

void Vst3Instance::AddParam(int64_t frame, Vst::ParamID id, double normalized) {
  AddInput(TimedInput{frame, true, {}, {}, id, normalized});
}

void Vst3Instance::Render(int64_t frames, int block, double* left, double* right) {
  RenderVaried(frames, [block] { return block; }, left, right);
}

void Vst3Instance::RenderVaried(int64_t frames, const std::function<int()>& nextBlock, double* left, double* right) {
  for (int64_t done = 0; done < frames;) {
    // mSetup comes from Setup, so Setup must have run. The choice is clamped to
    // 1..maxSamplesPerBlock and then to what remains: 1000 frames in blocks of 256 give 256, 256,
    // 256, 232.
    const int n = static_cast<int>(std::min<int64_t>(std::clamp(nextBlock(), 1, mSetup.maxSamplesPerBlock), frames - done));
    ProcessBlock(n, left + done, right + done);
    done += n;
  }
}

void Vst3Instance::ProcessBlock(int n, double* left, double* right) {
  // All three input lists are emptied for each block; the event lists keep their reserved room.
  mInEvents.events.clear();
  mOutEvents.events.clear();
  mParamChanges.Clear();
  const int64_t end = mPosition + n;
  // Inputs before end (exclusive) belong to this block; mNextInput only moves forward, so each
  // input is sent once.
  for (; mNextInput < mInputs.size() && mInputs[mNextInput].frame < end; ++mNextInput) {
    TimedInput& input = mInputs[mNextInput];
    // The offset is taken from the block start and clamped to 0 for earlier frames: position 512
    // and frame 700 give offset 188.
    const auto offset = static_cast<int32>(std::max<int64_t>(input.frame - mPosition, 0));
    if (input.isParam) {
      mParamChanges.Add(input.id, offset, input.value);
      continue;
    }
    Vst::Event event = input.event;
    event.sampleOffset = offset;
    if (event.type == Vst::Event::kDataEvent) {
      // Points into the stored sysex vector, which stays in place while process() runs.
      event.data.bytes = input.sysex.data();
      event.data.size = static_cast<uint32>(input.sysex.size());
    }
    mInEvents.events.push_back(event);
  }

  Vst::ProcessContext context{};
  context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
  context.sampleRate = mSetup.sampleRate;
  context.tempo = mTempo;
  context.projectTimeSamples = mPosition;
  // Quarter notes elapsed, samples × bpm / (60 × rate): 48000 samples at 120 bpm and 48 kHz give
  // 2.0.
  context.projectTimeMusic = static_cast<double>(mPosition) * mTempo / (60.0 * mSetup.sampleRate);

  Vst::AudioBusBuffers output;
  output.numChannels = 2;
  float* floats[2] = {mFloatLeft.data(), mFloatRight.data()};
  double* doubles[2] = {left, right};
  // Only the pointer set matching the sample size is filled; the plug-in writes the doubles
  // directly in 64-bit mode.
  if (mSetup.symbolicSampleSize == Vst::kSample32) {
    output.channelBuffers32 = floats;
  } else {
    output.channelBuffers64 = doubles;
  }

  Vst::ProcessData data;
  data.processMode = mSetup.processMode;
  data.symbolicSampleSize = mSetup.symbolicSampleSize;
  data.numSamples = n;
  // No audio inputs: one stereo output bus only.
  data.numInputs = 0;
  data.numOutputs = 1;
  data.outputs = &output;
  data.inputParameterChanges = &mParamChanges;
  data.inputEvents = &mInEvents;
  data.outputEvents = &mOutEvents;
  data.processContext = &context;

  // The observer brackets just the process() call, not the list building around it.
  if (mObserver != nullptr) mObserver->BeforeProcess();
  mProcessor->process(data);
  if (mObserver != nullptr) mObserver->AfterProcess();

  if (mSetup.symbolicSampleSize == Vst::kSample32) {
    std::copy(mFloatLeft.begin(), mFloatLeft.begin() + n, left);
    std::copy(mFloatRight.begin(), mFloatRight.begin() + n, right);
  }
  // Offsets within the block become absolute frames by adding the block start.
  for (const Vst::Event& event : mOutEvents.events) mOutput.push_back({mPosition + event.sampleOffset, event});
  mPosition = end;
}

std::vector<uint8_t> Vst3Instance::GetState() {
  MemoryStream stream;
  // A failed getState gives an empty vector, the same as an empty state.
  if (mComponent->getState(&stream) != kResultOk) return {};
  return stream.bytes;
}

tresult Vst3Instance::SetState(const std::vector<uint8_t>& bytes) {
  // The stream reads from a copy of bytes, starting at position 0.
  MemoryStream stream(bytes);
  return mComponent->setState(&stream);
}

}  // namespace tarn::test::vst3host
