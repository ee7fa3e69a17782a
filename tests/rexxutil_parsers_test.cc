// The readers of outside text behind the screen and INI functions, on
// their own and under the sanitizers: compiled terminfo entries, the
// parameterised strings in them, and INI files. Damaged input must give
// nothing, never a read outside the bytes given.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rexxutil/ini_file.h"
#include "rexxutil/terminfo.h"
#include "rexxutil/tparm.h"

namespace {

void Put16(std::vector<uint8_t>* bytes, int32_t value) {
  bytes->push_back(static_cast<uint8_t>(value & 0xff));
  bytes->push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

// An entry with the given magic: names, one boolean, two numbers, and the
// strings clear (5), cup (10), civis (13) and cnorm (16).
std::vector<uint8_t> Entry(uint16_t magic) {
  const std::string names = "kd|test";
  const size_t numberSize = magic == 01036 ? 4 : 2;
  std::string table;
  std::vector<int32_t> offsets(17, -1);
  offsets[13] = -2;  // cancelled
  for (auto [index, text] :
       {std::pair<size_t, std::string>{5, "CLR"}, {10, "%p1%d;%p2%d"}, {16, "ON"}}) {
    offsets[index] = static_cast<int32_t>(table.size());
    table += text + '\0';
  }
  std::vector<uint8_t> bytes;
  for (int32_t v : {static_cast<int32_t>(magic), static_cast<int32_t>(names.size() + 1), 1, 2, 17,
                    static_cast<int32_t>(table.size())})
    Put16(&bytes, v);
  bytes.insert(bytes.end(), names.begin(), names.end());
  bytes.push_back(0);
  bytes.push_back(1);  // the boolean
  if (bytes.size() % 2 != 0)
    bytes.push_back(0);
  for (int n = 0; n < 2; ++n)
    for (size_t b = 0; b < numberSize; ++b)
      bytes.push_back(0x7f);
  for (int32_t o : offsets)
    Put16(&bytes, o);
  bytes.insert(bytes.end(), table.begin(), table.end());
  return bytes;
}

TEST(RexxUtilParsers, TerminfoEntriesOfBothFormats) {
  for (uint16_t magic : {uint16_t{0432}, uint16_t{01036}}) {
    TerminalStrings t = ParseTerminfo(Entry(magic));
    ASSERT_TRUE(t.found) << magic;
    EXPECT_EQ(t.clearScreen, "CLR");
    EXPECT_EQ(t.cursorAddress, "%p1%d;%p2%d");
    EXPECT_FALSE(t.cursorInvisible.has_value());  // cancelled
    EXPECT_EQ(t.cursorNormal, "ON");
  }
  EXPECT_FALSE(ParseTerminfo(Entry(0433)).found);
}

// Every cut of an entry, and every byte of it changed, is read within its
// bounds; a cut entry is no entry.
TEST(RexxUtilParsers, DamagedTerminfoEntriesStayInBounds) {
  for (uint16_t magic : {uint16_t{0432}, uint16_t{01036}}) {
    std::vector<uint8_t> whole = Entry(magic);
    for (size_t size = 0; size < whole.size(); ++size) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
      EXPECT_FALSE(ParseTerminfo(cut).found) << size;
    }
    for (size_t at = 0; at < whole.size(); ++at)
      for (uint8_t value : {uint8_t{0}, uint8_t{0x7f}, uint8_t{0x80}, uint8_t{0xff}}) {
        std::vector<uint8_t> changed = whole;
        changed[at] = value;
        TerminalStrings t = ParseTerminfo(changed);
        for (const auto* s : {&t.clearScreen, &t.cursorAddress, &t.cursorNormal}) {
          if (s->has_value()) {
            EXPECT_LE((*s)->size(), whole.size());
          }
        }
      }
  }
}

struct ExpansionCase {
  const char* cap;
  std::vector<int32_t> params;
  std::string expected;
};

// Strings cut short or unbalanced expand without reading past their end.
const ExpansionCase EXPANSION_CASES[] = {
    {"%", {1}, ""},
    {"%p", {1}, ""},
    {"%p1%", {1}, ""},
    {"%'", {}, ""},
    {"%'a", {}, ""},
    {"%{12", {}, ""},
    {"%{99999999999}%d", {}, std::to_string(static_cast<int32_t>(UINT32_C(1215752191)))},
    {"%?%t", {}, ""},
    {"%?%p1%tA%eB", {0}, "B"},
    {"%e%;x", {}, "x"},
    {"%d%d%d%c", {}, std::string("000") + '\200'},
    {"%p1%02d:%p1%03x", {3}, "03:003"},
    {"%p1%{0}%/%d %p1%{0}%m%d", {7}, "0 0"},
    {"%5d|%:-3d|%.3d|%5.3x", {5, 7}, "    5|7  |000|  000"},
    {"%p1%ga%Pz%gz%d", {3}, "0"},
    {"%s%l%d", {}, "0"},
    {"%i%p1%d,%p2%d", {-1, 2147483647}, "0,-2147483648"},
};

TEST(RexxUtilParsers, ParameterStringsCutShort) {
  for (const ExpansionCase& c : EXPANSION_CASES)
    EXPECT_EQ(ExpandParameters(c.cap, c.params), c.expected) << c.cap;
  // Widths and precisions are held to a thousand.
  EXPECT_EQ(ExpandParameters("%99999d|", std::vector<int32_t>{5}), std::string(999, ' ') + "5|");
  EXPECT_EQ(ExpandParameters("%.99999x|", std::vector<int32_t>{255}),
            std::string(998, '0') + "ff|");
}

TEST(RexxUtilParsers, IniTextWithNulsAndLoneCarriageReturns) {
  const char bytes[] = "[a]\nk=v\0w\n\0ignored\nj=1\rrest\n\r\n[b\n=x\n";
  const std::string text(bytes, sizeof bytes - 1);
  IniText ini = ParseIni(text);
  ASSERT_EQ(ini.sections.size(), 2u);
  const IniSection& a = ini.sections[0];
  ASSERT_EQ(a.keys.size(), 2u);
  EXPECT_EQ(a.keys[0].value, "v");
  EXPECT_EQ(a.keys[0].comments.size(), 1u);  // the line that starts with NUL
  EXPECT_EQ(a.keys[1].name, "j");
  EXPECT_EQ(a.keys[1].value, "1");
  EXPECT_EQ(ini.sections[1].name, "b");
  EXPECT_EQ(ini.sections[1].start, text.find("[b"));
  EXPECT_EQ(ini.warnings, "oops: line starts with equals sign: =x\n\n");
  EXPECT_EQ(FormatIniSections(ini.sections, 1), "[b]\n");
}

}  // namespace
