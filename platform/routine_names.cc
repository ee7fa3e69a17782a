// Which served routine a name opens (platform.h).

#include "platform/platform.h"

namespace {

// Only ASCII letters fold, whatever the locale; other bytes must match exactly.
char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameButForCase(std::string_view one, std::string_view other) {
  if (one.size() != other.size())
    return false;
  for (size_t i = 0; i < one.size(); ++i)
    if (FoldCase(one[i]) != FoldCase(other[i]))
      return false;
  return true;
}

}  // namespace

// The result points into the caller's array, so it lasts only as long as that does.
const RoutineFile* FindRoutineFile(std::span<const RoutineFile> routines, std::string_view name) {
  for (const RoutineFile& routine : routines)
    if (routine.name == name)
      return &routine;
  // Runs only after no exact match: with "a.rex" and "A.rex" served in that order, "A.rex" finds
  // the second, "A.REX" the first.
  for (const RoutineFile& routine : routines)
    if (SameButForCase(routine.name, name))
      return &routine;
  return nullptr;
}
