// The data files of keldoran pack --data: reading them, each folder whole,
// and naming them relative to the script's folder.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "packer/tool.h"

// The path made absolute against the current folder, its "." parts and
// doubled "/" taken out and each ".." taking the part before it away, as
// the names are written, without asking the disk. Parts in *parts.
static bool AbsoluteParts(const std::string& path, std::vector<std::string>* parts) {
  std::string whole = path;
  // A relative path goes behind the current folder, so that both sides of a comparison start at
  // the root; an empty path becomes the current folder itself.
  if (path.empty() || path[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr)
      return false;
    whole = std::string(here) + "/" + path;
  }
  parts->clear();
  // When no slash is left, min() turns npos into the length, so the last part ends there and the
  // next step ends the loop. /a/./b/../c leaves a and c.
  for (size_t from = 0; from <= whole.size();) {
    size_t slash = std::min(whole.find('/', from), whole.size());
    std::string part = whole.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!parts->empty())
        parts->pop_back();
      continue;
    }
    parts->push_back(part);
  }
  return true;
}

// The name of path relative to folder; false when it does not lie in it.
static bool RelativeName(const std::string& path, const std::string& folder, std::string* name) {
  std::vector<std::string> file, base;
  // The length test must come before std::equal, which would otherwise read past the end of a
  // shorter path; it also refuses the folder itself. Whole parts are compared, so /w/apple does
  // not lie in /w/app.
  if (!AbsoluteParts(path, &file) || !AbsoluteParts(folder, &base) || file.size() <= base.size() ||
      !std::equal(base.begin(), base.end(), file.begin()))
    return false;
  name->clear();
  for (size_t i = base.size(); i < file.size(); ++i)
    *name += (i == base.size() ? "" : "/") + file[i];
  return true;
}

namespace {

// What one ReadDataFiles call carries through the recursion. files belongs to the caller, and
// total runs over all paths, so the size limit holds for them together.
struct DataReading {
  std::string scriptFolder;
  std::string scriptPath;
  std::string outputPath;
  std::vector<PackedData>* files;
  uint64_t total = 0;
};

// Folders inside folders deeper than this are taken for a loop of links.
constexpr int MAX_FOLDER_DEPTH = 64;

int AddPath(const std::string& path, int depth, DataReading* reading);

int AddFolder(const std::string& path, int depth, DataReading* reading) {
  // A path from the command line has depth 0 and each folder entered adds one, so 64 still passes
  // and 65 stops a link that leads back to a folder above.
  if (depth > MAX_FOLDER_DEPTH)
    return Fail("the data folder %s lies more than %d folders deep: nothing written", path.c_str(),
                MAX_FOLDER_DEPTH);
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr)
    return Fail("cannot read the data folder %s: %s", path.c_str(), strerror(errno));
  // The names are copied out and the folder closed before any entry is followed, so only one
  // folder is open at a time however deep the tree.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(folder);
  // In the order of their names, so that the same folder packs the same.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    int status = AddPath(path == "/" ? "/" + name : path + "/" + name, depth + 1, reading);
    if (status != EXIT_DONE)
      return status;
  }
  return EXIT_DONE;
}

int AddFile(const std::string& path, DataReading* reading) {
  PackedData data{.path = path, .name = {}, .bytes = {}};
  if (!RelativeName(path, reading->scriptFolder, &data.name))
    return Fail(
        "the data file %s does not lie in the script's folder %s, and its name there would "
        "climb out of it: nothing written",
        path.c_str(), reading->scriptFolder.c_str());
  if (!DataNameIsSound(data.name))
    return Fail("the data file %s cannot be named %s in the package: nothing written", path.c_str(),
                data.name.c_str());
  // The same name can come up twice when a file is given both by itself and through its folder, or
  // under two spellings such as a.txt and ./a.txt.
  for (const PackedData& before : *reading->files)
    if (before.name == data.name)
      return Fail("two data files are named %s (%s and %s): nothing written", data.name.c_str(),
                  before.path.c_str(), path.c_str());
  FileIdentity identity;
  std::string error;
  if (!ReadWholeFile(path, MAX_SCRIPT_SIZE, &data.bytes, &identity, &error))
    return Fail("cannot read the data file %s: %s", path.c_str(), error.c_str());
  if (IsFile(reading->outputPath, identity))
    return Fail("refusing to overwrite the data file %s with the executable %s", path.c_str(),
                reading->outputPath.c_str());
  reading->total += data.bytes.size();
  if (reading->total > MAX_SCRIPT_SIZE)
    return Fail("the data files are larger than %llu bytes together: nothing written",
                static_cast<unsigned long long>(MAX_SCRIPT_SIZE));
  reading->files->push_back(std::move(data));
  return EXIT_DONE;
}

int AddPath(const std::string& path, int depth, DataReading* reading) {
  struct stat status;
  // stat() follows links, so a link counts as what it points to. Pipes and devices are refused
  // below, before a read could block on them.
  if (stat(path.c_str(), &status) != 0)
    return Fail("cannot read the data file %s: %s", path.c_str(), strerror(errno));
  if (S_ISDIR(status.st_mode))
    return AddFolder(path, depth, reading);
  if (!S_ISREG(status.st_mode))
    return Fail("the data file %s is not a regular file: nothing written", path.c_str());
  return AddFile(path, reading);
}

}  // namespace

// The first failure ends the reading and its status is returned; files may then hold what was read
// before it, so it is complete only after EXIT_DONE.
int ReadDataFiles(const std::vector<std::string>& paths, const std::string& scriptPath,
                  const std::string& outputPath, std::vector<PackedData>* files) {
  files->clear();
  DataReading reading{.scriptFolder = FolderOf(scriptPath),
                      .scriptPath = scriptPath,
                      .outputPath = outputPath,
                      .files = files};
  for (const std::string& path : paths) {
    int status = AddPath(path, 0, &reading);
    if (status != EXIT_DONE)
      return status;
  }
  return EXIT_DONE;
}
