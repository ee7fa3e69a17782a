// Files, folders and searching: RexxUtil's file functions as Debian's
// library does them on Linux, with its faults mended where it crashes,
// loses data or answers wrongly.

// Large files and file systems on 32-bit targets too: stat and readdir
// would fail there with EOVERFLOW.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>

#include "rexxutil/groups.h"
#include "rexxutil/util.h"

namespace {

// ---- SysFileTree

struct TreeOptions {
  bool files = true, folders = true, recurse = false, namesOnly = false;
  char timeForm = 0;                         // 0 the C library's %c, 'T' or 'L'
  char mask[5] = {'*', '*', '*', '*', '*'};  // attributes: '+' must hold, '-' must not
};

TreeOptions ReadTreeOptions(std::string_view options, std::string_view mask) {
  TreeOptions o;
  bool files = false, folders = false;
  for (char c : Upper(options)) {
    if (c == 'F')
      files = true;
    else if (c == 'D')
      folders = true;
    else if (c == 'B')
      files = folders = true;
    else if (c == 'S')
      o.recurse = true;
    else if (c == 'O')
      o.namesOnly = true;
    else if (c == 'T' || c == 'L')
      o.timeForm = c;
  }
  if (files || folders) {
    o.files = files;
    o.folders = folders;
  }
  for (size_t i = 0; i < mask.size() && i < 5; ++i)
    o.mask[i] = mask[i];
  return o;
}

// Whether one attribute test agrees with the mask's letter.
bool AttributeAgrees(char want, bool holds) {
  return want == '+' ? holds : want == '-' ? !holds : true;
}

bool Asks(char want) {
  return want == '+' || want == '-';
}

// Whether an entry's type and the mask need its lstat: the listing's line,
// the link count, the owner, or a file system that gives no type in the
// folder's entries.
bool NeedsStat(const TreeOptions& o, unsigned char type) {
  return !o.namesOnly || Asks(o.mask[0]) || Asks(o.mask[4]) || type == DT_UNKNOWN;
}

// Whether access() to the entry, following a link as access() does, grants
// mode; asked only where the mask wants it.
bool Grants(int folder, const char* name, int mode) {
  return faccessat(folder, name, mode, 0) == 0;
}

// The attributes as Linux has them: archive a second link, directory
// searchable, hidden unreadable, read-only unwritable, system a system
// owner (uid below 10; uid 10 is neither). Each test is made only when the
// mask asks for it.
bool MaskAccepts(const TreeOptions& o, int folder, const char* name, const struct stat& st) {
  if ((Asks(o.mask[0]) && !AttributeAgrees(o.mask[0], st.st_nlink >= 2)) ||
      (Asks(o.mask[1]) && !AttributeAgrees(o.mask[1], Grants(folder, name, X_OK))) ||
      (Asks(o.mask[2]) && !AttributeAgrees(o.mask[2], !Grants(folder, name, R_OK))) ||
      (Asks(o.mask[3]) && !AttributeAgrees(o.mask[3], !Grants(folder, name, W_OK))))
    return false;
  if (o.mask[4] == '+')
    return st.st_uid < 10;
  if (o.mask[4] == '-')
    return st.st_uid > 10;
  return true;
}

char TypeLetter(mode_t mode) {
  if (S_ISDIR(mode))
    return 'd';
  if (S_ISLNK(mode))
    return 'l';
  if (S_ISFIFO(mode))
    return 'p';
  if (S_ISCHR(mode))
    return 'c';
  if (S_ISBLK(mode))
    return 'b';
  if (S_ISSOCK(mode))
    return 's';
  return '-';
}

std::string TreeLine(const TreeOptions& o, const std::string& path, const struct stat& st) {
  if (o.namesOnly)
    return path;
  struct tm local;
  time_t seconds = st.st_mtime;
  localtime_r(&seconds, &local);
  char date[64];
  if (o.timeForm == 'T')
    snprintf(date, sizeof date, "%04d/%02d/%02d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min);
  else if (o.timeForm == 'L')
    strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  else
    strftime(date, sizeof date, "%c", &local);  // Regina never sets LC_TIME: the C locale's
  char perms[11];
  perms[0] = TypeLetter(st.st_mode);
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    perms[i + 1] = (st.st_mode & (0400 >> i)) != 0 ? letters[i] : '-';
  perms[10] = '\0';
  char line[128];
  snprintf(line, sizeof line, "%s %10lld %s ", date, static_cast<long long>(st.st_size), perms);
  return line + path;
}

// One entry of a folder as read from it: its name and the type the folder
// gives (DT_UNKNOWN when it gives none).
struct FolderEntry {
  std::string name;
  unsigned char type;
};

// A folder on the way down: open while its own entries are listed, closed
// (-1) while a subfolder's are, and found again through that subfolder's
// "..", checked by its identity. So one folder is open at a time, however
// deep the tree, and no path is ever handed to the system whole.
struct Level {
  int fd;
  std::string path;
  dev_t device;
  ino_t inode;
  std::vector<FolderEntry> entries;
  size_t next = 0;
};

// Reads an open folder's entries, "." and ".." left out; false (errno set)
// when it cannot be read.
bool ReadEntries(int fd, std::vector<FolderEntry>* entries) {
  int copy = dup(fd);
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (dir == nullptr) {
    if (copy >= 0)
      close(copy);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      entries->push_back({entry->d_name, entry->d_type});
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

// Opens a folder for listing into a new level; false (errno set) when it
// cannot be opened or read.
bool OpenLevel(int at, const char* name, std::string path, Level* level) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0)
    return false;
  if (fstat(fd, &st) != 0 || !ReadEntries(fd, &level->entries)) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  level->fd = fd;
  level->path = std::move(path);
  level->device = st.st_dev;
  level->inode = st.st_ino;
  return true;
}

// Leaves the innermost level for its parent, which is opened again through
// "..". False (errno set) when the parent is no longer where it was.
bool ReturnToParent(std::vector<Level>* stack) {
  Level& child = stack->back();
  Level& parent = (*stack)[stack->size() - 2];
  int fd = openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(child.fd);
  stack->pop_back();
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == parent.device && st.st_ino == parent.inode) {
    parent.fd = fd;
    return true;
  }
  if (fd >= 0)
    close(fd);
  errno = ESTALE;  // moved away while its subfolder was listed
  return false;
}

// Lists the folder line by line, descending depth-first when asked; entries
// are typed by lstat (a link to a folder is listed and not followed). The
// result: 0, or the file return code of the first entry that could not be
// listed or folder that could not be read; the rest is listed all the same.
int ListTree(const TreeOptions& o, const std::string& top, const char* pattern,
             const std::function<void(const std::string&)>& list) {
  std::vector<Level> stack(1);
  if (!OpenLevel(AT_FDCWD, top.c_str(), top == "/" ? "" : top, &stack[0]))
    return errno == ENOTDIR ? 0 : FileReturnCode(errno);  // a file lists nothing
  int failure = 0;
  auto fail = [&](int error) {
    if (failure == 0)
      failure = FileReturnCode(error);
  };
  while (!stack.empty() && !Stopped()) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      if (stack.size() > 1 && level.fd >= 0) {
        if (!ReturnToParent(&stack)) {
          fail(errno);
          for (Level& l : stack)  // what is left above cannot be reached
            l.next = l.entries.size();
        }
      } else {
        if (level.fd >= 0)
          close(level.fd);
        stack.pop_back();
      }
      continue;
    }
    const FolderEntry& entry = level.entries[level.next++];
    struct stat st = {};
    bool stated = NeedsStat(o, entry.type);
    if (stated && fstatat(level.fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT)  // gone since the folder was read: no longer an entry
        fail(errno);
      continue;
    }
    bool isFolder = stated ? S_ISDIR(st.st_mode) : entry.type == DT_DIR;
    if (!MaskAccepts(o, level.fd, entry.name.c_str(), st))
      continue;
    std::string path = level.path + "/" + entry.name;
    if ((isFolder ? o.folders : o.files) && fnmatch(pattern, entry.name.c_str(), 0) == 0)
      o.namesOnly ? list(path) : list(TreeLine(o, path, st));
    if (!isFolder || !o.recurse)
      continue;
    Level child;
    if (!OpenLevel(level.fd, entry.name.c_str(), std::move(path), &child)) {
      if (errno != ENOENT)
        fail(errno);
      continue;
    }
    close(level.fd);
    level.fd = -1;
    stack.push_back(std::move(child));
  }
  for (Level& l : stack)
    if (l.fd >= 0)
      close(l.fd);
  return failure;
}

