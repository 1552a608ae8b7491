// MIDI learn through the plug-in object: the page's requests and the state
// document each one answers with, controllers captured on the audio thread
// and applied by the idle handler, and learning that moves nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/plugin/ParameterTable.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

// The tagged documents the plug-in sent to the page.
class DocumentRecorder final : public EditorMessages {
 public:
  // Keeps each tagged document as a copy of its size bytes, so a Take made later still reads the
  // text.
  void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) override {
    sent.emplace_back(tag, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
  }
  void EvaluateJavaScript(const char* /*script*/) override {}
  // Returns the texts with this tag and clears everything recorded, other tags included, so each
  // Take sees only what was sent since the one before.
  std::vector<std::string> Take(int tag) {
    std::vector<std::string> taken;
    for (const auto& [sentTag, text] : sent) {
      if (sentTag == tag) taken.push_back(text);
    }
    sent.clear();
    return taken;
  }
  std::vector<std::pair<int, std::string>> sent;
};

struct LearnFixture {
  std::unique_ptr<HeadlessHost> host = test::MakeHost(48000.0, 64);
  DocumentRecorder editor;
  Tarnwick& plug = host->Plug();
  // Without this the plug-in's state documents would not reach the recorder.
  LearnFixture() { plug.SetEditorMessages(&editor); }
  // The one state document a request answered with.
  std::string Request(const std::string& payload) {
    plug.HandleMidiLearnRequest(payload);
    // Tag 219 carries the learn state; each request must answer with exactly one.
    const std::vector<std::string> states = editor.Take(219);
    EXPECT_EQ(states.size(), 1u) << payload;
    return states.empty() ? std::string() : states.front();
  }
};

TEST(MidiLearn, RequestsAnswerWithTheLearnState) {
  LearnFixture f;
  // Going by the answers, targets 104, 20031 and 10000 can be selected, while 160, 9999, 20032 and
  // 7.0 clear the selection instead. An assign always clears the selection, and assigning
  // controller 120 adds nothing. Clearing an unassigned target such as 55 still answers. A
  // setActive with no "active" field turns learning off, and clearAll keeps it off. Assignment
  // keys come in string order, which puts "10000" before "104".
  const std::pair<const char*, const char*> steps[] = {
      {R"({"op":"setActive","active":true})", R"({"active":true,"assignments":{},"selectedParamIdx":null})"},
      {R"({"op":"selectTarget","paramIdx":104})", R"({"active":true,"assignments":{},"selectedParamIdx":104})"},
      {R"({"op":"selectTarget","paramIdx":160})", R"({"active":true,"assignments":{},"selectedParamIdx":null})"},
      {R"({"op":"selectTarget","paramIdx":20031})", R"({"active":true,"assignments":{},"selectedParamIdx":20031})"},
      {R"({"op":"selectTarget","paramIdx":9999})", R"({"active":true,"assignments":{},"selectedParamIdx":null})"},
      {R"({"op":"selectTarget","paramIdx":20032})", R"({"active":true,"assignments":{},"selectedParamIdx":null})"},
      {R"({"op":"selectTarget","paramIdx":10000})", R"({"active":true,"assignments":{},"selectedParamIdx":10000})"},
      {R"({"op":"selectTarget","paramIdx":7.0})", R"({"active":true,"assignments":{},"selectedParamIdx":null})"},
      {R"({"op":"assign","paramIdx":104,"cc":7})", R"({"active":true,"assignments":{"104":7},"selectedParamIdx":null})"},
      {R"({"op":"selectTarget","paramIdx":5})", R"({"active":true,"assignments":{"104":7},"selectedParamIdx":5})"},
      {R"({"op":"assign","paramIdx":5,"cc":120})", R"({"active":true,"assignments":{"104":7},"selectedParamIdx":null})"},
      {R"({"op":"assign","paramIdx":10000,"cc":1})",
       R"({"active":true,"assignments":{"10000":1,"104":7},"selectedParamIdx":null})"},
      {R"({"op":"assign","paramIdx":10001,"cc":2})",
       R"({"active":true,"assignments":{"10000":1,"10001":2,"104":7},"selectedParamIdx":null})"},
      {R"({"op":"assign","paramIdx":20009,"cc":119})",
       R"({"active":true,"assignments":{"10000":1,"10001":2,"104":7,"20009":119},"selectedParamIdx":null})"},
      {R"({"op":"selectTarget","paramIdx":3})",
       R"({"active":true,"assignments":{"10000":1,"10001":2,"104":7,"20009":119},"selectedParamIdx":3})"},
      {R"({"op":"clearTarget","paramIdx":10000})",
       R"({"active":true,"assignments":{"10001":2,"104":7,"20009":119},"selectedParamIdx":3})"},
      {R"({"op":"clearTarget","paramIdx":55})",
       R"({"active":true,"assignments":{"10001":2,"104":7,"20009":119},"selectedParamIdx":3})"},
      {R"({"op":"setActive"})", R"({"active":false,"assignments":{"10001":2,"104":7,"20009":119},"selectedParamIdx":null})"},
      {R"({"op":"clearAll"})", R"({"active":false,"assignments":{},"selectedParamIdx":null})"},
  };
  for (const auto& [request, state] : steps) EXPECT_EQ(f.Request(request), state) << request;
  // clearAll also resets the parameter that holds 104's controller, which reads -1.
  EXPECT_EQ(f.plug.Params().At(param::CcMapParam(104)).Value(), -1.0);
}

