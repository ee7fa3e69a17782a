#include "rexxutil/util.h"

std::span<const UtilFunction> IniFunctions() {
  return {};
}