APIRET APIENTRY SysFileTree(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 5)
    return INCORRECT_CALL;
  std::string wanted(Arg(argc, argv, 0));
  std::string stem = StemName(Arg(argc, argv, 1));
  TreeOptions o = ReadTreeOptions(Arg(argc, argv, 2), Arg(argc, argv, 3));

  size_t slash = wanted.rfind('/');
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : wanted.substr(0, slash);
  std::string pattern = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
  if (pattern.empty())
    pattern = "*";
  char* canonical = realpath(folder.c_str(), nullptr);
  if (canonical == nullptr) {
    int error = errno;
    SetStem(stem, {});
    SetResultNumber(result, error == EIO || error == EFAULT ? -1 : FileReturnCode(error));
    return CALL_DONE;
  }
  // Each line goes into the stem as it is found.
  SignalWatch watch;
  DropVariable(stem);
  size_t count = 0;
  int rc = ListTree(o, canonical, pattern.c_str(), [&](const std::string& line) {
    SetVariable(stem + std::to_string(++count), line);
  });
  free(canonical);
  SetVariable(stem + "0", std::to_string(count));
  if (Stopped()) {
    SetResult(result, "");
    return CALL_DONE;
  }
  SetResultNumber(result, rc);
  return CALL_DONE;
}

// ---- Single files and folders

