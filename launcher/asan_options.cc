// Linked into the launcher in sanitizer builds only. The launcher never
// releases its script or the interpreter's storage, by design: the end of
// the process reclaims them, so a leak report would say nothing.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
