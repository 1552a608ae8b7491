#pragma once
// One instrument instance as the AAX host sees it (the framework's AAX
// plug-in): the effect-parameters object with the parameters and the state
// chunk, and the render procedure's work. It owns one Tarnwick and only
// translates between AAX and it.
//
// Threads: the host's main thread for everything but Render, which runs on
// its audio thread and allocates nothing, takes no lock and writes no log
// line.

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "aax/AaxComponent.h"
#include "aax/AaxEditorSizing.h"
#include "aax/AaxParameters.h"
#include "aax/sdk/AAX_Effect.h"
#include "core/plugin/Tarnwick.h"
#include "framework/PluginHost.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"
#include "platform/WebView.h"

namespace tarn::aax {

// What a host call answers when an exception stopped its work.
inline constexpr AAX_Result kCallAbandoned = AAX_ERROR_UNIMPLEMENTED;

class AaxPlugin final : public AAX_IEffectParameters, public PluginHost, private AaxEditorSizingHost {
 public:
  // The host's largest buffer: longer ones are rendered in pieces.
  static constexpr int kMaxBlock = 1024;
  static constexpr int kMaxSysExBytes = 4104;

  explicit AaxPlugin(std::unique_ptr<Tarnwick> plug);
  ~AaxPlugin() override;

  // AAX_IEffectParameters.
  AAX_Result Initialize(AAX_IController* controller) override;
  AAX_Result Uninitialize() override;
  AAX_Result GetNumberOfParameters(int32_t* count) const override;
  AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const override;
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
  AAX_Result GetNumberOfChanges(int32_t* changes) const override;
  AAX_Result TimerWakeup() override;

  // The host's audio thread, from the render procedure.
  void Render(const AaxRenderContext& context);

  // PluginHost.
  void InformHostOfParamChange(int index, double normalized) override;
  void SetLatency(int samples) override;
  void SendMidiMsg(const MidiMessage& message) override;
  void SendSysEx(const SysExMessage& message) override;

  // The editor's view in the host's container (UI thread). The container
  // is kept while the view is open: the editor asks it for new sizes.
  void OpenView(AAX_IViewContainer& container);
  void CloseView();
  AAX_IViewContainer* ViewContainer() const { return mViewContainer; }
  // The framework's editor size, physical pixels: what the host is told.
  platform::PixelSize EditorSize() const { return mSizing.EditorSize(); }
  AaxEditorSizing& Sizing() { return mSizing; }
  // The windows the host's view containers live in (their size and scale),
  // and the editor's web view; until set, a window's size cannot be had,
  // its scale is 1 and there is no web view to place. With a web view the
  // opened view is the plug-in's editor: the page's messages go to its
  // editor bridge and the bridge's scripts to the page.
  void SetEditorWindows(const platform::NativeWindows* windows);
  void SetEditorWebView(platform::WebView* webView) { mWebView = webView; }

  const std::vector<AaxParameter>& Parameters() const { return mParameters; }
  bool Bypassed() const { return mBypass.load(std::memory_order_relaxed); }
  Tarnwick& Plug() { return *mPlug; }
  AAX_CTypeID ChunkId() const;

 private:
  void DeliverMidiBefore(AAX_CMidiStream* stream, uint32_t& next, int end, int pieceStart);
  void TakeMidiPacket(const AAX_CMidiPacket& packet, int offset);

  std::unique_ptr<Tarnwick> mPlug;
  AAX_IController* mController = nullptr;
  std::vector<AaxParameter> mParameters;
  std::atomic<bool> mBypass{false};
  std::atomic<int32_t> mChanges{0};
  // AaxEditorSizingHost.
  bool RequestViewSize(int width, int height) override;
  void SetWebViewBounds(double width, double height) override;
  void NoteEditorSize(int width, int height) override;
  void StartEditorSizeWatch() override;
  void FinishWindowState(std::optional<platform::PixelSize> finalPhysical) override;

  AAX_IViewContainer* mViewContainer = nullptr;
  class EditorWindows final : public platform::NativeWindows {
   public:
    const platform::NativeWindows* windows = nullptr;
    std::optional<platform::PixelSize> ClientSize(platform::NativeWindow window) const override;
    float Scale(platform::NativeWindow window) const override;
    bool ResizeClient(platform::NativeWindow, platform::PixelSize) override { return false; }
    bool SetMinimumClientSize(platform::NativeWindow, platform::PixelSize) override { return false; }
    std::optional<platform::PixelSize> LargestClientSize(platform::NativeWindow window) const override;
  };
  EditorWindows mEditorWindows;
  // The same windows as the editor bridge sees them: this build counts the
  // editor's size in physical pixels throughout, so its scale is 1 (the
  // window state, its size watch and the page's sizes are physical).
  class PhysicalWindows final : public platform::NativeWindows {
   public:
    explicit PhysicalWindows(const platform::NativeWindows& windows) : mWindows(windows) {}
    std::optional<platform::PixelSize> ClientSize(platform::NativeWindow window) const override {
      return mWindows.ClientSize(window);
    }
    float Scale(platform::NativeWindow) const override { return 1.0f; }
    bool ResizeClient(platform::NativeWindow, platform::PixelSize) override { return false; }
    bool SetMinimumClientSize(platform::NativeWindow, platform::PixelSize) override { return false; }
    std::optional<platform::PixelSize> LargestClientSize(platform::NativeWindow window) const override {
      return mWindows.LargestClientSize(window);
    }

   private:
    const platform::NativeWindows& mWindows;
  };
  PhysicalWindows mBridgeWindows{mEditorWindows};
  platform::WebView* mWebView = nullptr;
  AaxEditorSizing mSizing{mEditorWindows, *this};
  // What GetChunkSize last reported: GetChunk never writes more than the
  // host allocated for it.
  mutable std::vector<uint8_t> mReportedChunk;
  mutable bool mChunkReported = false;

  // Render state (audio thread).
  std::vector<double> mScratchLeft;
  std::vector<double> mScratchRight;
  std::array<uint8_t, kMaxSysExBytes> mSysEx{};
  int mSysExLength = -1;  // -1: no message is being assembled
  AAX_IMIDINode* mOutputNode = nullptr;
  int mPieceStart = 0;
};

// The effect-parameters create procedure (procedure 0): one new instrument.
AAX_IEffectParameters* CreateAaxEffectParameters();
// The same with what the instance uses of the machine (tests); its editor
// sizes are physical pixels whatever info says.
AAX_IEffectParameters* MakeAaxEffectParameters(InstanceInfo info);

// The render procedure of the component: each context names its instance.
void AaxRender(void* const instances[], const void* end);

}  // namespace tarn::aax