// The result of a call that succeeded or set errno.
APIRET FileResult(PRXSTRING result, bool done) {
  SetResultNumber(result, done ? 0 : FileReturnCode(errno));
  return CALL_DONE;
}

APIRET APIENTRY SysFileDelete(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  std::string file(Arg(argc, argv, 0));
  return FileResult(result, remove(file.c_str()) == 0);  // an empty folder too
}

APIRET APIENTRY SysMkDir(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  std::string dir(Arg(argc, argv, 0));
  return FileResult(result, mkdir(dir.c_str(), 0755) == 0);
}

APIRET APIENTRY SysRmDir(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  std::string dir(Arg(argc, argv, 0));
  if (rmdir(dir.c_str()) == 0)
    return FileResult(result, true);
  SetResultNumber(result, errno == EBUSY ? 16 : FileReturnCode(errno));
  return CALL_DONE;
}

// Copies a file's bytes and its access and modification times; 0 or the
// file return code of the failing open. A copy onto itself leaves the file
// alone, and a folder is no file to copy.
int CopyFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY);
  if (in < 0)
    return FileReturnCode(errno);
  struct stat source, target;
  fstat(in, &source);
  if (S_ISDIR(source.st_mode)) {
    close(in);
    return FileReturnCode(EISDIR);
  }
  if (stat(to.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
      target.st_ino == source.st_ino) {
    close(in);
    return 0;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    int error = errno;
    close(in);
    return FileReturnCode(error);
  }
  char buffer[65536];
  ssize_t got;
  while ((got = read(in, buffer, sizeof buffer)) > 0)
    if (write(out, buffer, static_cast<size_t>(got)) != got)
      break;  // write errors are not reported, as in regina's library
  close(out);
  close(in);
  struct utimbuf times = {source.st_atime, source.st_mtime};
  utime(to.c_str(), &times);
  return 0;
}

APIRET APIENTRY SysCopyObject(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2)
    return INCORRECT_CALL;
  SetResultNumber(result,
                  CopyFile(std::string(Arg(argc, argv, 0)), std::string(Arg(argc, argv, 1))));
  return CALL_DONE;
}

APIRET APIENTRY SysMoveObject(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2)
    return INCORRECT_CALL;
  std::string from(Arg(argc, argv, 0)), to(Arg(argc, argv, 1));
  if (rename(from.c_str(), to.c_str()) == 0)
    return FileResult(result, true);
  if (errno != EXDEV)
    return FileResult(result, false);
  // Across file systems a file is copied, then removed; a folder is refused
  // whole rather than turned into an empty file.
  struct stat st;
  if (stat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetResultNumber(result, 1);
    return CALL_DONE;
  }
  int rc = CopyFile(from, to);
  if (rc == 0 && remove(from.c_str()) != 0)
    rc = FileReturnCode(errno);
  SetResultNumber(result, rc);
  return CALL_DONE;
}

APIRET APIENTRY SysCreateShadow(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2)
    return INCORRECT_CALL;
  std::string from(Arg(argc, argv, 0)), to(Arg(argc, argv, 1));
  if (link(from.c_str(), to.c_str()) == 0)
    return FileResult(result, true);
  if (errno != EXDEV)
    return FileResult(result, false);
  return FileResult(result, symlink(from.c_str(), to.c_str()) == 0);
}

// ---- Dates and times

