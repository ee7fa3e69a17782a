// Which names the served data files answer, in-process: the functions that
// the launcher's wrappers call after the real call failed, with the errno
// that call left. A relative name, the packed file's own folder and the
// current folder find a packed file; anything else, a mode that writes and
// a disk that has the file (any errno but "no such file") do not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "payload/writer.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

const char TABLE[] = "row one\nrow two\n";

// Serves, once for the whole test program, data/table.txt from a container
// written to a file in a folder of its own, as the launcher does.
struct Served {
  std::string exeFolder, exePath, cwd;
};

const Served& ServeOnce() {
  static Served served = [] {
    Served s;
    s.exeFolder = TempDir();
    s.exePath = s.exeFolder + "/program";
    std::vector<uint8_t> script = Bytes("return 0\n");
    const RoutineSource entries[] = {{"data/table.txt",
                                      {reinterpret_cast<const uint8_t*>(TABLE), sizeof TABLE - 1},
                                      ENTRY_KIND_DATA}};
    PayloadHeader header;
    std::vector<uint8_t> body, area, container;
    EXPECT_TRUE(PackPayload(script, CODE_FORM_SOURCE, 0x1234, NO_RESULT_STATUS, &header, &body));
    EXPECT_TRUE(PackRoutines(script, entries, true, &header, &area));
    AppendContainer(header, body, &container, area);
    WriteFile(s.exePath, container, 0755);
    FILE* file = fopen(s.exePath.c_str(), "rb");
    Payload payload = ReadPayload(file);
    EXPECT_EQ(payload.failure.code, 0);
    int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    fclose(file);
    EXPECT_TRUE(ServeDataFiles(PackedFolder(s.exePath.c_str()), fd, payload.dataFiles,
                               [] { std::abort(); }));
    char here[PATH_MAX];
    s.cwd = getcwd(here, sizeof here);
    return s;
  }();
  return served;
}

std::string ReadStream(FILE* file) {
  std::string text;
  for (int c; (c = fgetc(file)) != EOF;)
    text.push_back(static_cast<char>(c));
  fclose(file);
  return text;
}

TEST(DataFileNames, WhichNamesFindThePackedFile) {
  const Served& s = ServeOnce();
  struct Case {
    std::string path;
    std::string realPath;  // empty: not found
  };
  const Case CASES[] = {
      {"data/table.txt", s.cwd + "/data/table.txt"},
      {"./data/table.txt", s.cwd + "/data/table.txt"},
      {"data//./table.txt", s.cwd + "/data/table.txt"},
      {s.exeFolder + "/data/table.txt", s.exeFolder + "/data/table.txt"},
      {s.cwd + "/data/table.txt", s.cwd + "/data/table.txt"},
      {"table.txt", ""},
      {"data/../data/table.txt", ""},
      {"data/table.txt/", ""},
      {"DATA/table.txt", ""},
      {"/data/table.txt", ""},
      {s.exeFolder + "x/data/table.txt", ""},
      {"", ""},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.path);
    bool found = !c.realPath.empty();
    errno = 0;
    FILE* file = OpenDataStream(c.path.c_str(), "r", ENOENT);
    EXPECT_EQ(file != nullptr, found);
    if (file != nullptr)
      EXPECT_EQ(ReadStream(file), TABLE);
    else
      EXPECT_EQ(errno, ENOENT);
    struct stat status;
    EXPECT_EQ(DataFileStatus(c.path.c_str(), ENOENT, &status), found);
    if (found) {
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_EQ(status.st_size, static_cast<off_t>(sizeof TABLE - 1));
    }
    EXPECT_EQ(DataFileAccessible(c.path.c_str(), R_OK, ENOENT), found);
    char resolved[PATH_MAX];
    char* real = DataRealPath(c.path.c_str(), resolved, ENOENT);
    EXPECT_EQ(real != nullptr ? std::string(real) : "", c.realPath);
    int fd = OpenDataDescriptor(c.path.c_str(), O_RDONLY, ENOENT);
    EXPECT_EQ(fd >= 0, found);
    if (fd >= 0)
      close(fd);
  }
}

// Only a disk that has no such file leaves a gap, and only reading fills it.
TEST(DataFileNames, ADiskAnswerOrAWriteIsNeverServed) {
  ServeOnce();
  const char* name = "data/table.txt";
  struct stat status;
  for (int diskErrno : {EACCES, ELOOP, ENAMETOOLONG, EIO}) {
    SCOPED_TRACE(diskErrno);
    errno = 0;
    EXPECT_EQ(OpenDataStream(name, "r", diskErrno), nullptr);
    EXPECT_EQ(errno, diskErrno);
    EXPECT_FALSE(DataFileStatus(name, diskErrno, &status));
    EXPECT_EQ(errno, diskErrno);
    EXPECT_FALSE(DataFileAccessible(name, R_OK, diskErrno));
    EXPECT_EQ(DataRealPath(name, nullptr, diskErrno), nullptr);
    EXPECT_EQ(OpenDataDescriptor(name, O_RDONLY, diskErrno), -1);
  }
  for (const char* mode : {"w", "a", "r+", "w+", "a+", "rb+"}) {
    errno = 0;
    EXPECT_EQ(OpenDataStream(name, mode, ENOENT), nullptr) << mode;
    EXPECT_EQ(errno, ENOENT) << mode;
  }
  for (int flags : {O_WRONLY, O_RDWR, O_RDONLY | O_CREAT, O_RDONLY | O_TRUNC})
    EXPECT_EQ(OpenDataDescriptor(name, flags, ENOENT), -1) << flags;
  EXPECT_FALSE(DataFileAccessible(name, W_OK, ENOENT));
  EXPECT_FALSE(DataFileAccessible(name, X_OK, ENOENT));
  EXPECT_TRUE(DataFileAccessible(name, F_OK, ENOTDIR));
}

// Every open has a position of its own, on one decoded copy that cannot be
// written and that no child process inherits.
TEST(DataFileNames, EachOpenReadsFromTheStartOfOneSealedCopy) {
  ServeOnce();
  FILE* first = OpenDataStream("data/table.txt", "r", ENOENT);
  ASSERT_NE(first, nullptr);
  char line[32];
  ASSERT_NE(fgets(line, sizeof line, first), nullptr);
  EXPECT_STREQ(line, "row one\n");
  FILE* second = OpenDataStream("data/table.txt", "rb", ENOENT);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ReadStream(second), TABLE);
  ASSERT_NE(fgets(line, sizeof line, first), nullptr);
  EXPECT_STREQ(line, "row two\n");
  int fd = fileno(first);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(write(fd, "x", 1), -1);
  struct stat status;
  ASSERT_EQ(fstat(fd, &status), 0);
  struct stat named;
  ASSERT_TRUE(DataFileStatus("data/table.txt", ENOENT, &named));
  EXPECT_EQ(status.st_size, named.st_size);
  EXPECT_EQ(status.st_mtim.tv_sec, named.st_mtim.tv_sec);
  EXPECT_EQ(status.st_mtim.tv_nsec, named.st_mtim.tv_nsec);
  fclose(first);
}

}  // namespace
