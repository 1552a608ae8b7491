#pragma once
// A small headless VST3 host for tests and benchmarks: it loads a bundle
// with dlopen, creates the one class through the module's factory, sets up
// processing and renders timed events in host blocks, as a plug-in host
// does. Events are placed at absolute frames; each block carries those that
// fall inside it (notes, System Exclusive and parameter points with their
// offsets). Output events come back with absolute frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/vst3/host/Vst3HostObjects.h"

namespace tarn::test::vst3host {

// The bundle the build made.
std::string BundleLibraryPath();

class Vst3Module {
 public:
  explicit Vst3Module(const std::string& libraryPath = BundleLibraryPath());
  ~Vst3Module();
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  bool Loaded() const { return mFactory != nullptr; }
  const std::string& Error() const { return mError; }
  Steinberg::IPluginFactory* Factory() const { return mFactory; }
  void* Symbol(const char* name) const;

 private:
  void* mHandle = nullptr;
  Steinberg::IPluginFactory* mFactory = nullptr;
  std::string mError;
};

// Called around every process() call (e.g. to count allocations there).
struct ProcessObserver {
  virtual ~ProcessObserver() = default;
  virtual void BeforeProcess() {}
  virtual void AfterProcess() {}
};

class Vst3Instance {
 public:
  // Creates the class through the factory as an IComponent, initialises it
  // with host as context and gives it handler.
  Vst3Instance(const Vst3Module& module, HostApplication& host, ComponentHandler& handler);
  ~Vst3Instance();
  Vst3Instance(const Vst3Instance&) = delete;
  Vst3Instance& operator=(const Vst3Instance&) = delete;

  bool Created() const { return mComponent != nullptr && mProcessor != nullptr && mController != nullptr; }
  Steinberg::Vst::IComponent* Component() const { return mComponent; }
  Steinberg::Vst::IAudioProcessor* Processor() const { return mProcessor; }
  Steinberg::Vst::IEditController* Controller() const { return mController; }
  template <typename Interface>
  Interface* Query() const {
    void* obj = nullptr;
    if (mComponent->queryInterface(Interface::iid, &obj) != Steinberg::kResultOk) return nullptr;
    static_cast<Interface*>(obj)->release();  // the component holds it alive
    return static_cast<Interface*>(obj);
  }

  // setupProcessing, setActive(true), setProcessing(true). False when the
  // plug-in refused the setup.
  bool Setup(double sampleRate, int maxBlock, Steinberg::int32 sampleSize = Steinberg::Vst::kSample64);
  // setProcessing(false), setActive(false).
  void Stop();

  // Timed input at absolute frames.
  void AddNoteOn(int64_t frame, int pitch, float velocity, int channel = 0);
  void AddNoteOff(int64_t frame, int pitch, int channel = 0);
  void AddSysEx(int64_t frame, std::vector<uint8_t> bytes);
  void AddParam(int64_t frame, Steinberg::Vst::ParamID id, double normalized);
  void SetTempo(double bpm) { mTempo = bpm; }

  // Renders frames in host blocks of block frames (the last may be
  // shorter) into left and right, advancing the position.
  void Render(int64_t frames, int block, double* left, double* right);
  // The same, with a block size picked for each block by nextBlock.
  void RenderVaried(int64_t frames, const std::function<int()>& nextBlock, double* left, double* right);
  int64_t Position() const { return mPosition; }

  struct OutputEvent {
    int64_t frame;
    Steinberg::Vst::Event event;
  };
  const std::vector<OutputEvent>& OutputEvents() const { return mOutput; }
  void ClearOutputEvents() { mOutput.clear(); }
  void SetObserver(ProcessObserver* observer) { mObserver = observer; }
  // The event list each block hands the plug-in.
  EventList& InputEvents() { return mInEvents; }

  // The component state through a memory stream.
  std::vector<uint8_t> GetState();
  Steinberg::tresult SetState(const std::vector<uint8_t>& bytes);

 private:
  struct TimedInput {
    int64_t frame;
    bool isParam;
    Steinberg::Vst::Event event;
    std::vector<uint8_t> sysex;
    Steinberg::Vst::ParamID id;
    double value;
  };
  void AddInput(TimedInput input);
  void ProcessBlock(int n, double* left, double* right);

  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  Steinberg::Vst::ProcessSetup mSetup{};
  bool mActive = false;
  double mTempo = 120.0;
  std::vector<TimedInput> mInputs;
  std::size_t mNextInput = 0;
  int64_t mPosition = 0;
  EventList mInEvents;
  EventList mOutEvents;
  ParameterChanges mParamChanges;
  std::vector<float> mFloatLeft;
  std::vector<float> mFloatRight;
  std::vector<OutputEvent> mOutput;
  ProcessObserver* mObserver = nullptr;
};

}  // namespace tarn::test::vst3host
