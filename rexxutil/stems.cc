// Stems and variables: sorting, copying, inserting and deleting elements,
// reading and writing stems as files, searching, walking the tails of a
// stem and listing the caller's variables.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "rexxutil/groups.h"
#include "rexxutil/util.h"

namespace {

// One request to the variable pool with a name and, for a fetch, no value
// storage (Regina allocates it). Returns the pool's flags.
UCHAR Fetch(UCHAR code, std::string_view name, std::string* value) {
  std::string nameCopy(name);
  SHVBLOCK block;
  memset(&block, 0, sizeof block);
  block.shvcode = code;
  block.shvname.strptr = nameCopy.data();
  block.shvname.strlength = nameCopy.size();
  block.shvnamelen = nameCopy.size();
  RexxVariablePool(&block);
  if (block.shvvalue.strptr != nullptr) {
    value->assign(block.shvvalue.strptr, block.shvvalue.strlength);
    RexxFreeMemory(block.shvvalue.strptr);
  } else {
    value->clear();
  }
  return block.shvret;
}

// An element as the script would see it: its value, or for an element
// without one its own (derived) name, which the interpreter hands back.
std::string ElementValue(const std::string& stem, long index) {
  std::string value;
  Fetch(RXSHV_SYFET, stem + std::to_string(index), &value);
  return value;
}

// The elements stem.1 to stem.count; fewer when a signal stops the walk.
std::vector<std::string> ReadElements(const std::string& stem, long count) {
  std::vector<std::string> values;
  for (long i = 1; i <= count && !Stopped(); ++i)
    values.push_back(ElementValue(stem, i));
  return values;
}

// The count of elements a function works on: stem.0, bounded by what
// exists.
long ElementCount(const std::string& stem) {
  return std::max(0L, BoundedCount(stem, StemCount(stem)));
}

// What a function that a signal stopped answers: nothing, its stems left
// as they were; the interpreter then halts the script.
APIRET StoppedCall(PRXSTRING result) {
  SetResult(result, "");
  return CALL_DONE;
}

std::string UpperBytes(std::string text) {
  for (char& c : text)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// How elements are ordered: by the bytes of a column range (1-based,
// lastCol 0 to the end), in either direction, with or without case.
struct SortOrder {
  bool descending = false;
  bool ignoreCase = false;
  long firstCol = 1, lastCol = 0;
};

SortOrder ReadSortOrder(ULONG argc, const RXSTRING argv[], ULONG orderArg, ULONG firstColArg) {
  SortOrder order;
  order.descending = UpperArg(argc, argv, orderArg).starts_with("D");
  order.ignoreCase = UpperArg(argc, argv, orderArg + 1).starts_with("I");
  order.firstCol = std::max(1L, AtoiArg(argc, argv, firstColArg));
  long lastCol = AtoiArg(argc, argv, firstColArg + 1);
  order.lastCol = lastCol >= order.firstCol ? lastCol : 0;
  return order;
}

std::string SortKey(const std::string& value, const SortOrder& order) {
  size_t from = static_cast<size_t>(order.firstCol - 1);
  if (from >= value.size())
    return {};
  size_t length = order.lastCol == 0 ? std::string::npos
                                     : static_cast<size_t>(order.lastCol - order.firstCol + 1);
  std::string key = value.substr(from, length);
  return order.ignoreCase ? UpperBytes(std::move(key)) : key;
}

// The positions of values in sorted order; equal keys keep their order.
std::vector<size_t> SortedPositions(std::span<const std::string> values, const SortOrder& order) {
  std::vector<std::string> keys;
  for (const std::string& v : values)
    keys.push_back(SortKey(v, order));
  std::vector<size_t> positions(values.size());
  std::iota(positions.begin(), positions.end(), 0);
  // std::string compares bytes as unsigned char.
  std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
    return order.descending ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  return positions;
}

// SysStemSort(stem [, order [, case [, first [, last [, firstcol [, lastcol]]]]]])
APIRET SysStemSort(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 1 || argc > 7)
    return INCORRECT_CALL;
  SignalWatch watch;
  std::string stem = StemName(Arg(argc, argv, 0));
  long count = ElementCount(stem);
  std::vector<std::string> values = ReadElements(stem, count);
  if (Stopped())
    return StoppedCall(result);
  long first = std::max(1L, AtoiArg(argc, argv, 3));
  long last = ArgGiven(argc, argv, 4) ? AtoiArg(argc, argv, 4) : count;
  if (last < first || last > count)
    last = count;
  if (first <= last) {
    std::span<const std::string> range(values.begin() + (first - 1), values.begin() + last);
    std::vector<size_t> positions = SortedPositions(range, ReadSortOrder(argc, argv, 1, 5));
    std::vector<std::string> sorted;
    for (size_t p : positions)
      sorted.push_back(range[p]);
    std::move(sorted.begin(), sorted.end(), values.begin() + (first - 1));
  }
  SetStem(stem, values);
  SetResult(result, "0");
  return CALL_DONE;
}

void SetElement(const std::string& stem, long index, const std::string& value) {
  SetVariable(stem + std::to_string(index), value);
}

// An index argument: omitted or '' is 1, and so is anything below 1.
long IndexArg(ULONG argc, const RXSTRING argv[], ULONG i) {
  return Arg(argc, argv, i).empty() ? 1 : std::max(1L, AtoiArg(argc, argv, i));
}

// SysStemCopy(from, to [, fromidx [, toidx [, count [, mode]]]])
APIRET SysStemCopy(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 6)
    return INCORRECT_CALL;
  std::string from = StemName(Arg(argc, argv, 0)), to = StemName(Arg(argc, argv, 1));
  long fromIndex = IndexArg(argc, argv, 2), toIndex = IndexArg(argc, argv, 3);
  long count = AtoiArg(argc, argv, 4);  // 0: to the end
  bool insert = UpperArg(argc, argv, 5).starts_with("I");
  SignalWatch watch;
  long fromCount = ElementCount(from);
  SetResult(result, "0");

