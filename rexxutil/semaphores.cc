#include "rexxutil/util.h"

std::span<const UtilFunction> SemaphoreFunctions() {
  return {};
}
