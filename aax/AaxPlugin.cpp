// The effect-parameters object: parameters, the state chunk and the host's
// main-thread calls.
#include "aax/AaxPlugin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"

namespace tarn::aax {

AAX_IEffectParameters* CreateAaxEffectParameters() { return MakeAaxEffectParameters(InstanceInfo{}); }

// Creation failures return null instead of throwing. A null Tarnwick, a failed allocation and an
// exception each leave the host with no instance.
AAX_IEffectParameters* MakeAaxEffectParameters(InstanceInfo info) try {
  // Set whatever the caller passed, so the editor bridge counts sizes in physical pixels as
  // AaxEditorSizing does.
  info.physicalEditorSizes = true;
  // MakePlug serialises every creation in the process and allocates the
  // whole instrument at once.
  std::unique_ptr<Tarnwick> plug = MakePlug(info);
  if (plug == nullptr) return nullptr;
  return new (std::nothrow) AaxPlugin(std::move(plug));
} catch (...) {
  ReportEscapedException("AAX: creating the instance");
  return nullptr;
}

AaxPlugin::AaxPlugin(std::unique_ptr<Tarnwick> plug)
    : mPlug(std::move(plug)) {
  // The size kept in "window-state.json" (physical pixels in this build),
  // else the default; either as it was held to the screen.
  mSizing.SetEditorSize(mPlug->EditorBridge().Window().EditorSize());
  // Registers this object as the instrument's host; the destructor sets it back to null.
  mPlug->SetHost(this);
}

AaxPlugin::~AaxPlugin() { mPlug->SetHost(nullptr); }

// GetChunkIDFromIndex, GetChunkSize, GetChunk and SetChunk all compare against this configured
// unique ID.
AAX_CTypeID AaxPlugin::ChunkId() const { return mPlug->Config().uniqueId; }

AAX_Result AaxPlugin::Initialize(AAX_IController* controller) try {
  mController = controller;
  // The parameter list is rebuilt from the instrument's current parameters on each Initialize.
  mParameters = DescribeAaxParameters(mPlug->Params());
  float sampleRate = 0.0f;
  // Falls back to 48000 Hz when there is no controller or the query fails. The same applies to a
  // zero or negative rate, and because the test is !(x > 0), NaN falls back too.
  if (controller == nullptr || controller->GetSampleRate(&sampleRate) != AAX_SUCCESS || !(sampleRate > 0.0f)) {
    sampleRate = 48000.0f;
  }
  // The scratch buffers are sized here on the main thread, so Render does not allocate them.
  mScratchLeft.assign(kMaxBlock, 0.0);
  mScratchRight.assign(kMaxBlock, 0.0);
  mPlug->SetSampleRate(sampleRate);
  mPlug->SetBlockSize(kMaxBlock);
  // OnReset comes after the rate and block size are set, so the instrument resets with both in
  // place.
  mPlug->OnReset();
  return AAX_SUCCESS;
} catch (...) {
  ReportEscapedException("AAX: Initialize");
  return kCallAbandoned;
}

// Only drops the controller; the parameter list and scratch buffers stay until the next Initialize
// or destruction.
AAX_Result AaxPlugin::Uninitialize() {
  mController = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AaxPlugin::GetNumberOfParameters(int32_t* count) const {
  if (count == nullptr) return AAX_ERROR_NULL_OBJECT;
  *count = static_cast<int32_t>(mParameters.size());
  return AAX_SUCCESS;
}

AAX_Result AaxPlugin::GetParameterNormalizedValue(AAX_CParamID id, double* value) const {
  if (id == nullptr || value == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (std::strcmp(id, kMasterBypassId) == 0) {
    *value = Bypassed() ? 1.0 : 0.0;
    return AAX_SUCCESS;
  }
  const std::optional<int> index = PlugIndexOfAaxId(id, mPlug->Params().Count());
  if (!index) return AAX_ERROR_INVALID_PARAMETER_ID;
  *value = mPlug->Params().At(*index).Normalized();
  return AAX_SUCCESS;
}

AAX_Result AaxPlugin::SetParameterNormalizedValue(AAX_CParamID id, double value) try {
  if (id == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (std::strcmp(id, kMasterBypassId) == 0) {
    // A value of 0.5 or more bypasses, and anything below plays.
    mBypass.store(value >= 0.5, std::memory_order_relaxed);
    return AAX_SUCCESS;
  }
  const std::optional<int> index = PlugIndexOfAaxId(id, mPlug->Params().Count());
  if (!index) return AAX_ERROR_INVALID_PARAMETER_ID;
  mPlug->SetParameterValueFromHost(*index, value);
  mPlug->OnParamChangeUI(*index, ParamSource::kHost);
  return AAX_SUCCESS;
} catch (...) {
  ReportEscapedException("AAX: SetParameterNormalizedValue");
  return kCallAbandoned;
}

AAX_Result AaxPlugin::GetNumberOfChunks(int32_t* count) const {
  if (count == nullptr) return AAX_ERROR_NULL_OBJECT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result AaxPlugin::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const {
  if (chunkId == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (index != 0) {
    *chunkId = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkId = ChunkId();
  return AAX_SUCCESS;
}

AAX_Result AaxPlugin::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const try {
  if (size == nullptr) return AAX_ERROR_NULL_OBJECT;
  *size = 0;
  if (chunkId != ChunkId()) return AAX_ERROR_INVALID_CHUNK_ID;
  std::vector<uint8_t> bytes;
  if (!mPlug->SerializeState(bytes)) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  // The serialised state is kept so GetChunk can fall back to it if the state grows before the
  // host asks for the chunk.
  mReportedChunk = std::move(bytes);
  mChunkReported = true;
  *size = static_cast<uint32_t>(mReportedChunk.size());
  return AAX_SUCCESS;
} catch (...) {
  ReportEscapedException("AAX: GetChunkSize");
  return kCallAbandoned;
}

AAX_Result AaxPlugin::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const try {
  if (chunk == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (chunkId != ChunkId()) return AAX_ERROR_INVALID_CHUNK_ID;
  std::vector<uint8_t> bytes;
  if (!mPlug->SerializeState(bytes)) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  // The host made room for the size it was told: a state that grew since
  // then is given as it was when the size was asked, never written past
  // the host's block.
  if (mChunkReported && bytes.size() > mReportedChunk.size()) bytes = mReportedChunk;
  // The reported state is cleared after one use, so each GetChunkSize covers one GetChunk.
  mChunkReported = false;
  mReportedChunk.clear();
  chunk->fSize = static_cast<int32_t>(bytes.size());
  chunk->fChunkID = chunkId;
  // An empty state copies nothing and reports size 0.
  if (!bytes.empty()) std::memcpy(chunk->fData, bytes.data(), bytes.size());
  return AAX_SUCCESS;
} catch (...) {
  ReportEscapedException("AAX: GetChunk");
  return kCallAbandoned;
}

AAX_Result AaxPlugin::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) try {
  if (chunk == nullptr) return AAX_ERROR_NULL_OBJECT;
  if (chunkId != ChunkId()) return AAX_ERROR_INVALID_CHUNK_ID;
  // A negative size is refused before any copy; a size of zero hands the instrument an empty
  // state.
  if (chunk->fSize < 0) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  const auto* data = reinterpret_cast<const uint8_t*>(chunk->fData);
  const std::vector<uint8_t> bytes(data, data + chunk->fSize);
  // A chunk the instrument refuses changes nothing: no parameter, no
  // restore notification, no change counted.
  if (mPlug->RestoreState(bytes, 0) < 0) {
    Log("AAX: SetChunk: chunk of %d bytes refused", chunk->fSize);
    return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  }
  // Only accepted chunks are counted; GetNumberOfChanges gives this count to the host.
  mChanges.fetch_add(1, std::memory_order_relaxed);
  return AAX_SUCCESS;
} catch (...) {
  ReportEscapedException("AAX: SetChunk");
  return kCallAbandoned;
}

AAX_Result AaxPlugin::GetNumberOfChanges(int32_t* changes) const {
  if (changes == nullptr) return AAX_ERROR_NULL_OBJECT;
  *changes = mChanges.load(std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result AaxPlugin::TimerWakeup() try {
  mPlug->OnIdle();
  return AAX_SUCCESS;
} catch (...) {
  ReportEscapedException("AAX: TimerWakeup");
  return kCallAbandoned;
}

void AaxPlugin::OpenView(AAX_IViewContainer& container) {
  mViewContainer = &container;
  mSizing.PrepareWebViewArguments();
  // The container's native pointer becomes the editor's parent window.
  const auto parent = reinterpret_cast<platform::NativeWindow>(container.GetPtr());
  // Without a web view the editor is not opened, but OpenWindow below still records the parent and
  // fits the size.
  if (mWebView != nullptr) {
    editor::EditorSession session;
    session.view = mWebView;
    session.parent = parent;
    session.windows = &mBridgeWindows;
    // Page resize requests go through the sizing object, which clamps them and asks the host's
    // container.
    session.resizeThroughHost = [this](int width, int height) { mSizing.ResizeEditor(width, height); };
    mPlug->OpenEditor(std::move(session));
  }
  mSizing.OpenWindow(parent, mWebView != nullptr);
}

void AaxPlugin::CloseView() {
  // A second close, such as from Uninitialize after a null container, returns here because the
  // container is already cleared.
  if (mViewContainer == nullptr) return;
  // Sizing closes first, while the parent window is still known, so the final client size can be
  // saved.
  mSizing.CloseWindow();
  mPlug->CloseEditor();
  mViewContainer = nullptr;
}

void AaxPlugin::SetEditorWindows(const platform::NativeWindows* windows) { mEditorWindows.windows = windows; }

bool AaxPlugin::RequestViewSize(int width, int height) {
  // Returning false tells the sizing that there is no container; EditorResize still stores the
  // size.
  if (mViewContainer == nullptr) return false;
  AAX_Point size;
  size.vert = static_cast<float>(height);
  size.horz = static_cast<float>(width);
  return mViewContainer->SetViewSize(size) == AAX_SUCCESS;
}

void AaxPlugin::SetWebViewBounds(double width, double height) {
  if (mWebView != nullptr) {
    // Rounded to the nearest pixel: 500.4 becomes 500 and 500.5 becomes 501.
    mWebView->SetBounds(0, 0, static_cast<int>(width + 0.5), static_cast<int>(height + 0.5));
  }
}

// The window state ("window-state.json") is the editor bridge's, in
// physical pixels here.
void AaxPlugin::NoteEditorSize(int width, int height) { mPlug->EditorBridge().Window().NoteEditorSize(width, height); }

void AaxPlugin::StartEditorSizeWatch() {
  std::optional<platform::PixelSize> client;
  // The watch starts from the current client size. It starts from nothing when there is no parent,
  // no windows set or a non-positive size.
  if (mSizing.Parent() != platform::kNoWindow) client = mEditorWindows.ClientSize(mSizing.Parent());
  if (client && (client->width <= 0 || client->height <= 0)) client.reset();
  mPlug->EditorBridge().Window().StartSizeWatch(client);
}

void AaxPlugin::FinishWindowState(std::optional<platform::PixelSize> finalPhysical) {
  mPlug->EditorBridge().Window().Finish(finalPhysical);
}

std::optional<platform::PixelSize> AaxPlugin::EditorWindows::ClientSize(platform::NativeWindow window) const {
  return windows != nullptr ? windows->ClientSize(window) : std::nullopt;
}

float AaxPlugin::EditorWindows::Scale(platform::NativeWindow window) const {
  return windows != nullptr ? windows->Scale(window) : 1.0f;
}

std::optional<platform::PixelSize> AaxPlugin::EditorWindows::LargestClientSize(platform::NativeWindow window) const {
  return windows != nullptr ? windows->LargestClientSize(window) : std::nullopt;
}

void AaxPlugin::InformHostOfParamChange(int index, double normalized) {
  // Without a controller or an automation delegate, the change is not reported to the host.
  AAX_IAutomationDelegate* automation = mController != nullptr ? mController->GetAutomationDelegate() : nullptr;
  if (automation == nullptr) return;
  // Index 0 becomes identifier "1", matching DescribeAaxParameters.
  const std::string id = std::to_string(index + 1);
  // Touch, post and release in this order hand the host the change as one complete gesture.
  automation->TouchParameter(id.c_str());
  automation->PostSetValueRequest(id.c_str(), normalized);
  automation->ReleaseParameter(id.c_str());
}

void AaxPlugin::SetLatency(int samples) {
  // Latency changes made before Initialize or after Uninitialize are dropped.
  if (mController != nullptr) mController->SetSignalLatency(samples);
}

}  // namespace tarn::aax
