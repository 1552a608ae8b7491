/*
 * Test hosts that record what the plug-in calls on them. The collection owns its effect
 * descriptors, each effect owns its component descriptors, and each component owns its property
 * maps. They are held in vectors of unique_ptr, so the raw pointers handed to the plug-in stay
 * valid while the owner lives. Flags on the collection make chosen description calls fail. The
 * controller, automation delegate, MIDI node and view container log calls in order for the tests
 * to inspect.
 */
#pragma once
// The host's side of the AAX stand-in for tests: a collection that records
// every description call, a controller, MIDI nodes and a view container.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aax/sdk/AAX_Describe.h"
#include "aax/sdk/AAX_Effect.h"
#include "aax/sdk/AAX_Render.h"

namespace tarn::test {

// The arguments of one AddMIDINode call. The name is copied into a string, so it outlives the
// pointer the plug-in passed.
struct RecordedMidiNode {
  AAX_CFieldIndex field;
  AAX_EMIDINodeType type;
  std::string name;
  uint32_t mask;
};

class RecordingPropertyMap final : public AAX_IPropertyMap {
 public:
  AAX_Result AddProperty(AAX_CTypeID property, AAX_CPropertyValue value) override {
    // A repeated property overwrites the earlier value; only the last one is kept.
    properties[property] = value;
    return AAX_SUCCESS;
  }
  std::map<AAX_CTypeID, AAX_CPropertyValue> properties;
};

class RecordingComponent final : public AAX_IComponentDescriptor {
 public:
  // Each field call logs its kind and field index in call order and always succeeds.
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override { return Field("audioIn", field); }
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override { return Field("audioOut", field); }
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override { return Field("bufferLength", field); }
  AAX_Result AddSideChainIn(AAX_CFieldIndex field) override { return Field("sideChainIn", field); }
  AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, int32_t, const char*) override { return Field("auxOut", field); }
  AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name, uint32_t mask) override {
    midiNodes.push_back({field, type, name, mask});
    return AAX_SUCCESS;
  }
  AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t) override { return Field("privateData", field); }
  AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID*, uint32_t) override { return Field("meters", field); }
  // The map stays at a fixed address even when the vector grows, because the vector holds
  // unique_ptrs.
  AAX_IPropertyMap* NewPropertyMap() override {
    maps.push_back(std::make_unique<RecordingPropertyMap>());
    return maps.back().get();
  }
  // The cast requires that the map came from NewPropertyMap. A second registration replaces the
  // first.
  AAX_Result AddProcessProc_Native(AAX_CRenderProc proc, AAX_IPropertyMap* properties) override {
    render = proc;
    processProperties = static_cast<RecordingPropertyMap*>(properties);
    return AAX_SUCCESS;
  }

  std::vector<std::pair<std::string, AAX_CFieldIndex>> fields;
  std::vector<RecordedMidiNode> midiNodes;
  std::vector<std::unique_ptr<RecordingPropertyMap>> maps;
  RecordingPropertyMap* processProperties = nullptr;
  AAX_CRenderProc render = nullptr;

 private:
  AAX_Result Field(const char* kind, AAX_CFieldIndex field) {
    fields.emplace_back(kind, field);
    return AAX_SUCCESS;
  }
};

class RecordingEffect final : public AAX_IEffectDescriptor {
 public:
  AAX_IComponentDescriptor* NewComponentDescriptor() override {
    components.push_back(std::make_unique<RecordingComponent>());
    return components.back().get();
  }
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override {
    // The cast requires a component made by NewComponentDescriptor. The added vector keeps the
    // order of AddComponent apart from creation order.
    added.push_back(static_cast<RecordingComponent*>(component));
    return AAX_SUCCESS;
  }
  AAX_Result AddName(const char* name) override {
    names.emplace_back(name);
    // The name is recorded even when the call reports failure.
    return failNames ? AAX_ERROR_NULL_OBJECT : AAX_SUCCESS;
  }
  AAX_Result AddCategory(uint32_t category) override {
    categories.push_back(category);
    return AAX_SUCCESS;
  }
  AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) override {
    // A second procedure with the same identifier replaces the first.
    procs[id] = proc;
    return AAX_SUCCESS;
  }

  bool failNames = false;
  std::vector<std::unique_ptr<RecordingComponent>> components;
  std::vector<RecordingComponent*> added;
  std::vector<std::string> names;
  std::vector<uint32_t> categories;
  std::map<AAX_CProcPtrID, void*> procs;
};

