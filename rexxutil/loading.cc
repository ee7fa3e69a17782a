#include "rexxutil/rexxutil.h"
#include "rexxutil/util.h"

std::span<const UtilFunction> LoadingFunctions() {
  return {};
}

void RegisterRexxUtilLoaders() {}
