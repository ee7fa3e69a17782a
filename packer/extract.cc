// keldoran extract: writes the script that a packed executable carries,
// byte for byte as it was packed, after the launcher's own reading and
// verification (ReadPackedFile, as inspect reads). A damaged file ends as
// inspect ends on it, and nothing is written. Scrambling only keeps a
// script from casual reading; this is the way back for whoever lost the
// source.

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "packer/tool.h"
#include "payload/payload.h"

// The default output: FILE's name without its folder, with the extension of
// what it carries, in the current folder.
static std::string DefaultOutputPath(const std::string& packedPath, bool image) {
  size_t slash = packedPath.rfind('/');
  std::string name = slash == std::string::npos ? packedPath : packedPath.substr(slash + 1);
  return name + (image ? ".image" : ".rex");
}

static bool SameFile(const std::string& one, const std::string& other) {
  struct stat a, b;
  return stat(one.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

int RunExtract(const ExtractRequest& request) {
  const std::string& path = request.packedPath;
  PackedFile packed;
  int status = ReadPackedFile(path, &packed);
  if (status != EXIT_DONE)
    return status;
  const Payload& payload = packed.payload;
  // The reader has checked that any other code form is a Regina image.
  bool image = payload.header.codeForm != CODE_FORM_SOURCE;
  if (image && !request.image)
    return Fail(
        "%s carries Regina's tokenised image of its script, not the source: nothing written "
        "(--image writes the image)",
        path.c_str());
  std::span<const uint8_t> script(payload.script.get(), payload.scriptLength);

  if (request.outputPath == "-") {
    if (fwrite(script.data(), 1, script.size(), stdout) != script.size())
      return Fail("cannot write to standard output: %s", strerror(errno));
    return EXIT_DONE;
  }
  std::string outputPath = request.outputPath;
  if (outputPath.empty()) {
    // Only a name given with -o is replaced: the default may be the source
    // the file was packed from, edited since.
    outputPath = DefaultOutputPath(path, image);
    struct stat existing;
    if (lstat(outputPath.c_str(), &existing) == 0)
      return Fail("%s exists: name the output with -o to replace it; nothing written",
                  outputPath.c_str());
  }
  if (SameFile(outputPath, path))
    return Fail("refusing to overwrite %s with the script it carries", path.c_str());
  std::string outputFile, error;
  if (!ChooseOutputFile(outputPath, &outputFile, &error))
    return Fail("%s", error.c_str());
  // A script gets the mode an editor gives a new text.
  if (!WriteFileAtomically(outputFile, script, &error, 0666))
    return Fail("%s", error.c_str());
  return EXIT_DONE;
}
