// keldoran extract: writes the script that a packed executable carries,
// byte for byte as it was packed, after the launcher's own reading and
// verification (ReadPackedFile, as inspect reads). A damaged file ends as
// inspect ends on it, and nothing is written. Scrambling only keeps a
// script from casual reading; this is the way back for whoever lost the
// source.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "packer/tool.h"
#include "payload/payload.h"

// The default output: FILE's name without its folder, with the extension of
// what it carries, in the current folder.
static std::string DefaultOutputPath(const std::string& packedPath, bool image) {
  size_t slash = packedPath.rfind('/');
  std::string name = slash == std::string::npos ? packedPath : packedPath.substr(slash + 1);
  return name + (image ? ".image" : ".rex");
}

// A data file's bytes, decoded and checked as the launcher decodes them.
static bool DataBytes(const std::string& packedPath, const DataFile& data,
                      std::vector<uint8_t>* bytes) {
  int packed = open(packedPath.c_str(), O_RDONLY | O_CLOEXEC);
  int copy = memfd_create("keldoran-extract", MFD_CLOEXEC);
  bool done = packed >= 0 && copy >= 0 && ReadDataFile(packed, data, copy);
  if (done) {
    bytes->resize(data.length);
    done = pread(copy, bytes->data(), bytes->size(), 0) == static_cast<ssize_t>(bytes->size());
  }
  if (packed >= 0)
    close(packed);
  if (copy >= 0)
    close(copy);
  return done;
}

// Whether the folders of name below folder are folders or not there yet,
// and the file itself is not there: nothing is replaced and no link is
// followed out of the folder.
static bool CanPlace(const std::string& folder, const std::string& name, std::string* error) {
  std::string path = folder;
  for (size_t from = 0;;) {
    size_t slash = name.find('/', from);
    path += '/';
    path.append(name, from, slash == std::string::npos ? std::string::npos : slash - from);
    struct stat status;
    bool exists = lstat(path.c_str(), &status) == 0;
    if (slash == std::string::npos) {
      if (exists)
        *error = path + " exists";
      return !exists;
    }
    if (exists && !S_ISDIR(status.st_mode)) {
      *error = path + " exists and is not a folder";
      return false;
    }
    from = slash + 1;
  }
}

// Makes the folders of name below folder.
static bool MakeFolders(const std::string& folder, const std::string& name, std::string* error) {
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    std::string path = folder + "/" + name.substr(0, slash);
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + path + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}

// extract --folder: the script, its routines and its data files, each under
// the name it is packed with, checked first and then written.
static int ExtractProgram(const ExtractRequest& request, const Payload& payload,
                          const std::string& scriptName) {
  const std::string& folder = request.folder;
  struct stat status;
  if (stat(folder.c_str(), &status) != 0) {
    if (mkdir(folder.c_str(), 0777) != 0)
      return Fail("cannot make the folder %s: %s", folder.c_str(), strerror(errno));
  } else if (!S_ISDIR(status.st_mode)) {
    return Fail("%s is not a folder: nothing written", folder.c_str());
  }
  std::vector<std::pair<std::string, std::span<const uint8_t>>> files;
  files.push_back({scriptName, {payload.script.get(), payload.scriptLength}});
  for (const Routine& routine : payload.routines)
    if (routine.kind == ROUTINE_KIND_ROUTINE)
      files.push_back({routine.name, routine.text});
  std::vector<std::vector<uint8_t>> dataBytes(payload.dataFiles.size());
  for (size_t i = 0; i < payload.dataFiles.size(); ++i) {
    if (!DataBytes(request.packedPath, payload.dataFiles[i], &dataBytes[i]))
      return Fail("cannot read the data file %s from %s: %s", payload.dataFiles[i].name.c_str(),
                  request.packedPath.c_str(), strerror(errno));
    files.push_back({payload.dataFiles[i].name, dataBytes[i]});
  }
  std::set<std::string> names;
  std::string error;
  for (const auto& [name, bytes] : files) {
    if (!names.insert(name).second)
      return Fail("two files of the program are named %s: nothing written", name.c_str());
    if (!CanPlace(folder, name, &error))
      return Fail("%s: nothing written", error.c_str());
  }
  for (const auto& [name, bytes] : files) {
    if (!MakeFolders(folder, name, &error) ||
        !WriteFileAtomically(folder + "/" + name, bytes, &error, 0666))
      return Fail("%s", error.c_str());
  }
  return EXIT_DONE;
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

  if (!request.folder.empty()) {
    // The script keeps the file name its routines call it by, so that the
    // folder packs again into the same bytes.
    std::string name = request.outputPath;
    for (const Routine& routine : payload.routines)
      if (name.empty() && routine.kind == ENTRY_KIND_SCRIPT_NAME)
        name = routine.name;
    if (name.empty())
      name = DefaultOutputPath(path, image);
    if (name == "-" || name.find('/') != std::string::npos)
      return Fail("with --folder, -o names the script's file in the folder, not %s", name.c_str());
    return ExtractProgram(request, payload, name);
  }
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
