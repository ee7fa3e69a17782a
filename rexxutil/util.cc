#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "rexxutil/util.h"

std::vector<UtilFunction> AllUtilFunctions() {
  std::vector<UtilFunction> all;
  for (auto group : {LoadingFunctions(), FileFunctions(), StemFunctions(), SystemFunctions(),
                     ScreenFunctions(), SemaphoreFunctions(), IniFunctions()})
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

bool ArgGiven(ULONG argc, const RXSTRING argv[], ULONG i) {
  return i < argc && argv[i].strptr != nullptr;
}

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
  memset(block, 0, sizeof *block);
  block->shvcode = code;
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
  std::string nameCopy;
  std::string valueCopy(value);
  SHVBLOCK block;
  nameCopy = std::string(name);
  memset(&block, 0, sizeof block);
  block.shvcode = RXSHV_SYSET;
  block.shvname.strptr = nameCopy.data();
  block.shvname.strlength = nameCopy.size();
  block.shvnamelen = nameCopy.size();
  block.shvvalue.strptr = valueCopy.data();
  block.shvvalue.strlength = valueCopy.size();
  block.shvvaluelen = valueCopy.size();
  RexxVariablePool(&block);
  return (block.shvret & (RXSHV_BADN | RXSHV_MEMFL | RXSHV_BADF)) == 0;
}

void DropVariable(std::string_view name) {
  SHVBLOCK block;
  std::string nameCopy;
  PoolRequest(RXSHV_SYDRO, name, &block, &nameCopy);
}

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

void SetStem(const std::string& stem, std::span<const std::string> values) {
  DropVariable(stem);
  SetVariable(stem + "0", std::to_string(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    SetVariable(stem + std::to_string(i + 1), values[i]);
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
