#include "platform/platform.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

// What Regina's start-up takes from the heap, with room to spare.
constexpr size_t HEAP_IN_ADVANCE = 1 << 20;
// Below the size from which malloc maps blocks of their own.
constexpr size_t STEP = 96 << 10;

// Every page of the heap costs a fault when it is first touched, and in a
// virtual machine a fault is dear; one call that faults many pages in costs a
// fraction of that. The heap is made to grow by HEAP_IN_ADVANCE at its next
// step (and to keep that much when it shrinks), then grown, and the new pages
// are faulted in together. Where malloc does not take its memory
// from the program break (under a sanitizer) the break does not move and
// nothing is touched.
void PrepareHeap() {
  mallopt(M_TOP_PAD, HEAP_IN_ADVANCE);
  char* start = static_cast<char*>(sbrk(0));
  void* first = malloc(STEP);
  void* second = sbrk(0) == start ? malloc(STEP) : nullptr;
  free(second);
  free(first);
  char* end = static_cast<char*>(sbrk(0));
  if (start != reinterpret_cast<char*>(-1) && end > start &&
      static_cast<size_t>(end - start) <= 2 * HEAP_IN_ADVANCE)
    madvise(start, end - start, MADV_POPULATE_WRITE);
}
