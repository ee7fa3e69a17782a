// The reader's judgement of a routine area that its CRC does not catch: an
// area made that way on purpose, its CRC and the header's sealed over it.
// Each such area is 1015; an area as the writer makes it loads.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "launcher/launcher.h"
#include "tests/support/support.h"

namespace {

std::vector<uint8_t> Entry(const std::string& name, const std::string& text) {
  std::vector<uint8_t> entry(ROUTINE_ENTRY_SIZE, 0);
  PutLe(entry.data(), 2, name.size());
  PutLe(entry.data() + 4, 4, text.size());
  PutLe(entry.data() + 8, 4, text.size());
  PutLe(entry.data() + 12, 4, KEY_MASK);
  PutLe(entry.data() + 16, 2,
        PayloadChecksum(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  PutLe(entry.data() + 20, 4, crc32(0, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  entry.insert(entry.end(), name.begin(), name.end());
  entry.insert(entry.end(), text.begin(), text.end());
  return entry;
}

// The entry that names the script: an empty body stored plain, of kind
// ENTRY_KIND_SCRIPT_NAME.
std::vector<uint8_t> ScriptNameEntry(const std::string& name) {
  std::vector<uint8_t> entry = Entry(name, "");
  PutLe(entry.data() + 2, 2, ENTRY_KIND_SCRIPT_NAME);
  return entry;
}

// Reads a file of the script with this area, counted as count routines.
Payload ReadWithArea(const std::vector<uint8_t>& area, uint32_t count) {
  std::vector<uint8_t> script = Bytes("return 0");
  PayloadHeader header;
  std::vector<uint8_t> body, container;
  EXPECT_TRUE(PackPayload(script, CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &header, &body));
  header.extensionTag = EXTENSION_TAG_2;
  PutLe(header.unread40, 4, count);
  PutLe(header.unread40 + 4, 4, area.size());
  PutLe(header.unread40 + 8, 4, crc32(0, area.data(), area.size()));
  SealPayloadHeader(script, &header);
  AppendContainer(header, body, &container, area);
  FILE* file = fmemopen(container.data(), container.size(), "rb");
  Payload payload = ReadPayload(file);
  fclose(file);
  return payload;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> joined;
  for (const std::vector<uint8_t>& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST(RoutineAreaReading, AnAreaOfTheWritersFormLoads) {
  Payload payload = ReadWithArea(Join({Entry("A.rex", "return 1"), Entry("B", "")}), 2);
  ASSERT_EQ(payload.failure.code, 0);
  ASSERT_EQ(payload.routines.size(), 2u);
  EXPECT_EQ(payload.routines[0].name, "A.rex");
  EXPECT_EQ(payload.routines[1].text.size(), 0u);
}

// The script's name comes back as an entry of its kind, without text; the
// writer makes the same bytes.
TEST(RoutineAreaReading, TheScriptsNameLoadsWithoutText) {
  std::vector<uint8_t> area = Join({Entry("A.rex", "return 1"), ScriptNameEntry("MAIN.rex")});
  Payload payload = ReadWithArea(area, 2);
  ASSERT_EQ(payload.failure.code, 0);
  ASSERT_EQ(payload.routines.size(), 2u);
  EXPECT_EQ(payload.routines[0].kind, ROUTINE_KIND_ROUTINE);
  EXPECT_EQ(payload.routines[1].kind, ENTRY_KIND_SCRIPT_NAME);
  EXPECT_EQ(payload.routines[1].name, "MAIN.rex");
  EXPECT_TRUE(payload.routines[1].text.empty());
  EXPECT_FALSE(payload.routines[1].scrambled);

  std::string text = "return 1";
  const RoutineSource sources[] = {
      {"A.rex", {reinterpret_cast<const uint8_t*>(text.data()), text.size()}},
      {.name = "MAIN.rex", .text = {}, .kind = ENTRY_KIND_SCRIPT_NAME}};
  PayloadHeader header;
  std::vector<uint8_t> written;
  ASSERT_TRUE(PackRoutines(Bytes("return 0"), sources, false, &header, &written));
  EXPECT_EQ(written, area);
}

TEST(RoutineAreaReading, AnAreaThatDoesNotHoldIsCorruption) {
  auto with = [](std::vector<uint8_t> entry, size_t at, uint8_t value) {
    entry[at] = value;
    return entry;
  };
  auto flip = [](std::vector<uint8_t> entry, size_t at) {
    entry[at] ^= 1;
    return entry;
  };
  std::vector<uint8_t> good = Entry("A.rex", "return 1");
  struct Case {
    const char* name;
    std::vector<uint8_t> area;
    uint32_t count;
  };
  const Case cases[] = {
      {"one routine more than the area holds", good, 2},
      {"one routine fewer than the area holds", Join({good, Entry("B", "x")}), 1},
      {"bytes after the last routine", Join({good, {0}}), 1},
      {"no routines but an area", good, 0},
      {"two routines of one name", Join({good, good}), 2},
      {"two of one name with others between",
       Join({Entry("Z", "1"), good, Entry("B", "2"), Entry("A", "3"), Entry("A.rex", "4")}), 5},
      {"a name with a slash", Entry("a/b", "x"), 1},
      {"a name with a NUL", Entry(std::string("a\0b", 3), "x"), 1},
      {"the name ..", Entry("..", "x"), 1},
      {"an empty name", Entry("", "x"), 1},
      // Bytes 2..3 are the entry's kind: 0 a routine, 1 a data file, 2 the
      // script's name.
      {"an entry of a kind the format does not know", with(good, 2, 3), 1},
      {"a kind past the low byte", with(good, 3, 1), 1},
      {"the script's name with a body", with(Entry("M", "x"), 2, ENTRY_KIND_SCRIPT_NAME), 1},
      {"the script's name twice", Join({ScriptNameEntry("M"), ScriptNameEntry("N")}), 2},
      {"the script's name scrambled", flip(ScriptNameEntry("M"), 12), 1},
      {"the script's name with another checksum", flip(ScriptNameEntry("M"), 16), 1},
      {"the script's name with a CRC", flip(ScriptNameEntry("M"), 20), 1},
      {"the script's name like a routine's", Join({good, ScriptNameEntry("A.rex")}), 2},
      {"the other reserved field not zero", with(good, 18, 1), 1},
      {"a stored length past the area", with(good, 7, 0x10), 1},
      {"a plain length unlike the stored one", with(good, 8, 9), 1},
      {"a wrong checksum", with(good, 16, good[16] ^ 1), 1},
      {"a wrong CRC", with(good, 20, good[20] ^ 1), 1},
      {"a scrambled body that is no zlib stream", with(good, 12, good[12] ^ 1), 1},
  };
  for (const Case& c : cases) {
    Payload payload = ReadWithArea(c.area, c.count);
    EXPECT_EQ(payload.failure.code, FATAL_CORRUPT) << c.name;
    EXPECT_TRUE(payload.routines.empty()) << c.name;
    EXPECT_EQ(payload.script, nullptr) << c.name;
  }
}

// A scrambled routine must inflate to exactly its length, and a length far
// beyond what its stored bytes can inflate to is not believed (nor
// allocated).
TEST(RoutineAreaReading, AScrambledRoutineInflatesToExactlyItsLength) {
  std::string text(300, 'a');
  const RoutineSource routine[] = {
      {"R", {reinterpret_cast<const uint8_t*>(text.data()), text.size()}}};
  PayloadHeader header;
  std::vector<uint8_t> area;
  ASSERT_TRUE(PackRoutines(Bytes("return 0"), routine, true, &header, &area));
  for (uint32_t length : {299u, 301u, 0x7FFFFFFFu}) {
    std::vector<uint8_t> changed = area;
    PutLe(changed.data() + 8, 4, length);
    EXPECT_EQ(ReadWithArea(changed, 1).failure.code, FATAL_CORRUPT) << length;
  }
  EXPECT_EQ(ReadWithArea(area, 1).failure.code, 0);
}

// Without routines the writer leaves the header as it was: a file packed
// without them is the file that was packed before they existed.
TEST(RoutineAreaReading, NoRoutinesChangeNothing) {
  std::vector<uint8_t> script = Bytes("return 0");
  PayloadHeader header, before;
  std::vector<uint8_t> body, area = {1, 2, 3};
  ASSERT_TRUE(PackPayload(script, CODE_FORM_SOURCE, 0x1234, NO_RESULT_STATUS, &header, &body));
  before = header;
  ASSERT_TRUE(PackRoutines(script, {}, true, &header, &area));
  uint8_t a[PAYLOAD_HEADER_SIZE], b[PAYLOAD_HEADER_SIZE];
  EncodePayloadHeader(header, a);
  EncodePayloadHeader(before, b);
  EXPECT_EQ(memcmp(a, b, PAYLOAD_HEADER_SIZE), 0);
  EXPECT_TRUE(area.empty());
}

// Under the first tag, bytes 40..51 are not read, whatever they hold.
TEST(RoutineAreaReading, TheFirstTagIgnoresTheRoutineFields) {
  std::vector<uint8_t> script = Bytes("return 0");
  PayloadHeader header;
  std::vector<uint8_t> body, container;
  ASSERT_TRUE(PackPayload(script, CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &header, &body));
  header.extensionTag = EXTENSION_TAG;
  memset(header.unread40, 0xEE, sizeof header.unread40);
  SealPayloadHeader(script, &header);
  AppendContainer(header, body, &container);
  FILE* file = fmemopen(container.data(), container.size(), "rb");
  Payload payload = ReadPayload(file);
  fclose(file);
  EXPECT_EQ(payload.failure.code, 0);
  EXPECT_TRUE(payload.routines.empty());
}

}  // namespace