TEST(MidiLearn, BadRequestsAreIgnoredWithoutAWord) {
  LearnFixture f;
  // Empty text, broken JSON, an array, an unknown op and a numeric op all send no document at all.
  for (const char* payload : {"", "not json", "[1]", R"({"op":"dance"})", R"({"op":5})"}) {
    f.plug.HandleMidiLearnRequest(payload);
    EXPECT_TRUE(f.editor.sent.empty()) << payload;
  }
}

TEST(MidiLearn, AMovedControllerIsLearnedForTheSelectedTargetAndMovesNothingElse) {
  LearnFixture f;
  // Parameter 110 is mapped to controller 21 before learning starts. A block is rendered before
  // its value is read as the baseline.
  f.Request(R"({"op":"assign","paramIdx":110,"cc":21})");
  f.host->Render(64);
  const double before = f.plug.Params().At(110).Normalized();
  f.Request(R"({"op":"setActive","active":true})");
  // Learning with no target: a knob changes nothing at all.
  f.host->AddControlChange(0, 21, 127);
  f.host->Render(64);
  f.plug.OnIdle();
  EXPECT_TRUE(f.editor.Take(219).empty());
  // While learning, controller 21 neither moves parameter 110, which it is mapped to, nor sends a
  // state.
  EXPECT_EQ(f.plug.Params().At(110).Normalized(), before);

  // Two controllers within one tick: both are captured, the last one wins,
  // the target is cleared once; the mapped parameter does not move.
  f.Request(R"({"op":"selectTarget","paramIdx":20005})");
  f.host->AddControlChange(0, 21, 10);
  f.host->AddControlChange(10, 33, 10);
  // Both controllers are captured on the audio thread within one block. Nothing is applied until
  // the idle handler runs on the next line.
  f.host->Render(64);
  f.plug.OnIdle();
  // Controller 33 came last, so it wins for target 20005. Because the target is cleared after the
  // capture, a single state is sent, and 110 keeps controller 21.
  EXPECT_EQ(f.editor.Take(219), std::vector<std::string>{
                                    R"({"active":true,"assignments":{"110":21,"20005":33},"selectedParamIdx":null})"});
  EXPECT_EQ(f.plug.Params().At(110).Normalized(), before);
  EXPECT_TRUE(f.plug.MidiLearnActive());

  // Captures for the parameter, preset step and part-field targets.
  const std::pair<const char*, const char*> captures[] = {
      {R"({"op":"selectTarget","paramIdx":104})", R"("104":44)"},
      {R"({"op":"selectTarget","paramIdx":10001})", R"("10001":44)"},
      {R"({"op":"selectTarget","paramIdx":20031})", R"("20031":44)"},
  };
  // A capture clears the target, so each case selects its own target first; each must answer with
  // one state that holds controller 44.
  for (const auto& [select, learned] : captures) {
    f.Request(select);
    f.host->AddControlChange(0, 44, 90);
    f.host->Render(64);
    f.plug.OnIdle();
    const std::vector<std::string> states = f.editor.Take(219);
    ASSERT_EQ(states.size(), 1u) << select;
    EXPECT_NE(states[0].find(learned), std::string::npos) << states[0];
  }
  // A parameter target stores its controller in the mapping parameter.
  EXPECT_EQ(f.plug.Params().At(param::CcMapParam(104)).Value(), 44.0);
  f.host->Render(64);
  // After another block, target 10001 shows as slot 1 of the preset navigation controllers, and
  // target 20031 as part field 31.
  EXPECT_EQ(f.plug.Controllers().presetNavController[1], 44);
  EXPECT_EQ(f.plug.Controllers().partFieldCc[31].controller, 44);
}

}  // namespace
}  // namespace tarn