  if (fromIndex == 1 && toIndex == 1 && count == 0 && !insert) {
    std::vector<std::string> values = ReadElements(from, fromCount);
    if (Stopped())
      return StoppedCall(result);
    SetStem(to, values);
    return CALL_DONE;
  }
  long available = fromCount - fromIndex + 1;
  if (available <= 0 || count < 0)
    return CALL_DONE;
  long n = count == 0 ? available : std::min(count, available);
  std::vector<std::string> copied;
  for (long i = 0; i < n && !Stopped(); ++i)
    copied.push_back(ElementValue(from, fromIndex + i));
  std::vector<std::string> target = ReadElements(to, ElementCount(to));
  if (Stopped())
    return StoppedCall(result);

  // The copy goes after the first at places; the elements in between, if
  // any, are left unset. Only the elements that have values are written,
  // so a far index costs nothing.
  long at = std::min(toIndex, LONG_MAX - n) - 1;
  long targetCount = static_cast<long>(target.size());
  long newCount = insert ? std::max(targetCount, at) + n : std::max(targetCount, at + n);
  DropVariable(to);
  SetVariable(to + "0", std::to_string(newCount));
  for (long i = 0; i < std::min(at, targetCount); ++i)
    SetElement(to, i + 1, target[static_cast<size_t>(i)]);
  for (long i = 0; i < n; ++i)
    SetElement(to, at + 1 + i, copied[static_cast<size_t>(i)]);
  // Inserting moves the rest up; overlaying keeps what lies past the copy.
  for (long i = insert ? at : at + n; i < targetCount; ++i)
    SetElement(to, (insert ? i + n : i) + 1, target[static_cast<size_t>(i)]);
  return CALL_DONE;
}

// SysStemDelete(stem, index [, count])
APIRET SysStemDelete(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 3)
    return INCORRECT_CALL;
  std::string stem = StemName(Arg(argc, argv, 0));
  long total = BoundedCount(stem, StemCount(stem));
  long index = AtoiArg(argc, argv, 1);
  long count = argc > 2 ? AtoiArg(argc, argv, 2) : 1;
  if (index < 1 || index > total || count < 1 || count > total - index + 1) {
    SetResult(result, "-1");
    return CALL_DONE;
  }
  long left = total - count;
  if (index + count - 1 == total && index > 1) {
    // Only the end goes: the count drops, the old elements stay set.
    SetVariable(stem + "0", std::to_string(left));
  } else if (index == 1) {
    std::vector<std::string> rest;
    for (long i = count + 1; i <= total; ++i)
      rest.push_back(ElementValue(stem, i));
    SetStem(stem, rest);
  } else {
    for (long i = index; i <= left; ++i)
      SetVariable(stem + std::to_string(i), ElementValue(stem, i + count));
    for (long i = left + 1; i <= total; ++i)
      DropVariable(stem + std::to_string(i));
    SetVariable(stem + "0", std::to_string(left));
  }
  SetResult(result, "0");
  return CALL_DONE;
}

