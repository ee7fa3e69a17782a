// The rule that turns the script's result characters into the exit status,
// the in-storage pair, and the test for source text without a clause.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "script/script.h"

namespace {

using namespace std::string_literals;

struct ResultCase {
  std::string chars;
  bool accepted;
  int32_t value;
};

const ResultCase RESULT_CASES[] = {
    {"0", true, 0},
    {"42", true, 42},
    {"007", true, 7},
    {"  42", true, 42},
    {"\t\n42", true, 42},
    {"\v\f\r 42", true, 42},
    {"+42", true, 42},
    {"-1", true, -1},
    {"", true, 0},  // an empty result is 0
    {"2147483647", true, 2147483647},
    {"2147483648", true, 2147483647},  // saturated, still accepted
    {"-2147483648", true, INT32_MIN},
    {"-2147483649", true, INT32_MIN},
    {"99999999999999999999", true, 2147483647},
    {"-99999999999999999999", true, INT32_MIN},
    {"1005", true, 1005},
    {"42\0trailing"s, true, 42},  // the characters end at a NUL
    {"\0abc"s, true, 0},          // empty up to the NUL
    {"42 ", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"+", false, 0},
    {"- 5", false, 0},
    {"+-5", false, 0},
    {"4.2", false, 0},
    {"3.0", false, 0},  // a whole number to REXX, but not in the result rule
    {"1E3", false, 0},
    {"0x10", false, 0},
    {"abc", false, 0},
    {"42\n", false, 0},
    // No byte from 0x80 up is white space or a digit, whatever the locale.
    {"\xA0"
     "42",
     false, 0},
    {"\x85"
     "42",
     false, 0},
    {"42\xB2", false, 0},
    {"\xB9", false, 0},
    {"\xFF", false, 0},
};

TEST(ConvertResult, FollowsTheResultRule) {
  for (const char* locale : {"C", "C.UTF-8", "en_US.ISO-8859-1"}) {
    setlocale(LC_ALL, locale);
    for (const ResultCase& c : RESULT_CASES) {
      int32_t value = -12345;
      bool accepted = ConvertResult(c.chars.data(), c.chars.size(), &value);
      EXPECT_EQ(accepted, c.accepted) << '"' << c.chars << "\" in " << locale;
      if (c.accepted) {
        EXPECT_EQ(value, c.value) << '"' << c.chars << '"';
      }
    }
  }
  setlocale(LC_ALL, "C");
}

// Characters past the count are never read: the count is the end, even when
// a digit or a blank lies behind it in memory.
TEST(ConvertResult, ReadsNothingPastTheCount) {
  const char memory[] = "12 34";
  int32_t value = 0;
  EXPECT_TRUE(ConvertResult(memory, 2, &value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(ConvertResult(memory, 3, &value));
  EXPECT_TRUE(ConvertResult(memory, 0, &value));
  EXPECT_EQ(value, 0);

  // In storage of exactly its size, a long result is read to its end.
  std::string digits(300, '7');
  std::unique_ptr<char[]> exact(new char[digits.size()]);
  memcpy(exact.get(), digits.data(), digits.size());
  EXPECT_TRUE(ConvertResult(exact.get(), digits.size(), &value));
  EXPECT_EQ(value, INT32_MAX);
}

struct SourceCase {
  std::string text;
  bool hasClause;
};

TEST(SourceHasClause, FindsTextThatHoldsNoClause) {
  const SourceCase cases[] = {
      {"", false},
      {"   ", false},
      {"\n\n\r\n\t", false},
      {"\f\v", false},
      {";;; ;", false},
      {"/* comment */", false},
      {"/* outer /* inner */ still outer */ ;\n", false},
      {"/**/", false},
      {"/*a*/\n/*b/*c*/*/;;\n", false},
      {"#!/usr/bin/regina\n", false},
      {"#!/usr/bin/regina", false},
      {"#!/usr/bin/regina\n/* only a comment */\n", false},
      {"\x1A", false},
      {"#!x\n\x1A", false},
      {"\0say 1"s, false},  // the interpreter stops at the NUL
      // Found by the oracle test: Regina died on each of these.
      {"-- TODO", false},  // a line comment
      {"#!/usr/bin/regina\n-- TODO\n", false},
      {"/* c */-- x /* not a comment opener", false},
      {"-- x\t", false},
      {",", false},  // a continuation with nothing after it
      {",\n", false},
      {", /* c */ -- x\n;", false},  // comments up to the line end, then nothing
      {",\r;", false},               // a lone CR ends a line too
      {"\n\x1A", false},             // an end-of-file mark on a line of its own
      {"\r\n\x1A", false},
      {";\n\x1A", false},
      {"/* c */\n\x1A", false},
      {"\r\x1A", false},
      {"#!x\r\x1A", false},  // the "#!" line ends at a lone CR too
      {" \0 "s, false},
      {"nop", true},
      {"say 1", true},
      {"x:", true},
      {"\"\"", true},
      {"/* a */ say 1", true},
      {"/* a /* b */ */ return 4", true},
      {"say 3\0say 4"s, true},
      {"*/", true},
      {"\x1A say 1", true},  // the interpreter reports the character
      {" \x1A", true},
      {"\n#!x\n", true},  // "#!" only counts on the first line
      // Found by the oracle test: Regina ran each of these.
      {"-- x\tsay 1", true},  // a tab, like any control character, ends a line comment
      {"-- x\x1A", true},     // and the mark is then a character of its own
      {",;", true},           // a comma with something after it on its line
      {",,", true},
      {", /* c */ ;", true},
      {"\n\x1A\n", true},  // the mark counts only as the last byte
      {"\x1A\x1A", true},
      {";\x1A", true},
      {"#!x\rsay 1", true},
      // Unterminated comments are the interpreter's to report.
      {"/*", true},
      {"/* a /* b */", true},
      {"/*/", true},
  };
  for (const SourceCase& c : cases) {
    std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(SourceHasClause(bytes), c.hasClause) << '"' << c.text << '"';
  }
}

}  // namespace
