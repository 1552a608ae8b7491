/*
 * Tests the two name conversions: PrintableName reads fixed-width name bytes from a record into
 * text, and PrintableAscii fits any text into the ten characters a name can hold.
 */
#include "patch/Tx81zNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace {

TEST(Tx81zNames, PrintableNameBlanksTheRestAndDropsTrailingBlanks) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string name;
  };
  // Zero, control bytes, 0x7F and bytes of 0x80 or more each become one blank. Trailing blanks are
  // dropped and leading ones kept, so " E.Piano" keeps its first blank.
  const Case cases[] = {
      {{'B', 'r', 'a', 's', 's', 0, 0, 0, 0, 0}, "Brass"},
      {{' ', 'E', '.', 'P', 'i', 'a', 'n', 'o', ' ', ' '}, " E.Piano"},
      {{'A', 0x1F, 'B', 0x7F, 'C', 0xC3, '~', ' ', ' ', ' '}, "A B C ~"},
      {{0, 0, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableName(c.bytes.data(), c.bytes.size()), c.name) << c.name;
  // A null pointer gives an empty name.
  EXPECT_EQ(PrintableName(nullptr, 10), "");
}

TEST(Tx81zNames, PrintableAsciiFitsTenCharacters) {
  struct Case {
    std::string text;
    std::string name;
  };
  // Non-ASCII bytes and tabs are dropped, and leading and trailing blanks are trimmed. Inner
  // blanks are then removed from the left only until ten characters fit, so "Soft Pad 12" loses
  // only its first blank. Text still over ten is cut.
  const Case cases[] = {
      {"  Grand  Piano  Deluxe ", "GrandPiano"},
      {"Bass 1", "Bass 1"},
      {"Soft Pad 12", "SoftPad 12"},  // one blank less is enough
      {"Caf\xC3\xA9 Strings", "CafStrings"},  // non-ASCII bytes dropped, then the blank
      {"   ", ""},
      {"", ""},
      {"ABCDEFGHIJKLMN", "ABCDEFGHIJ"},
      {"Tab\tName", "TabName"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableAscii(c.text), c.name) << c.text;
}

}  // namespace
}  // namespace tarn