APIRET APIENTRY SysGetFileDateTime(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 1 || argc > 2)
    return INCORRECT_CALL;
  std::string file(Arg(argc, argv, 0));
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    SetResultNumber(result, errno == EIO || errno == EFAULT ? -1 : FileReturnCode(errno));
    return CALL_DONE;
  }
  // Omitted is the modification time; given, it needs a letter.
  std::string which = ArgGiven(argc, argv, 1) ? UpperArg(argc, argv, 1) : "M";
  time_t seconds;
  switch (which.empty() ? '\0' : which[0]) {
    case 'M':
      seconds = st.st_mtime;
      break;
    case 'A':
      seconds = st.st_atime;
      break;
    case 'C':
      seconds = st.st_ctime;
      break;
    default:
      return INCORRECT_CALL;  // only once the file was found, as regina's library does
  }
  struct tm local;
  localtime_r(&seconds, &local);
  char text[64];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  SetResult(result, text);
  return CALL_DONE;
}

int AtoiAt(std::string_view text, size_t at, size_t length) {
  return atoi(std::string(text.substr(at, length)).c_str());
}

APIRET APIENTRY SysSetFileDateTime(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 1 || argc > 3)
    return INCORRECT_CALL;
  std::string file(Arg(argc, argv, 0));
  std::string_view date = Arg(argc, argv, 1), clock = Arg(argc, argv, 2);
  if ((!date.empty() && date.size() != 10) || (!clock.empty() && clock.size() != 8))
    return INCORRECT_CALL;
  time_t now = time(nullptr);
  struct tm when;
  localtime_r(&now, &when);
  if (!date.empty()) {
    when.tm_year = AtoiAt(date, 0, 4) - 1900;
    when.tm_mon = AtoiAt(date, 5, 2) - 1;
    when.tm_mday = AtoiAt(date, 8, 2);
  }
  if (!clock.empty()) {
    when.tm_hour = AtoiAt(clock, 0, 2);
    when.tm_min = AtoiAt(clock, 3, 2);
    when.tm_sec = AtoiAt(clock, 6, 2);
  } else if (!date.empty()) {
    when.tm_hour = when.tm_min = when.tm_sec = 0;
  }
  when.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = date.empty() && clock.empty() ? now : mktime(&when);
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, file.c_str(), times, 0) == 0)
    return FileResult(result, true);
  SetResultNumber(result, errno == EIO || errno == EFAULT ? -1 : FileReturnCode(errno));
  return CALL_DONE;
}

// ---- Names and drives

// A pseudo-random number for temporary names, seeded once per process from
// the time of day.
unsigned long TempNumber() {
  static uint64_t state = [] {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000003 + static_cast<uint64_t>(now.tv_usec);
  }();
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<unsigned long>((state >> 33) % 100000);
}

APIRET APIENTRY SysTempFileName(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 1 || argc > 2)
    return INCORRECT_CALL;
  std::string name(Arg(argc, argv, 0));
  // The mark: the second argument's first character; given empty, none.
  bool marked = true;
  char mark = '?';
  if (ArgGiven(argc, argv, 1)) {
    std::string_view given = Arg(argc, argv, 1);
    marked = !given.empty();
    if (marked)
      mark = given[0];
  }
  std::vector<size_t> places;
  for (size_t i = 0; marked && i < name.size() && places.size() < 5; ++i)
    if (name[i] == mark)
      places.push_back(i);
  if (places.empty()) {
    SetResult(result, access(name.c_str(), F_OK) == 0 ? "" : name);
    return CALL_DONE;
  }
  unsigned long range = 1;
  for (size_t k = 0; k < places.size(); ++k)
    range *= 10;
  unsigned long number = TempNumber() % range;
  // Each number once, from a random start, until a free name turns up.
  for (unsigned long tried = 0; tried < range; ++tried, number = (number + 1) % range) {
    unsigned long digits = number;
    for (size_t place : places) {
      name[place] = static_cast<char>('0' + digits % 10);
      digits /= 10;
    }
    if (access(name.c_str(), F_OK) != 0) {
      SetResult(result, name);
      return CALL_DONE;
    }
  }
  SetResult(result, "");
  return CALL_DONE;
}

