#include "rexxutil/tparm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The largest width or precision a conversion is given.
constexpr int32_t MAX_FIELD = 1000;

// One entry of the expansion's stack: %p pushes numbers, and a string
// parameter would push text (the screen functions pass none).
struct StackEntry {
  int32_t number = 0;
  std::string text;
  bool isText = false;
};

struct Machine {
  std::vector<StackEntry> stack;
  std::array<int32_t, 26> dynamicVars{};  // %Pa..%Pz
  std::array<int32_t, 26> staticVars{};   // %PA..%PZ

  void Push(int32_t n) { stack.push_back({n, {}, false}); }
  StackEntry Pop() {
    if (stack.empty())
      return {};
    StackEntry top = stack.back();
    stack.pop_back();
    return top;
  }
  int32_t PopNumber() {
    StackEntry e = Pop();
    return e.isText ? 0 : e.number;
  }
};

// Arithmetic as the terminal library does it: wrapping, and dividing by
// zero gives 0.
int32_t Apply(char op, int32_t x, int32_t y) {
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  switch (op) {
    case '+':
      return wrap(int64_t{x} + y);
    case '-':
      return wrap(int64_t{x} - y);
    case '*':
      return wrap(int64_t{x} * y);
    case '/':
      return y == 0 || (x == INT32_MIN && y == -1) ? 0 : x / y;
    case 'm':
      return y == 0 || (x == INT32_MIN && y == -1) ? 0 : x % y;
    case '&':
      return x & y;
    case '|':
      return x | y;
    case '^':
      return x ^ y;
    case '=':
      return x == y;
    case '<':
      return x < y;
    case '>':
      return x > y;
    case 'A':
      return x && y;
    case 'O':
      return x || y;
    default:
      return 0;
  }
}

// From just after a %t or %e whose branch is not taken: the position after
// the matching %e (when elseToo) or %; at the same nesting level.
size_t SkipBranch(std::string_view cap, size_t at, bool elseToo) {
  int depth = 0;
  while (at < cap.size()) {
    if (cap[at] != '%' || at + 1 >= cap.size()) {
      ++at;
      continue;
    }
    char code = cap[at + 1];
    at += 2;
    if (code == '?') {
      ++depth;
    } else if (code == ';') {
      if (depth == 0)
        return at;
      --depth;
    } else if (code == 'e' && elseToo && depth == 0) {
      return at;
    }
  }
  return at;
}

// A %[[:]flags][width[.precision]][doxXs] conversion starting at cap[at]
// (just after the %): appends the popped value as printf formats it.
// Returns the position after it, or at itself when it is not one.
size_t Format(std::string_view cap, size_t at, Machine* m, std::string* out) {
  size_t p = at;
  if (p < cap.size() && cap[p] == ':')
    ++p;
  std::string format = "%";
  while (p < cap.size() &&
         (cap[p] == '-' || cap[p] == '+' || cap[p] == '#' || cap[p] == ' ' || cap[p] == '0'))
    format += cap[p++];
  // Width and precision, each at most MAX_FIELD.
  for (int part = 0; part < 2; ++part) {
    int32_t field = 0;
    bool digits = false;
    while (p < cap.size() && cap[p] >= '0' && cap[p] <= '9') {
      field = std::min(field * 10 + (cap[p++] - '0'), MAX_FIELD);
      digits = true;
    }
    if (digits)
      format += std::to_string(field);
    if (part == 0 && p < cap.size() && cap[p] == '.')
      format += cap[p++];
    else
      break;
  }
  if (p >= cap.size())
    return at;
  char conversion = cap[p];
  if (conversion != 'd' && conversion != 'o' && conversion != 'x' && conversion != 'X' &&
      conversion != 's')
    return at;
  format += conversion;
  char buffer[2 * MAX_FIELD + 64];
  int n;
  if (conversion == 's') {
    StackEntry e = m->Pop();
    std::string text = e.isText ? e.text : "";
    n = snprintf(buffer, sizeof buffer, format.c_str(), text.c_str());
  } else {
    n = snprintf(buffer, sizeof buffer, format.c_str(), m->PopNumber());
  }
  if (n > 0)
    out->append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
  return p + 1;
}

}  // namespace

std::string ExpandParameters(std::string_view cap, std::span<const int32_t> params) {
  std::array<int32_t, 9> p{};
  for (size_t i = 0; i < params.size() && i < p.size(); ++i)
    p[i] = params[i];
  Machine m;
  // A string without %p takes its parameters in order, as termcap did.
  if (cap.find("%p") == std::string_view::npos)
    for (size_t i = p.size(); i-- > 0;)
      m.Push(p[i]);

  std::string out;
  size_t at = 0;
  while (at < cap.size()) {
    char c = cap[at++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (at >= cap.size())
      break;
    char code = cap[at++];
    switch (code) {
      case '%':
        out += '%';
        break;
      case 'c': {
        // A NUL would end the string; the library sends 0200 instead.
        char ch = static_cast<char>(m.PopNumber());
        out += ch == 0 ? '\200' : ch;
        break;
      }
      case 'p':
        if (at < cap.size() && cap[at] >= '1' && cap[at] <= '9')
          m.Push(p[cap[at++] - '1']);
        break;
      case 'P':
      case 'g':
        if (at < cap.size()) {
          char name = cap[at++];
          int32_t* var = name >= 'a' && name <= 'z'   ? &m.dynamicVars[name - 'a']
                         : name >= 'A' && name <= 'Z' ? &m.staticVars[name - 'A']
                                                      : nullptr;
          if (var != nullptr && code == 'P')
            *var = m.PopNumber();
          else if (var != nullptr)
            m.Push(*var);
        }
        break;
      // %'c' and %{nn}: the library takes the closing character on trust
      // and skips whatever stands there.
      case '\'':
        if (at < cap.size())
          m.Push(static_cast<unsigned char>(cap[at++]));
        at = std::min(at + 1, cap.size());
        break;
      case '{': {
        int32_t value = 0;
        while (at < cap.size() && cap[at] >= '0' && cap[at] <= '9')
          value = static_cast<int32_t>(static_cast<uint32_t>(value) * 10 + (cap[at++] - '0'));
        at = std::min(at + 1, cap.size());
        m.Push(value);
        break;
      }
      case 'l': {
        StackEntry e = m.Pop();
        m.Push(static_cast<int32_t>(e.isText ? e.text.size() : 0));
        break;
      }
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '<':
      case '>':
      case 'A':
      case 'O': {
        int32_t y = m.PopNumber();
        int32_t x = m.PopNumber();
        m.Push(Apply(code, x, y));
        break;
      }
      case '!':
        m.Push(!m.PopNumber());
        break;
      case '~':
        m.Push(~m.PopNumber());
        break;
      case 'i':
        p[0] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) + 1);
        p[1] = static_cast<int32_t>(static_cast<uint32_t>(p[1]) + 1);
        break;
      case '?':
      case ';':
        break;
      case 't':
        if (m.PopNumber() == 0)
          at = SkipBranch(cap, at, true);
        break;
      case 'e':
        at = SkipBranch(cap, at, false);
        break;
      default: {
        size_t next = Format(cap, at - 1, &m, &out);
        if (next != at - 1)
          at = next;
        break;
      }
    }
  }
  return out;
}
