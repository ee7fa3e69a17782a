/*
 * Gives the tests their scratch files, launcher images, packed executables and child processes. A
 * global test environment points TMPDIR at one folder, so TempDir, and children that inherit the
 * environment, work inside it until the end of the run. The built launcher is read once and cut to
 * its ELF image; the packing helpers add a container to a copy and write the result out for
 * RunProgram to run. Failures of the helpers' own system calls mostly become exceptions through
 * Check, while how a child ended is returned as data.
 */
#include "tests/support/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "payload/writer.h"

extern char** environ;

namespace {

// Each test program writes dozens of executables of a megabyte or more:
// they go to one folder of its own (TempDir follows TMPDIR), removed at the end.
class ScratchFolder : public testing::Environment {
 public:
  // TempDir runs before TMPDIR changes, so this folder lies under the caller's base and later
  // TempDir calls nest inside it.
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    previous_ = base != nullptr ? base : "";
    folder_ = TempDir();
    chmod(folder_.c_str(), 0755);  // a test that runs the tool as another user opens its own folder
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    // An empty previous_ stands for both an unset and an empty TMPDIR; either way the variable
    // ends up unset.
    if (previous_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", previous_.c_str(), 1);
    // Folders that a test locked are opened again first.
    std::error_code ignored;
    // The iterator enters a folder only when it advances, after the loop body has given the owner
    // access to it. Symlinks are skipped because permissions follows them and could change a
    // folder outside the scratch tree.
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder_, ignored))
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string previous_, folder_;
};

// Registered during static initialisation, which is before RUN_ALL_TESTS and so early enough for
// SetUp to run ahead of the first test. GoogleTest owns the object and deletes it.
const testing::Environment* const scratch = testing::AddGlobalTestEnvironment(new ScratchFolder);

}  // namespace

// The message takes its reason from errno, so call this straight after the failing call, before
// anything else can change errno.
static void Check(bool ok, const std::string& what) {
  if (!ok)
    throw std::runtime_error(what + ": " + strerror(errno));
}

// Redirects descriptor 2 itself, not just the stdio stream, so direct writes are caught as well.
// The flush before keeps earlier output out of the capture, and the one after the body brings
// buffered output in. Only a ProcessEnded throw, which the tests' EndProcess raises, sets ended
// and status.
Ending CaptureEnd(const std::function<void()>& body) {
  fflush(stderr);
  char name[] = "/tmp/kd-stderr-XXXXXX";
  int capture = mkstemp(name);
  Check(capture >= 0, "mkstemp");
  // The open descriptor keeps the nameless file alive, and it vanishes when the last descriptor is
  // closed.
  unlink(name);
  int saved = dup(2);
  dup2(capture, 2);

  Ending ending;
  try {
    body();
  } catch (const ProcessEnded& end) {
    ending.ended = true;
    ending.status = end.status;
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);

  // Descriptor 2 was a duplicate of capture and shared its file offset, which now stands at the
  // end of what was written.
  lseek(capture, 0, SEEK_SET);
  char chunk[4096];
  ssize_t got;
  while ((got = read(capture, chunk, sizeof chunk)) > 0)
    ending.errorOutput.append(chunk, static_cast<size_t>(got));
  close(capture);
  return ending;
}

std::string TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/keldoran-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  return pattern;
}

void WriteFile(const std::string& path, std::span<const uint8_t> bytes, int mode) {
  // open applies mode, less the umask, only to a file it creates, so an old file must go first.
  // This also leaves a program still running from that path its own inode, where opening it for
  // writing would fail with ETXTBSY.
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  Check(fd >= 0, "open " + path);
  size_t done = 0;
  // A write may take only part of the bytes, so the rest is offered again from where it stopped.
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    Check(put > 0, "write " + path);
    done += static_cast<size_t>(put);
  }
  close(fd);
}

