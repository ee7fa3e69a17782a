#include "rexxutil/keyboard.h"

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long Atoi(std::string_view text) {
  std::string copy(text);  // atoi wants the terminator
  return atoi(copy.c_str());
}

// Whether stdin's buffer holds bytes not yet read. Other C libraries give
// no way to tell; there the descriptor is waited on, as the original does.
bool StdinBuffered() {
#if defined(__GLIBC__)
  return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
  return false;
#endif
}

// Waits until descriptor 0 is readable: false on a timeout or an error.
bool WaitForInput(const KeyWait& wait) {
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(0, &readable);
    timeval limit = {static_cast<time_t>(wait.seconds),
                     static_cast<suseconds_t>(wait.microseconds)};
    int ready = select(1, &readable, nullptr, nullptr, wait.forever ? nullptr : &limit);
    if (ready >= 0)
      return ready > 0;
    if (errno != EINTR)
      return false;
  }
}

}  // namespace

KeyWait ParseKeyWait(std::string_view text) {
  KeyWait wait;
  wait.seconds = Atoi(text);
  size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    std::string_view fraction = text.substr(dot + 1, 6);
    wait.microseconds = Atoi(fraction);
    if (fraction.find_first_not_of("0123456789") == std::string_view::npos)
      for (size_t digits = fraction.size(); digits < 6; ++digits)
        wait.microseconds *= 10;
  }
  wait.refused = wait.seconds < 0 || wait.microseconds < 0;
  wait.forever = !wait.refused && wait.seconds == 0 && wait.microseconds == 0;
  return wait;
}

std::optional<char> ReadKey(bool echo, const KeyWait& wait) {
  if (wait.refused)
    return std::nullopt;
  // A key already read into the buffer (typed ahead, or piped) is taken at
  // once, as PULL and LINEIN take it.
  if (!StdinBuffered()) {
    termios saved;
    bool terminal = tcgetattr(0, &saved) == 0;
    if (terminal) {
      termios raw = saved;
      raw.c_iflag &= ~(BRKINT | INLCR | ICRNL | IXON | IXOFF | IXANY);
      raw.c_lflag &= ~(ICANON | ISIG | IEXTEN);
      if (echo)
        raw.c_lflag |= ECHO;
      else
        raw.c_lflag &= ~(ECHO | ECHOE | ECHOK);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSANOW, &raw);
    }
    bool ready = WaitForInput(wait);
    int c = ready ? getc(stdin) : EOF;
    if (terminal)
      tcsetattr(0, TCSANOW, &saved);
    if (c == EOF)
      return std::nullopt;
    return static_cast<char>(c);
  }
  int c = getc(stdin);
  if (c == EOF)
    return std::nullopt;
  return static_cast<char>(c);
}