// SysStemInsert(stem, index, value)
APIRET SysStemInsert(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 3)
    return INCORRECT_CALL;
  SignalWatch watch;
  std::string stem = StemName(Arg(argc, argv, 0));
  long total = ElementCount(stem);
  long index = AtoiArg(argc, argv, 1);
  if (index < 1 || index > total + 1) {
    SetResult(result, "-1");
    return CALL_DONE;
  }
  std::vector<std::string> values = ReadElements(stem, total);
  if (Stopped())
    return StoppedCall(result);
  values.insert(values.begin() + (index - 1), std::string(Arg(argc, argv, 2)));
  SetStem(stem, values);
  SetResult(result, "0");
  return CALL_DONE;
}

// RegMultiStemSort(order, case, firstcol, lastcol, stem1, stem2 [, stem...]):
// sorts stem1 and puts the elements of the others in the same order.
APIRET RegMultiStemSort(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 6)
    return INCORRECT_CALL;
  SignalWatch watch;
  std::vector<std::string> stems;
  long count = 0;
  for (ULONG i = 4; i < argc; ++i) {
    std::string stem = StemName(Arg(argc, argv, i));
    std::optional<std::string> stemCount = GetVariable(stem + "0");
    long n = stemCount ? atol(stemCount->c_str()) : 0;
    if (!ArgGiven(argc, argv, i) || !stemCount || (i > 4 && n != count)) {
      SetResult(result, "-1");
      return CALL_DONE;
    }
    count = n;
    stems.push_back(stem);
  }
  count = std::max(0L, BoundedCount(stems[0], count));
  std::vector<std::string> keys = ReadElements(stems[0], count);
  if (Stopped())
    return StoppedCall(result);
  std::vector<size_t> positions = SortedPositions(keys, ReadSortOrder(argc, argv, 0, 2));
  // Each stem is read after the one before was written, so a stem named
  // twice is put in order twice, as the original does.
  for (const std::string& stem : stems) {
    std::vector<std::string> values = ReadElements(stem, count), sorted;
    if (Stopped())
      return StoppedCall(result);
    for (size_t p : positions)
      sorted.push_back(values[p]);
    SetStem(stem, sorted);
  }
  SetResult(result, "0");
  return CALL_DONE;
}

// Sets the variable named by argument i, when it names one.
void SetNamedVariable(ULONG argc, const RXSTRING argv[], ULONG i, long value) {
  if (!Arg(argc, argv, i).empty())
    SetVariable(Arg(argc, argv, i), std::to_string(value));
}

// RegStemRead(file, stem [, minvar [, maxvar]])
APIRET RegStemRead(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 4)
    return INCORRECT_CALL;
  // Only a regular file is read, as the original reads only those.
  std::optional<std::string> read = ReadRegularFile(std::string(Arg(argc, argv, 0)));
  if (!read || read->empty()) {  // missing, not a regular file, or empty
    SetResult(result, "1");
    return CALL_DONE;
  }
  const std::string& text = *read;
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    bool ended = end != std::string::npos;
    if (!ended)
      end = text.size();
    size_t length = end - at;
    if (ended && length > 0 && text[end - 1] == '\r')
      --length;
    lines.push_back(text.substr(at, length));
    at = ended ? end + 1 : end;
  }
  std::string stem = StemName(Arg(argc, argv, 1));
  if (StemCount(stem) > static_cast<long>(lines.size()))
    DropVariable(stem);
  SetVariable(stem + "0", std::to_string(lines.size()));
  size_t shortest = lines[0].size(), longest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SetVariable(stem + std::to_string(i + 1), lines[i]);
    shortest = std::min(shortest, lines[i].size());
    longest = std::max(longest, lines[i].size());
  }
  SetNamedVariable(argc, argv, 2, static_cast<long>(shortest));
  SetNamedVariable(argc, argv, 3, static_cast<long>(longest));
  SetResult(result, "0");
  return CALL_DONE;
}

// RegStemWrite(file, stem)
APIRET RegStemWrite(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2)
    return INCORRECT_CALL;
  std::string path(Arg(argc, argv, 0));
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    SetResult(result, "1");
    return CALL_DONE;
  }
  SignalWatch watch;
  std::string stem = StemName(Arg(argc, argv, 1));
  for (const std::string& line : ReadElements(stem, ElementCount(stem))) {
    fwrite(line.data(), 1, line.size(), file);
    fputc('\n', file);
  }
  fclose(file);
  SetResult(result, "0");
  return CALL_DONE;
}

// RegStemDoOver's walk: one at a time in the process, as in the original.
struct StemWalk {
  std::string stem;
  std::vector<std::string> tails;
  size_t next = 0;
  bool active = false;
};
StemWalk stemWalk;

