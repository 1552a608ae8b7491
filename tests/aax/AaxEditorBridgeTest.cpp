// The AAX view's editor is the plug-in object's editor bridge: the page's
// messages reach the plug-in, the plug-in's values reach the page, and the
// editor's size, physical pixels in this build, is kept in
// "window-state.json" and given to the next instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "aax/AaxGui.h"
#include "platform/fakes/FakeNativeWindows.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/aax/AaxTestSupport.h"

namespace tarn::test {
namespace {

constexpr platform::NativeWindow kContainerWindow = 0x3c00021;

bool ScriptsContain(const platform::FakeWebView& view, const std::string& text) {
  for (const std::string& script : view.scripts) {
    if (script.find(text) != std::string::npos) return true;
  }
  return false;
}

struct OpenedView {
  AaxInstance instance;
  platform::FakeNativeWindows windows;
  platform::FakeWebView webView;
  std::unique_ptr<AAX_IEffectGUI> gui;
  TestViewContainer container;

  OpenedView() {
    windows.Add(kContainerWindow, {1420, 900}, 1.5f);
    instance.plugin->SetEditorWindows(&windows);
    instance.plugin->SetEditorWebView(&webView);
    auto createGui = reinterpret_cast<AAX_CCreateEffectGUIProc>(RegisteredProc(kAAX_ProcPtrID_Create_EffectGUI));
    gui.reset(createGui());
    gui->Initialize(instance.parameters.get());
    container.window = reinterpret_cast<void*>(kContainerWindow);
  }
  ~OpenedView() { gui->Uninitialize(); }
};

std::filesystem::path WindowStateFile() {
  return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Tarnwick" / "window-state.json";
}

TEST(AaxEditorBridge, PageAndPluginReachEachOtherAndTheSizeIsKeptInPhysicalPixels) {
  UseAaxTestFolder();
  std::filesystem::remove(WindowStateFile());
  {
    OpenedView view;
    ASSERT_EQ(view.gui->SetViewContainer(&view.container), AAX_SUCCESS);
    ASSERT_EQ(view.webView.loadedPages.size(), 1u);  // the compiled-in page
    view.webView.FinishLoading();
    EXPECT_TRUE(ScriptsContain(view.webView, "SAMFD(-1, "));  // the schema with the initial state

    // The page's gesture reaches the plug-in object.
    Tarnwick& plug = view.instance.plugin->Plug();
    ASSERT_NE(plug.Params().At(7).Normalized(), 0.0);
    view.webView.PostFromPage(R"({"msg":"SPVFUI","paramIdx":7,"value":0})");
    EXPECT_EQ(plug.Params().At(7).Normalized(), 0.0);

    // A value set in the plug-in reaches the page at the next timer tick.
    view.webView.scripts.clear();
    plug.SetVoiceParamRaw(26, 5);
    view.instance.parameters->TimerWakeup();
    EXPECT_TRUE(ScriptsContain(view.webView, "SPVFD(26, ")) << (view.webView.scripts.empty() ? "" : view.webView.scripts[0]);

    // The page asks for 1500 x 1000: the host's view is asked for that many
    // physical pixels at scale 1.5, the host gives them, and closing saves them.
    view.webView.PostFromPage(R"({"msg":"SAMFUI","msgTag":100,"ctrlTag":-1,"data":"3AUAAOgDAAA="})");
    ASSERT_EQ(view.container.requests.size(), 1u);
    EXPECT_EQ(view.container.requests[0].horz, 1500.0f);
    EXPECT_EQ(view.container.requests[0].vert, 1000.0f);
    view.windows.Add(kContainerWindow, {1500, 1000}, 1.5f);
    ASSERT_EQ(view.gui->SetViewContainer(nullptr), AAX_SUCCESS);
    EXPECT_FALSE(plug.EditorBridge().IsOpen());
  }
  std::ifstream file(WindowStateFile());
  ASSERT_TRUE(file.good());
  const nlohmann::json saved = nlohmann::json::parse(file, nullptr, false);
  EXPECT_EQ(saved, (nlohmann::json{{"editorWidth", 1500}, {"editorHeight", 1000}}));

  // The next instance's view starts at the kept size.
  {
    OpenedView view;
    AAX_Point size;
    ASSERT_EQ(view.gui->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 1500.0f);
    EXPECT_EQ(size.vert, 1000.0f);
  }
  std::filesystem::remove(WindowStateFile());
}

}  // namespace
}  // namespace tarn::test
