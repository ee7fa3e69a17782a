// The fuzz target: arbitrary bytes as the file that ReadPayload walks and
// decodes, read from memory (fmemopen), so nothing touches the disk.
//
// What must hold for every input:
//   - the read fails with one of the reader's own codes, and its message is
//     one line of text (1011's ends in its own line feed);
//   - it ends the same on every machine: it asks for no more memory than
//     the input can fill, so it fails to allocate only a request of zero
//     bytes. keldoran inspect runs this very read in a process of its own,
//     and so ends with the code that the launcher ends with;
//   - or it hands out a script whose checksum is the header's (with the
//     tag's bytes under KDX3), of the length its form allows, with flags
//     that the writer can write (the file form for source text alone),
//     with routines that match their sums and data files of sound names
//     whose bodies lie inside the input;
//   - a .keldoran note that the lookup finds lies where it says: its header
//     in the file, its section header in the section header table, and a
//     walk that started from the note started at its descriptor.
// The same bytes offered as a launcher to keldoran pack (CheckLauncher) are
// either refused or give a container start that leaves room for a whole MZ
// header inside them.
// Anything else aborts, which the fuzzer reports as a crash.
#include <zlib.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "payload/writer.h"

// How many inputs came back as a script; the replayer reports it.
int loadedScripts = 0;

namespace {

bool IsReaderCode(int32_t code) {
  switch (code) {
    case FATAL_ALLOCATE:
    case FATAL_SEEK:
    case FATAL_READ_OLD_HEADER:
    case FATAL_READ_NEW_HEADER:
    case FATAL_FIND_OLD_HEADER:
    case FATAL_FIND_NEW_HEADER:
    case FATAL_NO_CODE:
    case FATAL_READ_CODE:
    case FATAL_READ_PAYLOAD_HEADER:
    case FATAL_FIND_PAYLOAD_HEADER:
    case FATAL_CORRUPT:
    case FATAL_DECOMPRESS:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void Fail(const char* what, int32_t code) {
  fprintf(stdout, "load_payload_target: %s (code %d)\n", what, code);
  fflush(stdout);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t launcherStart = 0;
  if (CheckLauncher({data, size}, &launcherStart) == LauncherKind::KELDORAN &&
      (launcherStart == 0 || launcherStart > size || size - launcherStart < MZ_HEADER_SIZE ||
       data[launcherStart] != 'M'))
    Fail("a launcher was accepted without a whole container header in it", 0);

  // fmemopen refuses a buffer of no bytes: an empty file is /dev/null.
  FILE* file =
      size == 0 ? fopen("/dev/null", "rb") : fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr)
    abort();
  Payload payload = ReadPayload(file);
  fclose(file);
  ContainerNote note;
  bool found = FindContainerNote(ElfReaderOfBytes({data, size}), &note);
  if (found) {
    size_t entry = note.wide ? 64 : 40;
    if (note.noteAt > size || size - note.noteAt < NOTE_DESC_OFFSET ||
        note.descAt != note.noteAt + NOTE_DESC_OFFSET || note.sectionHeaderAt > size ||
        size - note.sectionHeaderAt < entry || note.sectionHeaderAt + entry > note.imageEnd)
      Fail("the note lookup found a note outside the file", 0);
  }
  if (payload.inNote && (!found || payload.containerStart != note.descAt))
    Fail("the walk started from a note that the lookup does not find", 0);

  const PayloadFailure& failure = payload.failure;
  if (failure.code != 0) {
    if (!IsReaderCode(failure.code))
      Fail("failed with a code that the reader never gives", failure.code);
    if (payload.script != nullptr)
      Fail("a failed read handed out a script", failure.code);
    if (failure.code == FATAL_ALLOCATE && failure.size != 0)
      Fail("an allocation failed that the input's size does not call for", failure.code);
    std::string message = PayloadFailureMessage(failure, "/f");
    size_t lineEnd = message.find('\n');
    bool oneLine = failure.code == FATAL_READ_CODE ? lineEnd == message.size() - 1
                                                   : lineEnd == std::string::npos;
    if (message.empty() || !oneLine)
      Fail("the message is not the one message of its code", failure.code);
    return 0;
  }

  const PayloadHeader& header = payload.header;
  if (payload.script == nullptr && payload.scriptLength != 0)
    Fail("a script of some length without its bytes", 0);
  if (TagChecksum(header, {payload.script.get(), payload.scriptLength}) != header.checksum)
    Fail("a script came back that does not match its checksum", 0);
  uint32_t flags = PayloadFlagsOf(header);
  if ((flags & ~(PAYLOAD_FLAG_AS_FILE | PAYLOAD_FLAG_DATA_ON_OPEN)) != 0 ||
      ((flags & PAYLOAD_FLAG_AS_FILE) != 0 && header.codeForm != CODE_FORM_SOURCE) ||
      ((flags & PAYLOAD_FLAG_DATA_ON_OPEN) != 0 && payload.dataFiles.empty()))
    Fail("a script came back with flags that the writer never writes", 0);
  bool plain = header.keyWord == KEY_MASK;
  uint32_t room = header.unpackedLength + INFLATE_SLACK;  // modulo 2^32, as the reader has it
  if (plain ? payload.scriptLength != header.storedLength : payload.scriptLength > room)
    Fail("a script came back longer than its form allows", 0);
  if (header.magic != PAYLOAD_MAGIC || payload.payloadOffset == 0)
    Fail("a script came back from a container the walk should refuse", 0);
  if (payload.routines.size() + payload.dataFiles.size() != RoutineAreaOf(header).count)
    Fail("routines and data files came back that the header does not count", 0);
  for (size_t i = 0; i < payload.dataFiles.size(); ++i) {
    const DataFile& file = payload.dataFiles[i];
    if (!DataNameIsSound(file.name))
      Fail("a data file came back with a name that is not relative", 0);
    for (size_t j = 0; j < i; ++j)
      if (payload.dataFiles[j].name == file.name)
        Fail("two data files came back with one name", 0);
    if (file.offset > size || size - file.offset < file.storedLength)
      Fail("a data file came back whose body lies outside the input", 0);
  }
  for (size_t i = 0; i < payload.routines.size(); ++i) {
    const Routine& routine = payload.routines[i];
    if (routine.name.empty() || routine.name.find('/') != std::string::npos ||
        routine.name.size() > ROUTINE_NAME_MAX)
      Fail("a routine came back with a name that no file has", 0);
    for (size_t j = 0; j < i; ++j)
      if (payload.routines[j].name == routine.name)
        Fail("two routines came back with one name", 0);
    if (PayloadChecksum(routine.text.data(), static_cast<uint32_t>(routine.text.size())) !=
            routine.checksum ||
        crc32(0, routine.text.data(), static_cast<uInt>(routine.text.size())) != routine.crc)
      Fail("a routine came back that does not match its checksum and CRC", 0);
  }
  ++loadedScripts;
  return 0;
}