// RegStemDoOver(stem, var [, outstem]): the next tail of the stem in var,
// and 1; 0 when there are no more.
APIRET RegStemDoOver(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 3)
    return INCORRECT_CALL;
  std::string stem = StemName(Arg(argc, argv, 0));
  if (!stemWalk.active || stemWalk.stem != stem) {
    stemWalk = {stem, {}, 0, true};
    for (const Variable& v : AllVariables())
      if (v.name.size() > stem.size() && v.name.starts_with(stem))
        stemWalk.tails.push_back(v.name.substr(stem.size()));
  }
  if (stemWalk.next >= stemWalk.tails.size()) {
    stemWalk = {};
    SetResult(result, "0");
    return CALL_DONE;
  }
  SetVariable(Arg(argc, argv, 1), stemWalk.tails[stemWalk.next++]);
  SetResult(result, "1");
  return CALL_DONE;
}

// RegStemSearch(needle, stem [, start [, flags]]): the index of the first
// matching element, or 0. Elements are read by their literal names.
APIRET RegStemSearch(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 4)
    return INCORRECT_CALL;
  std::string flags = UpperArg(argc, argv, 3);
  bool caseless = flags.find('C') == std::string::npos;
  bool exact = flags.find('E') != std::string::npos;
  bool binary = flags.find('S') != std::string::npos;
  std::string needle(Arg(argc, argv, 0));
  if (caseless)
    needle = UpperBytes(needle);
  std::string stem = StemName(Arg(argc, argv, 1));
  auto element = [&](long i) {
    std::string value;
    if ((Fetch(RXSHV_FETCH, stem + std::to_string(i), &value) & RXSHV_BADN) != 0)
      value.clear();
    return caseless ? UpperBytes(value) : value;
  };
  auto matches = [&](const std::string& value) {
    return exact ? value == needle : value.find(needle) != std::string::npos;
  };
  SignalWatch watch;
  long count = BoundedCount(stem, atol(element(0).c_str()));
  long start = ArgGiven(argc, argv, 2) ? AtoiArg(argc, argv, 2) : 1;
  // An element matching at index 0 (start <= 0 reaches stem.0) also
  // answers 0.
  std::optional<long> found;
  if (count == 0)
    found = 0;
  else if (start > count)
    found = start;  // the original answers a start past the end with itself
  else if (binary) {
    for (long low = start, high = count; !found && low <= high;) {
      long middle = (low + high) / 2;
      std::string value = element(middle);
      if (matches(value))
        found = middle;
      else if (needle < value)
        high = middle - 1;
      else
        low = middle + 1;
    }
  } else {
    for (long i = start; !found && i <= count && !Stopped(); ++i)
      if (matches(element(i)))
        found = i;
  }
  SetResultNumber(result, found.value_or(0));
  return CALL_DONE;
}

// SysDumpVariables([file]): every variable as a line, to standard output
// or appended to the file.
APIRET SysDumpVariables(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc > 1)
    return INCORRECT_CALL;
  FILE* out = stdout;
  if (ArgGiven(argc, argv, 0)) {
    std::string path(Arg(argc, argv, 0));
    out = fopen(path.c_str(), "a");
    if (out == nullptr) {
      SetResult(result, "-1");
      return CALL_DONE;
    }
  }
  for (const Variable& v : AllVariables()) {
    fputs("Name=", out);
    fwrite(v.name.data(), 1, v.name.size(), out);
    fputs(", Value=\"", out);
    fwrite(v.value.data(), 1, v.value.size(), out);
    fputs("\"\n", out);
  }
  if (out == stdout)
    fflush(out);
  else
    fclose(out);
  SetResult(result, "0");
  return CALL_DONE;
}

const UtilFunction STEM_FUNCTIONS[] = {
    {"SYSSTEMSORT", SysStemSort},           {"SYSSTEMCOPY", SysStemCopy},
    {"SYSSTEMDELETE", SysStemDelete},       {"SYSSTEMINSERT", SysStemInsert},
    {"REGMULTISTEMSORT", RegMultiStemSort}, {"REGSTEMREAD", RegStemRead},
    {"REGSTEMWRITE", RegStemWrite},         {"REGSTEMDOOVER", RegStemDoOver},
    {"REGSTEMSEARCH", RegStemSearch},       {"SYSDUMPVARIABLES", SysDumpVariables},
};

}  // namespace

std::span<const UtilFunction> StemFunctions() {
  return STEM_FUNCTIONS;
}
