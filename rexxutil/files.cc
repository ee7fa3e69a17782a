#include "rexxutil/util.h"

std::span<const UtilFunction> FileFunctions() {
  return {};
}
