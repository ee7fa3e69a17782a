// Handlers of the tool's own for a few signals while a step runs, and the
// handlers that were there before put back after it, so that guards may
// nest: an inner guard's handler hands the signal on to the outer one's.

#include <csignal>

#include "packer/tool.h"

void GuardSignals(std::span<const int> signals, void (*handler)(int), SignalGuard* guard) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  guard->count = 0;
  for (int signal : signals) {
    if (guard->count == MAX_GUARDED_SIGNALS)
      break;
    struct sigaction previous;
    sigaction(signal, nullptr, &previous);
    // A signal that the caller ignores (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN)
      continue;
    // The record is complete before the handler can read it.
    guard->signals[guard->count] = signal;
    guard->previous[guard->count] = previous;
    guard->count = guard->count + 1;
    sigaction(signal, &action, nullptr);
  }
}

void ReleaseSignals(SignalGuard* guard) {
  for (size_t i = guard->count; i-- > 0;)
    sigaction(guard->signals[i], &guard->previous[i], nullptr);
  guard->count = 0;
}

void HoldSignals(std::span<const int> signals, int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals)
    sigaddset(&set, signal);
  sigprocmask(how, &set, nullptr);
}

void PassSignalOn(int signal, const SignalGuard& guard) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  const struct sigaction* next = &byDefault;
  for (size_t i = 0; i < guard.count; ++i)
    if (guard.signals[i] == signal)
      next = &guard.previous[i];
  sigaction(signal, next, nullptr);
  raise(signal);
}
