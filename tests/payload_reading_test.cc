// Reading the payload: every failure of the walk from the MZ header to the
// decoded script, with its code and exact message, and the files that are
// accepted.
// Fixtures are bare containers (no ELF image), which the walk reads from
// their first byte.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "launcher/launcher.h"
#include "payload/payload.h"
#include "tests/support/support.h"

namespace {

constexpr size_t LX = 64, PAYLOAD = 0x200;

const std::string SCRIPT = "say 'hello'; return 3";
const uint32_t KEY = 0x01020304;

// MZ header, LX header at 64 and the payload at payloadOffset.
std::vector<uint8_t> HandContainer(uint32_t payloadOffset, const PayloadHeader& header,
                                   std::span<const uint8_t> body) {
  std::vector<uint8_t> file(payloadOffset + PAYLOAD_HEADER_SIZE + body.size(), 0);
  file[0] = 'M';
  file[1] = 'Z';
  PutLe(&file[0x3C], 4, 64);
  file[64] = 'L';
  file[65] = 'X';
  PutLe(&file[64 + 0x98], 4, payloadOffset);
  EncodePayloadHeader(header, &file[payloadOffset]);
  std::copy(body.begin(), body.end(), file.begin() + payloadOffset + PAYLOAD_HEADER_SIZE);
  return file;
}

// A scrambled body made from a zlib stream as given.
void ScrambledBody(std::vector<uint8_t> stream, const std::string& script, PayloadHeader* header,
                   std::vector<uint8_t>* body) {
  ASSERT_TRUE(PackPayload(Bytes(script), CODE_FORM_SOURCE, KEY, NO_RESULT_STATUS, header, body));
  ScramblePayload(KEY, stream.data(), static_cast<uint32_t>(stream.size()));
  *body = stream;
  header->storedLength = static_cast<uint32_t>(body->size());
}

std::vector<uint8_t> Deflate(const std::string& text);

// A scrambled container whose zlib stream was damaged before scrambling.
std::vector<uint8_t> DamagedStream(const std::function<void(std::vector<uint8_t>*)>& damage) {
  PayloadHeader header;
  std::vector<uint8_t> body;
  std::vector<uint8_t> stream = Deflate(SCRIPT);
  damage(&stream);
  ScrambledBody(stream, SCRIPT, &header, &body);
  return HandContainer(0x200, header, body);
}

std::vector<uint8_t> Deflate(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::vector<uint8_t> stream(size);
  compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  stream.resize(size);
  return stream;
}

std::string ScriptOf(const Payload& payload) {
  return std::string(reinterpret_cast<const char*>(payload.script.get()), payload.scriptLength);
}

std::string Replace(std::string text, const std::string& path) {
  size_t at = text.find("{path}");
  if (at != std::string::npos)
    text.replace(at, 6, path);
  return text;
}

struct BadFile {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  int32_t code;
  std::string message;  // after the prefix, before BEL and line feed
};

std::vector<uint8_t> Good(bool scrambled = false) {
  PayloadHeader header;
  std::vector<uint8_t> body;
  PackPayload(Bytes(SCRIPT), CODE_FORM_SOURCE, scrambled ? KEY : 0, NO_RESULT_STATUS, &header,
              &body);
  return HandContainer(0x200, header, body);
}

std::vector<uint8_t> Patched(size_t at, uint32_t value, bool scrambled = false) {
  std::vector<uint8_t> file = Good(scrambled);
  PutLe(&file[at], 4, value);
  return file;
}

// A scrambled container of script whose unpackedLength says otherwise.
std::vector<uint8_t> WithUnpackedLength(const std::string& script, uint32_t unpackedLength) {
  PayloadHeader header;
  std::vector<uint8_t> body;
  PackPayload(Bytes(script), CODE_FORM_SOURCE, KEY, NO_RESULT_STATUS, &header, &body);
  header.unpackedLength = unpackedLength;
  SealPayloadHeader(Bytes(script), &header);
  return HandContainer(0x200, header, body);
}

// A plain container of script in the given code form.
std::vector<uint8_t> Contained(const std::string& script, uint32_t codeForm) {
  PayloadHeader header;
  std::vector<uint8_t> body;
  PackPayload(Bytes(script), codeForm, 0, NO_RESULT_STATUS, &header, &body);
  return HandContainer(0x200, header, body);
}

// A plain file whose script bytes at and b of the body traded places.
std::vector<uint8_t> Swapped(std::vector<uint8_t> file, size_t a, size_t b) {
  std::swap(file[PAYLOAD + PAYLOAD_HEADER_SIZE + a], file[PAYLOAD + PAYLOAD_HEADER_SIZE + b]);
  return file;
}

// A file whose extension was written as given and then sealed with the
// CRC-32 its tag calls for.
std::vector<uint8_t> Sealed(uint32_t tag, uint32_t status, uint8_t reserved = 0,
                            bool scrambled = false) {
  PayloadHeader header;
  std::vector<uint8_t> body;
  PackPayload(Bytes(SCRIPT), CODE_FORM_SOURCE, scrambled ? KEY : 0, NO_RESULT_STATUS, &header,
              &body);
  header.extensionTag = tag;
  header.noResultStatus = status;
  for (uint8_t& byte : header.unread40)
    byte = reserved;
  SealPayloadHeader(Bytes(SCRIPT), &header);
  return HandContainer(0x200, header, body);
}

std::vector<uint8_t> Flipped(std::vector<uint8_t> file, size_t at, uint8_t bits) {
  file[at] ^= bits;
  return file;
}

// The file as a writer before the extension made it: no tag, and a
// checksum of the script alone (KDX3's counts the tag's bytes as well).
std::vector<uint8_t> Untagged(std::vector<uint8_t> file) {
  uint32_t tagSum = 0;
  if (GetLe(&file[PAYLOAD + 28], 4) == EXTENSION_TAG_3)
    for (size_t at = 28; at < 32; ++at)
      tagSum += file[PAYLOAD + at];
  PutLe(&file[PAYLOAD + 20], 2, GetLe(&file[PAYLOAD + 20], 2) - tagSum);
  for (size_t at = 28; at < 40; ++at)
    file[PAYLOAD + at] = 0;
  return file;
}

// A plain file with these flags, sealed under the tag: of the script, or
// of an image.
std::vector<uint8_t> WithFlags(uint32_t flags, uint32_t tag = EXTENSION_TAG_3, bool image = false) {
  std::string script = image ? std::string(REGINA_IMAGE_MARK) + "rest" : SCRIPT;
  PayloadHeader header;
  std::vector<uint8_t> body;
  PackPayload(Bytes(script), image ? CODE_FORM_TOKENISED : CODE_FORM_SOURCE, 0, NO_RESULT_STATUS,
              &header, &body, flags);
  header.extensionTag = tag;
  SealPayloadHeader(Bytes(script), &header);
  return HandContainer(0x200, header, body);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> file, size_t size) {
  file.resize(size);
  return file;
}

TEST(ReadPayload, EachBrokenFileFailsWithItsCodeAndMessage) {
  const BadFile cases[] = {
      {"63 bytes", [] { return Cut(Good(), 63); }, 1006, "Can't read OLD exe header ({path})"},
      {"empty file", [] { return std::vector<uint8_t>(); }, 1006,
       "Can't read OLD exe header ({path})"},
      {"ZM signature",
       [] {
         auto f = Good();
         std::swap(f[0], f[1]);
         return f;
       },
       1008, "Can't find OLD exe header ({path})"},
      // The seek past the end succeeds; the read finds nothing.
      {"e_lfanew past the end", [] { return Patched(0x3C, 0x100000); }, 1007,
       "Can't read NEW exe header ({path})"},
      {"e_lfanew leaves 159 bytes", [] { return Cut(Patched(0x3C, 0x100), 0x100 + 159); }, 1007,
       "Can't read NEW exe header ({path})"},
      {"e_lfanew 0x80000000", [] { return Patched(0x3C, 0x80000000); }, 1004,
       "Can't seek to NEW EXE header (offset 0x80000000 in {path})"},
      {"e_lfanew 0xFFFFFFFF", [] { return Patched(0x3C, 0xFFFFFFFF); }, 1004,
       "Can't seek to NEW EXE header (offset 0xFFFFFFFF in {path})"},
      {"LE header",
       [] {
         auto f = Good();
         f[LX + 1] = 'E';
         return f;
       },
       1009, "Can't find new exe header ({path})"},
      {"NE header",
       [] {
         auto f = Good();
         f[LX] = 'N';
         f[LX + 1] = 'E';
         return f;
       },
       1009, "Can't find new exe header ({path})"},
      {"payloadOffset 0", [] { return Patched(LX + 0x98, 0); }, 1010, "No rexx code ({path})"},
      {"payloadOffset past the end", [] { return Patched(LX + 0x98, 0x7FFFFFFF); }, 1013,
       "Can't read C5$ header ({path})"},
      {"51 header bytes", [] { return Cut(Good(), PAYLOAD + 51); }, 1013,
       "Can't read C5$ header ({path})"},
      {"payloadOffset 0x80000000", [] { return Patched(LX + 0x98, 0x80000000); }, 1004,
       "Can't seek to start of rexx code (offset 0x80000000 in {path})"},
      {"payloadOffset 0xFFFFFFFC", [] { return Patched(LX + 0x98, 0xFFFFFFFC); }, 1004,
       "Can't seek to start of rexx code (offset 0xFFFFFFFC in {path})"},
      {"magic bytes swapped",
       [] {
         auto f = Good();
         std::swap(f[PAYLOAD], f[PAYLOAD + 1]);
         return f;
       },
       1014, "Can't find C5$ header ({path})"},
      {"storedLength 0", [] { return Patched(PAYLOAD + 4, 0); }, 1003,
       "Allocate(0) for rexx code failed ({path})"},
      // The offset shown is where the header begins, not the body.
      {"short body",
       [] { return Cut(Patched(PAYLOAD + 4, 100), PAYLOAD + PAYLOAD_HEADER_SIZE + 10); }, 1011,
       "Read 10/100 bytes of rexx code at 0x0200 ({path})\n"},
      {"body one byte short",
       [] { return Cut(Good(), PAYLOAD + PAYLOAD_HEADER_SIZE + SCRIPT.size() - 1); }, 1011,
       "Read 20/21 bytes of rexx code at 0x0200 ({path})\n"},
      {"plain, wrong checksum",
       [] {
         auto f = Good();
         f[PAYLOAD + 20] ^= 1;
         return f;
       },
       1015, "Runtime Corruption Detected"},
      {"plain, script byte changed",
       [] {
         auto f = Good();
         f[PAYLOAD + PAYLOAD_HEADER_SIZE + 5] ^= 0x20;
         return f;
       },
       1015, "Runtime Corruption Detected"},
      {"scrambled, wrong checksum",
       [] {
         auto f = Good(true);
         f[PAYLOAD + 21] ^= 0x80;
         return f;
       },
       1015, "Runtime Corruption Detected"},
      // Two bytes that trade places keep the plain sum; the CRC-32 sees them.
      {"plain, two script bytes swapped", [] { return Swapped(Good(), 5, 6); }, 1015,
       "Runtime Corruption Detected"},
      {"scrambled, CRC-32 wrong",
       [] {
         auto f = Good(true);
         f[PAYLOAD + 33] ^= 0x10;
         return f;
       },
       1015, "Runtime Corruption Detected"},
      // KDX2's CRC-32 goes on over the status and the reserved bytes.
      {"status 0 flipped to 256", [] { return Flipped(Good(), PAYLOAD + 37, 0x01); }, 1015,
       "Runtime Corruption Detected"},
      {"status flipped, scrambled", [] { return Flipped(Good(true), PAYLOAD + 36, 0x04); }, 1015,
       "Runtime Corruption Detected"},
      {"reserved byte 40 flipped", [] { return Flipped(Good(), PAYLOAD + 40, 0x80); }, 1015,
       "Runtime Corruption Detected"},
      {"reserved byte 51 flipped", [] { return Flipped(Good(true), PAYLOAD + 51, 0x01); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX2 with the CRC-32 of the script alone",
       [] {
         auto f = Sealed(EXTENSION_TAG, 3);
         PutLe(&f[PAYLOAD + 28], 4, EXTENSION_TAG_2);
         return f;
       },
       1015, "Runtime Corruption Detected"},
      // Under KDX3 the checksum counts the tag: a tag damaged into another,
      // or removed, leaves a checksum that the other tag does not accept.
      {"KDX3 tag flipped", [] { return Flipped(Good(), PAYLOAD + 31, 0x40); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX3 tag made KDX2", [] { return Patched(PAYLOAD + 28, EXTENSION_TAG_2, true); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX3 tag made KDX1", [] { return Patched(PAYLOAD + 28, EXTENSION_TAG); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX3 tag removed", [] { return Patched(PAYLOAD + 28, 0); }, 1015,
       "Runtime Corruption Detected"},
      // KDX3's CRC-32 covers every header byte but its own.
      {"KDX3, flags flipped", [] { return Flipped(Good(), PAYLOAD + 16, 0x01); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX3, byte 2 flipped", [] { return Flipped(Good(true), PAYLOAD + 2, 0x10); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX3, byte 23 flipped", [] { return Flipped(Good(), PAYLOAD + 23, 0x80); }, 1015,
       "Runtime Corruption Detected"},
      // Flags that the tool does not write, even sealed.
      {"KDX3, flag bit 1 sealed", [] { return WithFlags(2); }, 1015, "Runtime Corruption Detected"},
      {"KDX3, every flag sealed", [] { return WithFlags(0xFFFFFFFF); }, 1015,
       "Runtime Corruption Detected"},
      // Regina reads no image from a file.
      {"KDX3, an image as a file sealed",
       [] { return WithFlags(PAYLOAD_FLAG_AS_FILE, EXTENSION_TAG_3, true); }, 1015,
       "Runtime Corruption Detected"},
      // A status that no tool writes, even with its CRC-32 right.
      {"KDX2, status 256 sealed", [] { return Sealed(EXTENSION_TAG_2, 256); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX2, status 1016 sealed", [] { return Sealed(EXTENSION_TAG_2, 1016, 0, true); }, 1015,
       "Runtime Corruption Detected"},
      {"KDX2, status 0xFFFFFFFF sealed", [] { return Sealed(EXTENSION_TAG_2, 0xFFFFFFFF); }, 1015,
       "Runtime Corruption Detected"},
      // Source text that claims to be an image would run nothing, silently.
      {"source text under code form 1", [] { return Patched(PAYLOAD + 12, 1); }, 1015,
       "Runtime Corruption Detected"},
      {"source text under code form 0xFFFFFFFF",
       [] { return Patched(PAYLOAD + 12, 0xFFFFFFFF, true); }, 1015, "Runtime Corruption Detected"},
      {"image shorter than the image mark",
       [] { return Contained(std::string(REGINA_IMAGE_MARK).substr(0, 10), CODE_FORM_TOKENISED); },
       1015, "Runtime Corruption Detected"},
      {"scrambled, wrong key word", [] { return Patched(PAYLOAD + 24, 0x0BADF00D, true); }, 1016,
       "Decompress of rexx code failed (CompressRc=-3)"},
      // unpackedLength + 100 wraps to 0 bytes, which is no buffer.
      {"unpackedLength 0xFFFFFF9C", [] { return Patched(PAYLOAD + 8, 0xFFFFFF9C, true); }, 1003,
       "Allocate(0) for rexx code failed ({path})"},
      {"unpackedLength 0xFFFFFFF0 wraps to 84 bytes",
       [] { return WithUnpackedLength(std::string(85, 'x'), 0xFFFFFFF0); }, 1016,
       "Decompress of rexx code failed (CompressRc=-5)"},
      {"inflates to one byte more than unpackedLength + 100",
       [] { return WithUnpackedLength(std::string(1101, 'y'), 1000); }, 1016,
       "Decompress of rexx code failed (CompressRc=-5)"},
      {"first byte without 8 in its low bits",
       [] { return DamagedStream([](std::vector<uint8_t>* s) { (*s)[0] = 0x79; }); }, 1016,
       "Decompress of rexx code failed (CompressRc=-3)"},
      {"stream cut short",
       [] { return DamagedStream([](std::vector<uint8_t>* s) { s->pop_back(); }); }, 1016,
       "Decompress of rexx code failed (CompressRc=-3)"},  // zlib: incomplete is a data error
      {"Adler-32 check value wrong",
       [] { return DamagedStream([](std::vector<uint8_t>* s) { s->back() ^= 1; }); }, 1016,
       "Decompress of rexx code failed (CompressRc=-3)"},
  };
  std::string dir = TempDir();
  for (const BadFile& c : cases) {
    std::string path = dir + "/case";
    WriteFile(path, c.make());
    Payload payload = ReadPayloadOf(path);
    EXPECT_EQ(payload.failure.code, c.code) << c.name;
    EXPECT_EQ(PayloadFailureMessage(payload.failure, path.c_str()), Replace(c.message, path))
        << c.name;
    EXPECT_EQ(payload.script, nullptr) << c.name;
  }
}

// The launcher's side: the reader's failure becomes the process's end, with
// the message bytes and the code.
TEST(LoadPayload, EndsTheProcessWithTheReadersCodeAndMessage) {
  std::string dir = TempDir();
  std::string missing = dir + "/missing";
  Payload payload;
  Ending ending = CaptureEnd([&] { LoadPayload(&payload, missing.c_str()); });
  EXPECT_EQ(ending.status, 1005);
  EXPECT_EQ(ending.errorOutput, "KELDORAN(1005): Can't open \"" + missing + "\"\a\n");

  std::string cut = dir + "/cut";
  WriteFile(cut, Cut(Patched(PAYLOAD + 4, 100), PAYLOAD + PAYLOAD_HEADER_SIZE + 10));
  ending = CaptureEnd([&] { LoadPayload(&payload, cut.c_str()); });
  EXPECT_EQ(ending.status, 1011);
  EXPECT_EQ(ending.errorOutput,
            "KELDORAN(1011): Read 10/100 bytes of rexx code at 0x0200 (" + cut + ")\n\a\n");

  std::string good = dir + "/good";
  WriteFile(good, Good(true));
  ending = CaptureEnd([&] { LoadPayload(&payload, good.c_str()); });
  EXPECT_FALSE(ending.ended) << ending.errorOutput;
  EXPECT_EQ(ScriptOf(payload), SCRIPT);
}

struct GoodFile {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  std::string script;
};

TEST(ReadPayload, AcceptsWhatTheWalkDoesNotLookAt) {
  const GoodFile cases[] = {
      {"plain", [] { return Good(); }, SCRIPT},
      {"scrambled", [] { return Good(true); }, SCRIPT},
      // Untagged, as files were before the extension.
      {"unread header bytes set, both forms",
       [] {
         auto f = Untagged(Good(true));
         for (size_t at : {2, 3, 16, 17, 18, 19, 22, 23})
           f[PAYLOAD + at] = 0xEE;
         for (size_t at = 28; at < 52; ++at)
           f[PAYLOAD + at] = static_cast<uint8_t>(at * 7);
         return f;
       },
       SCRIPT},
      // Files packed under KDX1 run as they always have: its CRC-32 covers
      // the script alone, and any status is taken as it is.
      {"KDX1: bytes 40 to 51 not read",
       [] {
         auto f = Sealed(EXTENSION_TAG, NO_RESULT_STATUS, 0, true);
         for (size_t at = 40; at < 52; ++at)
           f[PAYLOAD + at] = static_cast<uint8_t>(at * 7);
         return f;
       },
       SCRIPT},
      {"KDX1: status 256", [] { return Sealed(EXTENSION_TAG, 256); }, SCRIPT},
      {"KDX1: status flipped", [] { return Flipped(Sealed(EXTENSION_TAG, 0), PAYLOAD + 37, 1); },
       SCRIPT},
      {"KDX2: status 255 and 1017", [] { return Sealed(EXTENSION_TAG_2, 255); }, SCRIPT},
      {"KDX2: status 1017", [] { return Sealed(EXTENSION_TAG_2, NO_RESULT_STATUS); }, SCRIPT},
      // A damaged tag is no tag: bytes 28 to 51 of an untagged header may
      // hold anything, and the checksum alone judges, which KDX2's does not
      // count the tag in.
      {"KDX2 tag flipped",
       [] { return Flipped(Sealed(EXTENSION_TAG_2, NO_RESULT_STATUS), PAYLOAD + 31, 0x40); },
       SCRIPT},
      // Bytes 16 to 19 are flags under KDX3 only.
      {"KDX2: bytes 16 to 19 not read", [] { return WithFlags(0xFFFFFFFF, EXTENSION_TAG_2); },
       SCRIPT},
      {"KDX3: as a file", [] { return WithFlags(PAYLOAD_FLAG_AS_FILE); }, SCRIPT},
      // Files packed before the CRC-32: the checksum alone, as it always was.
      {"no tag: the CRC-32 field is not read",
       [] {
         auto f = Untagged(Good());
         f[PAYLOAD + 32] = 0x99;
         return f;
       },
       SCRIPT},
      {"no tag: a swap that the checksum cannot see loads",
       [] { return Swapped(Untagged(Good()), 5, 6); }, "say 'ehllo'; return 3"},
      {"an image under code form 3",
       [] { return Contained(std::string(REGINA_IMAGE_MARK) + "rest", 3); },
       std::string(REGINA_IMAGE_MARK) + "rest"},
      {"debug-information length of any value", [] { return Patched(LX + 0x9C, 0xDEADBEEF); },
       SCRIPT},
      // Without the CRC over the header, as files were before it.
      {"plain with unpackedLength 0xFFFFFFFF",
       [] { return Untagged(Patched(PAYLOAD + 8, 0xFFFFFFFF)); }, SCRIPT},
      {"bytes after the body",
       [] {
         auto f = Good(true);
         f.insert(f.end(), 5000, 0xAB);
         return f;
       },
       SCRIPT},
      {"exact fit at unpackedLength + 100",
       [] { return WithUnpackedLength(std::string(1100, 'z'), 1000); }, std::string(1100, 'z')},
      {"unpackedLength 0 with 100 bytes",
       [] { return WithUnpackedLength(std::string(100, 'q'), 0); }, std::string(100, 'q')},
      {"unpackedLength larger than the script",
       [] { return Untagged(Patched(PAYLOAD + 8, 5000, true)); }, SCRIPT},
      {"stream that inflates to nothing",
       [] {
         PayloadHeader header;
         std::vector<uint8_t> body;
         PackPayload({}, CODE_FORM_SOURCE, KEY, NO_RESULT_STATUS, &header, &body);
         return HandContainer(0x200, header, body);
       },
       ""},
  };
  std::string dir = TempDir();
  for (const GoodFile& c : cases) {
    std::string path = dir + "/case";
    WriteFile(path, c.make());
    Payload payload = ReadPayloadOf(path);
    ASSERT_EQ(payload.failure.code, 0)
        << c.name << ": " << PayloadFailureMessage(payload.failure, path.c_str());
    EXPECT_EQ(ScriptOf(payload), c.script) << c.name;
    EXPECT_EQ(payload.containerStart, 0u) << c.name;
    EXPECT_EQ(payload.lfanew, 64u) << c.name;
    EXPECT_EQ(payload.payloadOffset, PAYLOAD) << c.name;
  }
}

TEST(ReadPayload, FillsTheHeaderWithTheBytesAsRead) {
  PayloadHeader sealed;
  std::vector<uint8_t> body;
  ASSERT_TRUE(PackPayload(Bytes(SCRIPT), CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &sealed, &body));
  // Under KDX2 bytes 16..19 are not read: they are kept, whatever they hold.
  sealed.extensionTag = EXTENSION_TAG_2;
  SealPayloadHeader(Bytes(SCRIPT), &sealed);
  std::vector<uint8_t> file = HandContainer(0x200, sealed, body);
  file[PAYLOAD + 16] = 0x2A;
  std::string path = TempDir() + "/f";
  WriteFile(path, file);
  Payload payload = ReadPayloadOf(path);
  ASSERT_EQ(payload.failure.code, 0);
  uint8_t again[PAYLOAD_HEADER_SIZE];
  EncodePayloadHeader(payload.header, again);
  EXPECT_EQ(memcmp(again, file.data() + PAYLOAD, PAYLOAD_HEADER_SIZE), 0);
  EXPECT_EQ(payload.header.codeForm, CODE_FORM_SOURCE);
  EXPECT_EQ(payload.header.storedLength, SCRIPT.size());
  EXPECT_EQ(payload.header.flags, 0x2Au);
  EXPECT_EQ(payload.header.extensionTag, EXTENSION_TAG_2);
  // The script's CRC-32, carried on over bytes 36 to 51 as they lie.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(SCRIPT.data()), SCRIPT.size());
  EXPECT_EQ(payload.header.scriptCrc, crc32(crc, file.data() + PAYLOAD + 36, 16));
  EXPECT_EQ(payload.header.noResultStatus, NO_RESULT_STATUS);
}

}  // namespace