APIRET APIENTRY SysDriveInfo(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  std::string path(Arg(argc, argv, 0));
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) {
    SetResult(result, "");
    return CALL_DONE;
  }
  // Whole 64 bits: regina's library wraps above 4 TiB.
  unsigned long long unit = fs.f_bsize;
  unsigned long long freeKiB = static_cast<unsigned long long>(fs.f_bavail) * unit / 1024;
  unsigned long long totalKiB = static_cast<unsigned long long>(fs.f_blocks) * unit / 1024;
  SetResult(result,
            path + " " + std::to_string(freeKiB) + " " + std::to_string(totalKiB) + " " + path);
  return CALL_DONE;
}

APIRET APIENTRY SysFileSystemType(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  SetResult(result, "UFS");
  return CALL_DONE;
}

// ---- Searching

// Whether the line holds the target, as a plain substring; without case,
// both sides are compared lower-cased.
bool LineHolds(std::string_view line, std::string_view target, bool exactCase) {
  if (exactCase)
    return line.find(target) != std::string_view::npos;
  auto lower = [](unsigned char c) { return static_cast<char>(tolower(c)); };
  std::string l(line), t(target);
  for (char& c : l)
    c = lower(static_cast<unsigned char>(c));
  for (char& c : t)
    c = lower(static_cast<unsigned char>(c));
  return l.find(t) != std::string::npos;
}

APIRET APIENTRY SysFileSearch(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 3 || argc > 4)
    return INCORRECT_CALL;
  std::string_view target = Arg(argc, argv, 0);
  std::string file(Arg(argc, argv, 1));
  std::string stem = StemName(Arg(argc, argv, 2));
  std::string options = UpperArg(argc, argv, 3);
  bool exactCase = options.find('C') != std::string::npos;
  bool numbered = options.find('N') != std::string::npos;

  // Only a regular file is searched, as the original searches only those.
  std::optional<std::string> read;
  try {
    read = ReadRegularFile(file);
  } catch (const std::bad_alloc&) {
    SetResultNumber(result, 2);  // ERROR_NOT_ENOUGH_MEMORY, the stem as it was
    return CALL_DONE;
  }
  if (!read) {
    SetResultNumber(result, 3);  // the stem stays as it was
    return CALL_DONE;
  }
  const std::string& text = *read;

  std::vector<std::string> found;
  size_t number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos)
      end = text.size();
    else if (end > at && text[end - 1] == '\r')
      --end;
    std::string_view line(text.data() + at, end - at);
    ++number;
    if (LineHolds(line, target, exactCase))
      found.push_back(numbered ? std::to_string(number) + ":" + std::string(line)
                               : std::string(line));
    at = next;
  }
  SetStem(stem, found);
  SetResultNumber(result, 0);
  return CALL_DONE;
}

APIRET APIENTRY SysSearchPath(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2)
    return INCORRECT_CALL;
  std::string variable(Arg(argc, argv, 0));
  // The name ends at a NUL, as a C string ends there.
  std::string_view file = Arg(argc, argv, 1);
  file = file.substr(0, file.find('\0'));
  const char* value = getenv(variable.c_str());
  std::string_view parts = value == nullptr ? "" : value;
  while (!parts.empty()) {
    size_t colon = parts.find(':');
    std::string_view part = parts.substr(0, colon);
    parts = colon == std::string_view::npos ? std::string_view() : parts.substr(colon + 1);
    if (part.empty())
      continue;
    std::string path = std::string(part) + "/" + std::string(file);
    if (access(path.c_str(), F_OK) == 0) {
      SetResult(result, path);
      return CALL_DONE;
    }
  }
  SetResult(result, "");
  return CALL_DONE;
}

constexpr UtilFunction FILE_FUNCTIONS[] = {
    {"SYSFILETREE", SysFileTree},
    {"SYSFILEDELETE", SysFileDelete},
    {"SYSMKDIR", SysMkDir},
    {"SYSRMDIR", SysRmDir},
    {"SYSCOPYOBJECT", SysCopyObject},
    {"SYSMOVEOBJECT", SysMoveObject},
    {"SYSCREATESHADOW", SysCreateShadow},
    {"SYSGETFILEDATETIME", SysGetFileDateTime},
    {"SYSSETFILEDATETIME", SysSetFileDateTime},
    {"SYSTEMPFILENAME", SysTempFileName},
    {"SYSDRIVEINFO", SysDriveInfo},
    {"SYSFILESYSTEMTYPE", SysFileSystemType},
    {"SYSFILESEARCH", SysFileSearch},
    {"SYSSEARCHPATH", SysSearchPath},
};

}  // namespace

std::span<const UtilFunction> FileFunctions() {
  return FILE_FUNCTIONS;
}
