#include "rexxutil/util.h"

std::span<const UtilFunction> ScreenFunctions() {
  return {};
}
