// The tool's signal guards put back the handlers they replaced, and a
// guard's handler hands its signal on to the one it replaced, so that one
// guard inside another ends the tool through both.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "packer/tool.h"

namespace {

const int GUARDED[] = {SIGUSR1};

// Who saw the signal, in order: "c" the caller's own handler, "o" the outer
// guard's, "i" the inner guard's.
volatile sig_atomic_t seen[8];
volatile sig_atomic_t seenCount = 0;
SignalGuard outer, inner;

void Note(char who) {
  if (seenCount < static_cast<sig_atomic_t>(std::size(seen)))
    seen[seenCount] = who;
  seenCount = seenCount + 1;
}

std::string Seen() {
  std::string order;
  for (sig_atomic_t i = 0; i < seenCount && i < static_cast<sig_atomic_t>(std::size(seen)); ++i)
    order += static_cast<char>(seen[i]);
  return order;
}

void CallersHandler(int) {
  Note('c');
}
void OuterHandler(int signal) {
  Note('o');
  PassSignalOn(signal, outer);
}
void InnerHandler(int signal) {
  Note('i');
  PassSignalOn(signal, inner);
}

void (*HandlerOf(int signal))(int) {
  struct sigaction current;
  sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

class SignalGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    seenCount = 0;
    struct sigaction callers {};
    callers.sa_handler = CallersHandler;
    sigemptyset(&callers.sa_mask);
    sigaction(SIGUSR1, &callers, &saved);
  }
  void TearDown() override { sigaction(SIGUSR1, &saved, nullptr); }
  struct sigaction saved;
};

TEST_F(SignalGuardTest, ReleasingPutsBackTheCallersHandler) {
  GuardSignals(GUARDED, OuterHandler, &outer);
  EXPECT_EQ(HandlerOf(SIGUSR1), OuterHandler);
  ReleaseSignals(&outer);
  EXPECT_EQ(HandlerOf(SIGUSR1), CallersHandler);
  raise(SIGUSR1);
  EXPECT_EQ(Seen(), "c");
}

TEST_F(SignalGuardTest, NestedGuardsHandTheSignalOnToTheCaller) {
  GuardSignals(GUARDED, OuterHandler, &outer);
  GuardSignals(GUARDED, InnerHandler, &inner);
  raise(SIGUSR1);
  EXPECT_EQ(Seen(), "ioc");
  // Each guard, released inside out, leaves what it found.
  GuardSignals(GUARDED, InnerHandler, &inner);
  ReleaseSignals(&inner);
  EXPECT_EQ(HandlerOf(SIGUSR1), CallersHandler);
}

TEST_F(SignalGuardTest, InnerReleasedFirstLeavesTheOuterGuard) {
  GuardSignals(GUARDED, OuterHandler, &outer);
  GuardSignals(GUARDED, InnerHandler, &inner);
  ReleaseSignals(&inner);
  EXPECT_EQ(HandlerOf(SIGUSR1), OuterHandler);
  ReleaseSignals(&outer);
  EXPECT_EQ(HandlerOf(SIGUSR1), CallersHandler);
}

TEST_F(SignalGuardTest, AnIgnoredSignalStaysIgnored) {
  signal(SIGUSR1, SIG_IGN);
  GuardSignals(GUARDED, OuterHandler, &outer);
  EXPECT_EQ(HandlerOf(SIGUSR1), SIG_IGN);
  raise(SIGUSR1);
  ReleaseSignals(&outer);
  EXPECT_EQ(HandlerOf(SIGUSR1), SIG_IGN);
  EXPECT_EQ(Seen(), "");
}

}  // namespace
