// The harness's own parts: the event script and the WAV file.
#include <cstring>

#include <gtest/gtest.h>

#include "core/plugin/MidiScript.h"
#include "core/plugin/WavFile.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

// The numbers in the script below are seconds, or frames with an "f" suffix, at 48000 frames a
// second. So 0.5 s is frame 24000, 0.1 s is 4800, 0.25 s is 12000, 2 s is 96000 and "1000f" is
// frame 1000.
TEST(MidiScript, ReadsEveryKindOfEvent) {
  const std::string text =
      "# a comment line\n"
      "0.5 on 60 100        # note on, channel 1\n"
      "1000f off 60 2\n"
      "0 cc 7 90 16\n"
      "0.25 bend -8192\n"
      "0.25 bend 8191\n"
      "0.1 pressure 33\n"
      "0 param 104 -6.5\n"
      "2 sysex F0 43 10 f7\n"
      "3 end\n";
  MidiScript script;
  std::string error;
  ASSERT_TRUE(ParseMidiScript(text, 48000.0, script, error)) << error;
  // The end line at 3 s gives 3 x 48000 = 144000 frames; it is not among the eight events.
  EXPECT_EQ(script.endFrame, 144000);
  ASSERT_EQ(script.events.size(), 8u);
  // Sorted by frame, ties in file order.
  EXPECT_EQ(script.events[0].midi.status, 0xBF);
  EXPECT_EQ(script.events[0].midi.data1, 7);
  EXPECT_EQ(script.events[0].midi.data2, 90);
  EXPECT_EQ(script.events[1].kind, HostEvent::Kind::kParam);
  EXPECT_EQ(script.events[1].paramIndex, 104);
  EXPECT_EQ(script.events[1].paramValue, -6.5);
  EXPECT_EQ(script.events[2].frame, 1000);
  // Channel 2 gives note-off status 0x80 + 1.
  EXPECT_EQ(script.events[2].midi.status, 0x81);
  EXPECT_EQ(script.events[3].frame, 4800);
  EXPECT_EQ(script.events[3].midi.status, 0xD0);
  EXPECT_EQ(script.events[4].frame, 12000);
  EXPECT_EQ(script.events[4].midi.status, 0xE0);
  // A bend of -8192 becomes 14-bit value 0, so both seven-bit halves are 0.
  EXPECT_EQ(script.events[4].midi.data1, 0);
  EXPECT_EQ(script.events[4].midi.data2, 0);
  // A bend of +8191 becomes 16383, so both halves are 0x7F.
  EXPECT_EQ(script.events[5].midi.data1, 0x7F);
  EXPECT_EQ(script.events[5].midi.data2, 0x7F);
  EXPECT_EQ(script.events[6].frame, 24000);
  EXPECT_EQ(script.events[6].midi.status, 0x90);
  EXPECT_EQ(script.events[7].kind, HostEvent::Kind::kSysEx);
  // The hex bytes are read without regard to case, so "f7" becomes 0xF7.
  EXPECT_EQ(script.events[7].bytes, (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0xF7}));
}

TEST(MidiScript, EndsOneSecondAfterTheLastEventWithoutAnEndLine) {
  MidiScript script;
  std::string error;
  // Without an end line the last event, at 2 s, plus one second gives 3 x 44100 = 132300.
  ASSERT_TRUE(ParseMidiScript("1 on 60 100\n2 off 60\n", 44100.0, script, error));
  EXPECT_EQ(script.endFrame, 3 * 44100);
  // Silence of a length given on purpose is a render.
  ASSERT_TRUE(ParseMidiScript("# rest\n2.5 end\n", 44100.0, script, error)) << error;
  // 2.5 x 44100 = 110250; an end line alone is accepted with no events.
  EXPECT_EQ(script.endFrame, 110250);
  EXPECT_TRUE(script.events.empty());
}

TEST(MidiScript, SkipsALeadingByteOrderMark) {
  MidiScript script;
  std::string error;
  // "1e0" shows that exponent notation is read as 1 second, or 48000 frames.
  ASSERT_TRUE(ParseMidiScript("\xEF\xBB\xBF" "0.5 on 60 100\n1e0 end\n", 48000.0, script, error)) << error;
  ASSERT_EQ(script.events.size(), 1u);
  EXPECT_EQ(script.events[0].frame, 24000);
  EXPECT_EQ(script.endFrame, 48000);
  // Only at the start: elsewhere it is a bad word.
  EXPECT_FALSE(ParseMidiScript("0 on 60 100\n\xEF\xBB\xBF" "1 end\n", 48000.0, script, error));
  // The error quotes the raw bytes of the word.
  EXPECT_EQ(error, "line 2: bad time '\xEF\xBB\xBF" "1'");
}

