/*
 * Passes data between a Rexx caller and the utility functions: arguments are read as views over
 * the caller's strings, while results and variable values are copied. Variable access goes through
 * RexxVariablePool, one SHVBLOCK per request, and the stem helpers build on the single-variable
 * functions. Long loops share the flag caughtSignal: a SignalWatch clears it, the handler sets it
 * and Stopped reads it, so an early end needs a live watch.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "rexxutil/util.h"

bool ArgGiven(ULONG argc, const RXSTRING argv[], ULONG i) {
  return i < argc && argv[i].strptr != nullptr;
}

// The view borrows the caller's storage. An omitted argument and a given empty one look alike
// here; ArgGiven tells them apart.
std::string_view Arg(ULONG argc, const RXSTRING argv[], ULONG i) {
  if (!ArgGiven(argc, argv, i))
    return {};
  return {argv[i].strptr, argv[i].strlength};
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string UpperArg(ULONG argc, const RXSTRING argv[], ULONG i) {
  return Upper(Arg(argc, argv, i));
}

long AtoiArg(ULONG argc, const RXSTRING argv[], ULONG i) {
  std::string text(Arg(argc, argv, i));  // atoi wants the terminator
  return atol(text.c_str());
}

void SetResult(PRXSTRING result, std::string_view text) {
  // On entry strlength is the buffer's capacity, afterwards the text's length. With 256 bytes
  // offered, a 300-byte text gets a new block of 301; the old buffer is not freed here.
  if (text.size() > result->strlength || result->strptr == nullptr) {
    char* storage = static_cast<char*>(RexxAllocateMemory(text.size() + 1));
    if (storage == nullptr) {
      result->strlength = 0;
      return;
    }
    result->strptr = storage;
  }
  if (!text.empty())
    memcpy(result->strptr, text.data(), text.size());
  result->strlength = text.size();
}

void SetResultNumber(PRXSTRING result, long long value) {
  SetResult(result, std::to_string(value));
}

namespace {

// One request to the variable pool. The name is copied: Regina may look at
// it as a C string.
APIRET PoolRequest(UCHAR code, std::string_view name, SHVBLOCK* block, std::string* nameCopy) {
  *nameCopy = std::string(name);
  // Zeroing leaves the value pointer null, which a fetch relies on.
  memset(block, 0, sizeof *block);
  block->shvcode = code;
  // The block points into the caller's nameCopy, so that string must outlive the use of the block.
  block->shvname.strptr = nameCopy->data();
  block->shvname.strlength = nameCopy->size();
  block->shvnamelen = nameCopy->size();
  return RexxVariablePool(block);
}

}  // namespace

std::optional<std::string> GetVariable(std::string_view name) {
  SHVBLOCK block;
  std::string nameCopy;
  // Regina allocates the value when shvvalue.strptr is null.
  if (PoolRequest(RXSHV_SYFET, name, &block, &nameCopy) != RXSHV_OK &&
      (block.shvret & (RXSHV_BADN | RXSHV_MEMFL | RXSHV_BADF)) != 0)
    return std::nullopt;
  // For a variable without a value the pool reports RXSHV_NEWV and supplies its name as the value;
  // that text is freed, not returned.
  if ((block.shvret & RXSHV_NEWV) != 0) {
    if (block.shvvalue.strptr != nullptr)
      RexxFreeMemory(block.shvvalue.strptr);
    return std::nullopt;
  }
  std::string value;
  if (block.shvvalue.strptr != nullptr) {
    value.assign(block.shvvalue.strptr, block.shvvalue.strlength);
    RexxFreeMemory(block.shvvalue.strptr);
  }
  return value;
}

bool SetVariable(std::string_view name, std::string_view value) {
  std::string nameCopy(name);
  SHVBLOCK block;
  // The block is filled here rather than by PoolRequest, which sends its request before a value
  // could be added.
  memset(&block, 0, sizeof block);
  block.shvcode = RXSHV_SYSET;
  block.shvname.strptr = nameCopy.data();
  block.shvname.strlength = nameCopy.size();
  block.shvnamelen = nameCopy.size();
  // Regina copies the value and never writes to it.
  block.shvvalue.strptr = const_cast<char*>(value.empty() ? "" : value.data());
  block.shvvalue.strlength = value.size();
  block.shvvaluelen = value.size();
  RexxVariablePool(&block);
  // RXSHV_NEWV is not tested: it only says that the variable did not exist before.
  return (block.shvret & (RXSHV_BADN | RXSHV_MEMFL | RXSHV_BADF)) == 0;
}

void DropVariable(std::string_view name) {
  SHVBLOCK block;
  std::string nameCopy;
  PoolRequest(RXSHV_SYDRO, name, &block, &nameCopy);
}

// "list" and "LIST." both become "LIST.", and an empty argument becomes ".".
std::string StemName(std::string_view arg) {
  std::string stem = Upper(arg);
  if (stem.empty() || stem.back() != '.')
    stem += '.';
  return stem;
}

long StemCount(const std::string& stem) {
  std::optional<std::string> count = GetVariable(stem + "0");
  return count ? atol(count->c_str()) : 0;
}

std::vector<Variable> AllVariables() {
  std::vector<Variable> variables;
  for (;;) {
    SHVBLOCK block;
    memset(&block, 0, sizeof block);
    block.shvcode = RXSHV_NEXTV;
    RexxVariablePool(&block);
    // RXSHV_LVAR marks the end of the walk, so that last block carries no variable, though its
    // pointers are still freed below.
    bool found = (block.shvret & (RXSHV_LVAR | RXSHV_BADF | RXSHV_MEMFL)) == 0;
    if (found)
      variables.push_back({std::string(block.shvname.strptr, block.shvname.strlength),
                           std::string(block.shvvalue.strptr, block.shvvalue.strlength)});
    if (block.shvname.strptr != nullptr)
      RexxFreeMemory(block.shvname.strptr);
    if (block.shvvalue.strptr != nullptr)
      RexxFreeMemory(block.shvvalue.strptr);
    if (!found)
      return variables;
  }
}

long BoundedCount(const std::string& stem, long count) {
  // Small and negative counts return unchanged, without the cost of walking every variable.
  if (count <= FEW_ELEMENTS)
    return count;
  std::vector<Variable> variables = AllVariables();
  if (count <= static_cast<long>(variables.size()))
    return count;
  // With stem "A.", a count of 1000000 and 500 variables, of which A.700 is the highest element,
  // the answer is 700; with no numbered element it is 0.
  long highest = 0;
  for (const Variable& v : variables) {
    // Skipping names no longer than the stem guarantees that tail[0] exists.
    if (v.name.size() <= stem.size() || !v.name.starts_with(stem))
      continue;
    std::string_view tail = std::string_view(v.name).substr(stem.size());
    // Only a tail written as the number itself is that element.
    if (tail.size() > 18 || tail[0] == '0' ||
        tail.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    // At most 18 digits reach this point, which a 64-bit long holds without overflow.
    highest = std::max(highest, atol(std::string(tail).c_str()));
  }
  return std::min(count, highest);
}

void SetStem(const std::string& stem, std::span<const std::string> values) {
  // Dropping first removes old elements beyond the new count.
  DropVariable(stem);
  SetVariable(stem + "0", std::to_string(values.size()));
  for (size_t i = 0; i < values.size() && !Stopped(); ++i)
    SetVariable(stem + std::to_string(i + 1), values[i]);
}

namespace {

// A volatile sig_atomic_t is a type that a signal handler may safely write.
volatile sig_atomic_t caughtSignal = 0;

void CatchSignal(int signal) {
  caughtSignal = signal;
}

}  // namespace

SignalWatch::SignalWatch() {
  // Cleared before the handlers go in, so a signal arriving during setup is kept.
  caughtSignal = 0;
  struct sigaction catching;
  // Zero flags mean no SA_RESTART: a blocking call can return EINTR when a signal is caught.
  memset(&catching, 0, sizeof catching);
  catching.sa_handler = CatchSignal;
  sigemptyset(&catching.sa_mask);
  sigaction(SIGINT, &catching, &oldInt);
  sigaction(SIGTERM, &catching, &oldTerm);
}

SignalWatch::~SignalWatch() {
  // The old handlers must be back before raise, or the signal would land in CatchSignal again.
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (caughtSignal != 0) {
    int signal = caughtSignal;
    caughtSignal = 0;
    raise(signal);
  }
}

bool Stopped() {
  return caughtSignal != 0;
}

int FileReturnCode(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EPERM:
    case EEXIST:
    case EDQUOT:
      return 5;
    case EBUSY:
      return 32;
    case ELOOP:
      return 36;
    case EINVAL:
      return 87;
    case ENOSPC:
    case EROFS:
      return 108;
    case ENAMETOOLONG:
      return 206;
    default:
      return 1;
  }
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  struct stat st;
  // Checking the open descriptor, not the path, ensures that the file tested is the one read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  // A file that grows while it is read is read as far as it reached.
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t got = read(fd, text.data() + done, text.size() - done);
    // An interrupted read is retried, even when the signal has made Stopped true.
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  // Cuts off the unfilled zero bytes if the file shrank or a read failed midway.
  text.resize(done);
  return text;
}
