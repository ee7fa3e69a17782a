#include "rexxutil/util.h"

std::span<const UtilFunction> SystemFunctions() {
  return {};
}