TEST(MidiScript, NamesTheFirstBadLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The rejected inputs are a note above 127, an extra field, a byte that is not hex, an unknown
  // kind, a negative time, hex times and values, and infinity; empty, comment-only and BOM-only
  // scripts have no events.
  const Case cases[] = {
      {"0 on 60 100\nx on 60 100\n", "line 2: bad time 'x'"},
      {"0 on 128 100\n", "line 1: cannot read event 'on'"},
      {"0 on 60 100 17\n", "line 1: cannot read event 'on'"},
      {"0 sysex F0 4G F7\n", "line 1: bad byte '4G'"},
      {"0 wobble\n", "line 1: cannot read event 'wobble'"},
      {"-1 on 60 1\n", "line 1: bad time '-1'"},
      {"0x10 on 60 1\n", "line 1: bad time '0x10'"},
      {"0 on 60 1\n0X1p4 off 60\n", "line 2: bad time '0X1p4'"},
      {"inf end\n", "line 1: bad time 'inf'"},
      {"0 param 104 0x10\n", "line 1: cannot read event 'param'"},
      {"", "nothing to render: the script has no events"},
      {"# only a comment\n\n   \n", "nothing to render: the script has no events"},
      {"\xEF\xBB\xBF", "nothing to render: the script has no events"},
  };
  for (const Case& c : cases) {
    MidiScript script;
    // A sentinel end frame shows that a failed parse leaves the output as it was.
    script.endFrame = 77;
    std::string error;
    EXPECT_FALSE(ParseMidiScript(c.text, 48000.0, script, error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(script.endFrame, 77);  // untouched
  }
}

TEST(WavFile, HeaderAndInterleavedFloatSamples) {
  StereoBuffer audio;
  audio.left = {0.5, -1.0};
  audio.right = {0.25, 2.0};
  const std::string bytes = EncodeWavFloat32(audio, 48000);
  // Two frames of two 4-byte floats make 16 data bytes after the 44-byte header.
  ASSERT_EQ(bytes.size(), 44u + 16u);
  // The RIFF size is 52 = 36 + 16. The format is 3 (IEEE float) with 2 channels. The rate is 48000
  // = 0xBB80 little-endian, the byte rate is 48000 x 8 = 384000, the block is 8 bytes and the
  // depth is 32 bits.
  const unsigned char header[44] = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    16, 0, 0, 0, 3, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05, 0,
                                    8, 0, 32, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), header, 44), 0);
  float samples[4];
  std::memcpy(samples, bytes.data() + 44, 16);
  // Samples interleave as left, right, left, right; 2.0 passes through without clipping.
  EXPECT_EQ(samples[0], 0.5f);
  EXPECT_EQ(samples[1], 0.25f);
  EXPECT_EQ(samples[2], -1.0f);
  EXPECT_EQ(samples[3], 2.0f);
}

// The longest file a WAV header can describe, without rendering it: the
// RIFF size 36 + 8 x frames must fit 32 bits.
TEST(WavFile, HeaderSizesAtTheLongestLength) {
  // 536870907 x 8 = 4294967256 data bytes, and 36 more makes 4294967292, which still fits 32 bits;
  // one more frame adds 8 and overflows.
  EXPECT_EQ(kMaxWavFrames, 536870907);
  const std::string header = WavHeaderFloat32(kMaxWavFrames, 48000);
  ASSERT_EQ(header.size(), 44u);
  const unsigned char riffSize[4] = {0xFC, 0xFF, 0xFF, 0xFF};  // 4,294,967,292
  const unsigned char dataSize[4] = {0xD8, 0xFF, 0xFF, 0xFF};  // 4,294,967,256
  EXPECT_EQ(std::memcmp(header.data() + 4, riffSize, 4), 0);
  EXPECT_EQ(std::memcmp(header.data() + 40, dataSize, 4), 0);

  test::TempDir dir;
  const auto path = dir.Path() / "long.wav";
  WavFileWriter writer;
  std::string error;
  // A length too long is refused at Open, before any file exists.
  EXPECT_FALSE(writer.Open(path, kMaxWavFrames + 1, 48000, error));
  EXPECT_EQ(error, "Failed to write file: " + path.string() +
                       " (536870908 frames are more than a WAV file holds, at most 536870907)");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Blocks go to the file as they come; the file appears only when every frame
// the header promised is there.
TEST(WavFile, WrittenBlockByBlockLikeTheWholeBuffer) {
  test::TempDir dir;
  StereoBuffer audio;
  for (int i = 0; i < 10; ++i) {
    audio.left.push_back(i * 0.1);
    audio.right.push_back(-i * 0.05);
  }
  const auto path = dir.Path() / "blocks.wav";
  WavFileWriter writer;
  std::string error;
  // Open promises 10 frames in the header, and Commit holds the writer to that count.
  ASSERT_TRUE(writer.Open(path, 10, 44100, error)) << error;
  ASSERT_TRUE(writer.WriteFrames(audio.left.data(), audio.right.data(), 4, error)) << error;
  // After 4 of the 10 frames, Commit fails.
  EXPECT_FALSE(writer.Commit(error)) << "six frames are missing";
  EXPECT_EQ(error, "Failed to write file: " + path.string() + " (fewer frames than the header gives)");
  ASSERT_TRUE(writer.WriteFrames(audio.left.data() + 4, audio.right.data() + 4, 6, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(writer.Commit(error)) << error;
  // Writing 4 frames and then 6 must give the same bytes as encoding the whole buffer.
  EXPECT_EQ(test::ReadText(path), EncodeWavFloat32(audio, 44100));
}

}  // namespace
}  // namespace tarn