class RecordingCollection final : public AAX_ICollection {
 public:
  AAX_IEffectDescriptor* NewDescriptor() override {
    // Returns null before creating anything, so descriptors stays unchanged.
    if (giveNoDescriptor) return nullptr;
    descriptors.push_back(std::make_unique<RecordingEffect>());
    // The flag is copied at creation, so changing it later leaves descriptors already made as they
    // were.
    descriptors.back()->failNames = failNames;
    return descriptors.back().get();
  }
  AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override {
    // The effect is recorded even when addEffectResult is a failure.
    effects.emplace_back(effectId, static_cast<RecordingEffect*>(descriptor));
    return addEffectResult;
  }
  AAX_Result SetManufacturerName(const char* name) override {
    manufacturer = name;
    return AAX_SUCCESS;
  }
  AAX_Result AddPackageName(const char* name) override {
    packageNames.emplace_back(name);
    return AAX_ERROR_UNIMPLEMENTED;  // ignored by the plug-in
  }
  AAX_Result SetPackageVersion(uint32_t version) override {
    packageVersion = version;
    return AAX_SUCCESS;
  }

  bool giveNoDescriptor = false;
  bool failNames = false;  // the descriptors made refuse their names
  AAX_Result addEffectResult = AAX_SUCCESS;
  std::vector<std::unique_ptr<RecordingEffect>> descriptors;
  std::vector<std::pair<std::string, RecordingEffect*>> effects;
  std::string manufacturer;
  std::vector<std::string> packageNames;
  uint32_t packageVersion = 0;
};

// Collects the assertions the plug-in reports while alive.
class RecordingHostServices final : public AAX_IHostServices {
 public:
  // Registers itself as the global host services. The destructor clears the registration
  // unconditionally, so two instances must not overlap.
  RecordingHostServices() { AAX_SetHostServices(this); }
  ~RecordingHostServices() override { AAX_SetHostServices(nullptr); }
  void Assert(const char* condition) override { assertions.emplace_back(condition); }
  std::vector<std::string> assertions;
};

class RecordingAutomation final : public AAX_IAutomationDelegate {
 public:
  // Touch and release are logged with the value 0.0; only a set carries a real value.
  AAX_Result TouchParameter(AAX_CParamID id) override { return Add("touch", id, 0.0); }
  AAX_Result PostSetValueRequest(AAX_CParamID id, double value) override { return Add("set", id, value); }
  AAX_Result ReleaseParameter(AAX_CParamID id) override { return Add("release", id, 0.0); }
  struct Call {
    std::string kind;
    std::string id;
    double value;
  };
  std::vector<Call> calls;

 private:
  AAX_Result Add(const char* kind, AAX_CParamID id, double value) {
    calls.push_back({kind, id, value});
    return AAX_SUCCESS;
  }
};

class TestController final : public AAX_IController {
 public:
  explicit TestController(float rate = 48000.0f) : mRate(rate) {}
  AAX_Result GetSampleRate(float* rate) const override {
    *rate = mRate;
    return AAX_SUCCESS;
  }
  AAX_Result SetSignalLatency(int32_t samples) override {
    latency = samples;
    return AAX_SUCCESS;
  }
  AAX_IAutomationDelegate* GetAutomationDelegate() override { return &automation; }

  // Stays at -1 until the plug-in reports a latency.
  int32_t latency = -1;
  RecordingAutomation automation;

 private:
  float mRate;
};

// A MIDI node with packets in and a record of the packets posted out.
class TestMidiNode final : public AAX_IMIDINode {
 public:
  AAX_CMidiStream* GetNodeBuffer() override {
    // The stream points into the packets vector. Packets must be queued before the plug-in asks
    // for the buffer, or a reallocation leaves the pointer stale.
    stream.mBufferSize = static_cast<uint32_t>(packets.size());
    stream.mBuffer = packets.data();
    return &stream;
  }
  AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override {
    // Keeps a copy of the packet, so the plug-in's own packet may change afterwards.
    posted.push_back(*packet);
    return AAX_SUCCESS;
  }
  AAX_ITransport* GetTransport() override { return nullptr; }

  std::vector<AAX_CMidiPacket> packets;
  std::vector<AAX_CMidiPacket> posted;
  AAX_CMidiStream stream;
};

class TestViewContainer final : public AAX_IViewContainer {
 public:
  // Null until a test stores a window; the tests store a native window number cast to a pointer.
  void* GetPtr() override { return window; }
  AAX_Result SetViewSize(AAX_Point& size) override {
    // Each request is recorded and always succeeds. The container resizes nothing, so tests update
    // their fake window themselves.
    requests.push_back(size);
    return AAX_SUCCESS;
  }
  void* window = nullptr;
  std::vector<AAX_Point> requests;
};

}  // namespace tarn::test