void WriteFile(const std::string& path, const std::string& text, int mode) {
  WriteFile(path, Bytes(text), mode);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  Check(file != nullptr, "fopen " + path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(file);
  return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string LauncherPath(bool shared) {
  return shared ? KELDORAN_SHARED_LAUNCHER_PATH : KELDORAN_LAUNCHER_PATH;
}

std::string PackerPath() {
  return KELDORAN_PACKER_PATH;
}

// Reads each launcher at most once and keeps it in a static slot, 0 for static and 1 for shared.
// Callers get a copy that they can change freely.
std::vector<uint8_t> LauncherImage(bool shared) {
  static std::vector<uint8_t> images[2];
  std::vector<uint8_t>& image = images[shared];
  if (image.empty()) {
    image = ReadFile(LauncherPath(shared));
    uint64_t end = ElfImageEnd(ElfReaderOfBytes(image));
    if (end == 0 || end > image.size())
      throw std::runtime_error("the launcher is not an ELF image");
    // Drops whatever follows the ELF image, so that a container added later starts right at its
    // end.
    image.resize(end);
  }
  return image;
}

bool NoteIn(std::span<const uint8_t> bytes, ContainerNote* note) {
  return FindContainerNote(ElfReaderOfBytes(bytes), note);
}

std::vector<uint8_t> PackIntoBuiltLauncher(std::span<const uint8_t> container, size_t* payloadAt) {
  std::vector<uint8_t> packed;
  bool inNote = false;
  ContainerNote note;
  Check(PackIntoLauncher(LauncherImage(), container, &packed, &inNote) && inNote &&
            NoteIn(packed, &note),
        "packing into the launcher's note");
  *payloadAt = note.descAt + WRITTEN_PAYLOAD_OFFSET;
  return packed;
}

std::vector<uint8_t> LauncherWithoutNote() {
  std::vector<uint8_t> launcher = LauncherImage();
  ContainerNote note;
  Check(NoteIn(launcher, &note) && !note.bigEndian, "the launcher's note");
  // The type field follows the four-byte name. It is written in little-endian order, which is why
  // a big-endian note is refused above.
  PutLe(launcher.data() + note.sectionHeaderAt + 4, 4, 1);  // sh_type SHT_PROGBITS
  return launcher;
}

// The output must be longer than the launcher and equal to it outside the two rewritten fields;
// the bytes past the launcher's length are not compared. With a wide section header at 1000, bytes
// 1024 to 1039 are skipped.
bool PackedFrom(std::span<const uint8_t> launcher, std::span<const uint8_t> output) {
  ContainerNote note;
  if (!NoteIn(launcher, &note) || output.size() <= launcher.size())
    return false;
  // sh_offset and sh_size, the only fields that packing rewrites.
  size_t from = note.sectionHeaderAt + (note.wide ? 0x18 : 0x10);
  size_t to = from + (note.wide ? 16 : 8);
  return std::equal(launcher.begin(), launcher.begin() + static_cast<long>(from), output.begin()) &&
         std::equal(launcher.begin() + static_cast<long>(to), launcher.end(),
                    output.begin() + static_cast<long>(to));
}

// A file that cannot be opened comes back as a FATAL_OPEN failure in the payload, not as an
// exception as in ReadFile.
Payload ReadPayloadOf(const std::string& path) {
  Payload payload;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    payload.failure.code = FATAL_OPEN;
    return payload;
  }
  payload = ReadPayload(file);
  fclose(file);
  return payload;
}

std::string WriteExecutable(const std::string& path, const PayloadHeader& header,
                            std::span<const uint8_t> body, bool shared) {
  // Starts from the image cut at its ELF end and adds the container there, while
  // PackIntoBuiltLauncher goes through the note.
  std::vector<uint8_t> file = LauncherImage(shared);
  AppendContainer(header, body, &file);
  WriteFile(path, file, 0755);
  return path;
}

std::string WritePacked(const std::string& path, const std::string& script, uint32_t codeForm,
                        uint32_t key, bool shared, uint32_t flags) {
  PayloadHeader header;
  std::vector<uint8_t> body;
  if (!PackPayload(Bytes(script), codeForm, key, NO_RESULT_STATUS, &header, &body, flags))
    throw std::runtime_error("PackPayload failed");
  return WriteExecutable(path, header, body, shared);
}

const StoredForm STORED_FORMS[6] = {
    {"source, plain", "SourcePlain", false, false},
    {"source, scrambled", "SourceScrambled", false, true},
    {"tokenised, plain", "TokenisedPlain", true, false},
    {"tokenised, scrambled", "TokenisedScrambled", true, true},
    {"source as a file, plain", "FilePlain", false, false, false, true},
    {"source as a file, scrambled", "FileScrambled", false, true, false, true},
};

// The first six are copies of STORED_FORMS, which must stay defined above so that it is
// initialised first.
const StoredForm PACKED_FORMS[12] = {
    STORED_FORMS[0],
    STORED_FORMS[1],
    STORED_FORMS[2],
    STORED_FORMS[3],
    STORED_FORMS[4],
    STORED_FORMS[5],
    {"source, plain, shared", "SourcePlainShared", false, false, true},
    {"source, scrambled, shared", "SourceScrambledShared", false, true, true},
    {"tokenised, plain, shared", "TokenisedPlainShared", true, false, true},
    {"tokenised, scrambled, shared", "TokenisedScrambledShared", true, true, true},
    {"source as a file, plain, shared", "FilePlainShared", false, false, true, true},
    {"source as a file, scrambled, shared", "FileScrambledShared", false, true, true, true},
};

uint32_t PayloadFlagsFor(const StoredForm& form) {
  return form.asFile ? PAYLOAD_FLAG_AS_FILE : 0;
}

std::vector<std::string> PackFlags(const StoredForm& form) {
  std::vector<std::string> flags;
  // Scrambling is what pack does unasked, so the plain form is the one that needs a flag.
  if (!form.scrambled)
    flags.push_back("--plain");
  if (form.tokenised)
    flags.push_back("--tokenised");
  if (form.asFile)
    flags.push_back("--as-file");
  if (form.shared)
    flags.push_back("--shared");
  return flags;
}

// GoogleTest allows only letters, digits and underscores in a parameter's test name, so the id
// serves here and not the readable name with its commas.
std::string StoredFormId(const testing::TestParamInfo<StoredForm>& info) {
  return info.param.id;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // A path that does not resolve, such as one that does not exist, comes back unchanged.
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

std::string TokenisedImage(const std::string& script) {
  std::string dir = TempDir();
  WriteFile(dir + "/in.rex", script);
  RunResult made = RunProgram({"/usr/bin/regina", "-c", dir + "/in.rex", dir + "/out.tok"});
  if (made.exitStatus != 0)
    throw std::runtime_error("regina -c failed: " + made.err);
  std::vector<uint8_t> image = ReadFile(dir + "/out.tok");
  return std::string(image.begin(), image.end());
}

// Runs argv[0] as a path, without a PATH search, with empty standard input, and returns once both
// output pipes have closed and the child has been reaped. A null env passes on this process's
// environment, TMPDIR included; otherwise env replaces it entirely.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>* env) {
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the duplicates made at 1 and 2 do
  // not carry the flag and stay open.
  Check(pipe2(outPipe, O_CLOEXEC) == 0 && pipe2(errPipe, O_CLOEXEC) == 0, "pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  std::vector<char*> args, envs;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (env != nullptr) {
    for (const std::string& e : *env)
      envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
  }
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(),
                       env != nullptr ? envs.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or the reads below would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    // posix_spawn returns its error instead of setting errno, which is where Check looks.
    errno = rc;
    Check(false, "posix_spawn " + argv[0]);
  }

  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained together: reading one to its end first could block for good once the
  // child had filled the other.
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN, since a closed pipe may report only POLLHUP
      // and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char chunk[65536];
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    result.exitStatus = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  return result;
}

// An empty string means that mount namespaces work. Being root is not enough, as a container may
// still forbid them, so one is actually tried.
std::string WhyNoMountNamespace() {
  if (geteuid() != 0)
    return "needs root";
  if (RunProgram({"/usr/bin/unshare", "-m", "/bin/true"}).exitStatus != 0)
    return "unshare -m is not permitted here";
  return "";
}
