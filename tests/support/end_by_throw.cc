#include "launcher/launcher.h"
#include "tests/support/support.h"

// In a test the end of the process is a throw that CaptureEnd catches.
void EndProcess(int32_t status) {
  throw ProcessEnded{status};
}
