#include "rexxutil/util.h"

std::span<const UtilFunction> StemFunctions() {
  return {};
}
