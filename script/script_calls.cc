// Whether a script calls a routine, found as REXX reads the text: comments,
// line comments and string literals hide names, a comma at the end of a line
// carries the clause on. Made for warnings, so it looks for the plain forms
// only: NAME( and CALL NAME, the name a symbol in any case or a literal
// string in upper case (as Regina finds a built-in by a literal name); and
// which routines a script calls at all.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "script/script.h"

namespace {

enum class TokenKind { SYMBOL, STRING, CLAUSE_END, OTHER };

struct Token {
  TokenKind kind;
  std::string text;  // a symbol in upper case, a string's value, or the character
  bool abuts;        // nothing but comments between it and the token before
};

bool IsSymbolChar(uint8_t c) {
  return isalnum(c) || c == '.' || c == '!' || c == '?' || c == '_' || c == '@' || c == '#' ||
         c == '$';
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The text as tokens; line ends that end a clause are CLAUSE_END tokens, a
// continuation comma is dropped and counts as a blank.
std::vector<Token> Tokenise(std::span<const uint8_t> source) {
  // The interpreter reads the text only up to a NUL.
  source = source.first(std::find(source.begin(), source.end(), 0) - source.begin());
  size_t i = 0, n = source.size();
  if (n >= 2 && source[0] == '#' && source[1] == '!')  // "#!" line: not REXX
    while (i < n && source[i] != '\n' && source[i] != '\r')
      ++i;

  std::vector<Token> tokens;
  bool blank = true;  // a blank since the last token
  auto Push = [&](TokenKind kind, std::string text) {
    tokens.push_back({kind, std::move(text), !blank});
    blank = false;
  };
  while (i < n) {
    uint8_t c = source[i];
    if (c == '/' && i + 1 < n && source[i + 1] == '*') {
      SkipComment(source, &i);  // a comment is nothing, not a blank: f/**/(x) is a call
    } else if (c == '-' && i + 1 < n && source[i + 1] == '-') {
      // A line comment ends at the first control character, a tab included.
      i += 2;
      while (i < n && source[i] >= 0x20)
        ++i;
    } else if (c == '\n' || c == '\r') {
      if (!tokens.empty() && tokens.back().kind == TokenKind::OTHER && tokens.back().text == ",") {
        tokens.pop_back();  // a continuation: the line end is a blank
        blank = true;
      } else {
        Push(TokenKind::CLAUSE_END, "");
        blank = true;
      }
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
      blank = true;
      ++i;
    } else if (c == ';') {
      Push(TokenKind::CLAUSE_END, "");
      blank = true;
      ++i;
    } else if (c == '\'' || c == '"') {
      // A quote doubled inside the string stands for itself; an unclosed
      // string is the interpreter's to report, and ends here at the line end.
      std::string value;
      for (++i; i < n && source[i] != '\n' && source[i] != '\r'; ++i) {
        if (source[i] == c) {
          if (i + 1 < n && source[i + 1] == c) {
            ++i;
          } else {
            ++i;
            break;
          }
        }
        value.push_back(static_cast<char>(source[i]));
      }
      Push(TokenKind::STRING, std::move(value));
    } else if (IsSymbolChar(c)) {
      size_t start = i;
      while (i < n && IsSymbolChar(source[i]))
        ++i;
      Push(
          TokenKind::SYMBOL,
          Upper(std::string_view(reinterpret_cast<const char*>(source.data()) + start, i - start)));
    } else {
      Push(TokenKind::OTHER, std::string(1, static_cast<char>(c)));
      ++i;
    }
  }
  return tokens;
}

// Whether the token names the routine: a symbol in any case, a literal
// string exactly as the interpreter's upper-case name.
bool Names(const Token& token, const std::string& upperName) {
  return (token.kind == TokenKind::SYMBOL || token.kind == TokenKind::STRING) &&
         token.text == upperName;
}

bool IsOther(const Token* token, const char* text) {
  return token != nullptr && token->kind == TokenKind::OTHER && token->text == text;
}

// Whether a clause begins after the token: after a clause's end, THEN, ELSE
// and OTHERWISE (a label's colon is the caller's to handle).
bool StartsClause(const Token& token) {
  return token.kind == TokenKind::CLAUSE_END ||
         (token.kind == TokenKind::SYMBOL &&
          (token.text == "THEN" || token.text == "ELSE" || token.text == "OTHERWISE"));
}

// The instructions that may set a variable named in them other than by
// an assignment.
bool MaySetVariables(const Token& keyword) {
  static const char* const SETTERS[] = {"PARSE", "ARG", "PULL", "DO", "DROP", "PROCEDURE", "UPPER"};
  return keyword.kind == TokenKind::SYMBOL &&
         std::any_of(std::begin(SETTERS), std::end(SETTERS),
                     [&](const char* setter) { return keyword.text == setter; });
}

// What a plain symbol holds as far as the text shows: the one literal that
// every assignment of it gives (NAME = 'literal'), its own name while the
// text never sets it, nullopt when it is set in any other way or to
// different literals.
std::optional<std::string> SymbolValue(const std::vector<Token>& tokens,
                                       const std::string& symbol) {
  // A constant symbol (a number, or one that starts with a dot) is itself.
  if (symbol.empty() || isdigit(static_cast<unsigned char>(symbol[0])) || symbol[0] == '.')
    return symbol;
  std::optional<std::string> literal;
  bool assigned = false;
  bool clauseStart = true;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    const Token* next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
    if (clauseStart && token.kind == TokenKind::SYMBOL && IsOther(next, ":")) {
      ++k;  // a label; a clause begins after it
      continue;
    }
    if (clauseStart && token.kind == TokenKind::SYMBOL && token.text == symbol &&
        IsOther(next, "=")) {
      const Token* value = k + 2 < tokens.size() ? &tokens[k + 2] : nullptr;
      const Token* after = k + 3 < tokens.size() ? &tokens[k + 3] : nullptr;
      bool one = value != nullptr && value->kind == TokenKind::STRING &&
                 (after == nullptr || after->kind == TokenKind::CLAUSE_END);
      if (!one || (assigned && literal != value->text))
        return std::nullopt;
      assigned = true;
      literal = value->text;
    } else if (clauseStart && MaySetVariables(token)) {
      for (size_t j = k + 1; j < tokens.size() && tokens[j].kind != TokenKind::CLAUSE_END; ++j)
        if (tokens[j].kind == TokenKind::SYMBOL && tokens[j].text == symbol)
          return std::nullopt;
    }
    clauseStart = StartsClause(token);
  }
  return assigned ? literal : symbol;
}

// Splits the tokens from first up to the end of the call into arguments at
// the commas outside parentheses. A function call ends at its closing
// parenthesis, a CALL at the end of the clause.
std::vector<std::optional<std::string>> CallArguments(const std::vector<Token>& tokens,
                                                      size_t first, bool function) {
  std::vector<std::optional<std::string>> arguments;
  std::vector<const Token*> argument;
  auto Close = [&] {
    if (argument.size() == 1 && argument[0]->kind == TokenKind::STRING)
      arguments.push_back(argument[0]->text);  // a literal's value
    else if (argument.size() == 1 && argument[0]->kind == TokenKind::SYMBOL)
      arguments.push_back(SymbolValue(tokens, argument[0]->text));
    else
      arguments.push_back(std::nullopt);
    argument.clear();
  };
  int depth = 0;
  size_t k = first;
  for (; k < tokens.size() && tokens[k].kind != TokenKind::CLAUSE_END; ++k) {
    const Token& token = tokens[k];
    bool other = token.kind == TokenKind::OTHER;
    if (other && token.text == "(") {
      ++depth;
    } else if (other && token.text == ")") {
      if (depth == 0 && function)
        break;
      --depth;
    } else if (other && token.text == "," && depth == 0) {
      Close();
      continue;
    }
    argument.push_back(&token);
  }
  if (!argument.empty() || !arguments.empty())
    Close();
  return arguments;
}

// What a script does with a name: its calls of it, each with its
// arguments, and whether it holds a label of that name.
struct NameUse {
  std::vector<std::vector<std::optional<std::string>>> calls;
  bool labelled = false;
};

NameUse FindName(std::span<const uint8_t> source, std::string_view name) {
  std::vector<Token> tokens = Tokenise(source);
  std::string upperName = Upper(name);
  NameUse use;
  bool clauseStart = true;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    const Token* next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
    if (Names(token, upperName) && next != nullptr && next->kind == TokenKind::OTHER &&
        next->text == "(" && next->abuts)
      use.calls.push_back(CallArguments(tokens, k + 2, true));
    else if (clauseStart && token.kind == TokenKind::SYMBOL && token.text == "CALL" &&
             next != nullptr && Names(*next, upperName))
      use.calls.push_back(CallArguments(tokens, k + 2, false));
    // A clause begins after a clause's end, after THEN, ELSE and OTHERWISE,
    // and after a label.
    bool label = clauseStart && token.kind == TokenKind::SYMBOL && next != nullptr &&
                 next->kind == TokenKind::OTHER && next->text == ":";
    if (label) {
      use.labelled = use.labelled || token.text == upperName;
      ++k;
      continue;  // clauseStart stays
    }
    clauseStart = StartsClause(token);
  }
  return use;
}

}  // namespace

std::vector<CalledRoutine> ScriptCalledRoutines(std::span<const uint8_t> source) {
  std::vector<Token> tokens = Tokenise(source);
  std::vector<CalledRoutine> calls;
  std::vector<std::string> labels;
  auto Add = [&](const Token& name) {
    CalledRoutine call{name.text, name.kind == TokenKind::STRING};
    for (const CalledRoutine& before : calls)
      if (before.name == call.name && before.literal == call.literal)
        return;
    calls.push_back(std::move(call));
  };
  bool clauseStart = true;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    const Token* next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
    const Token* third = k + 2 < tokens.size() ? &tokens[k + 2] : nullptr;
    bool named = token.kind == TokenKind::SYMBOL || token.kind == TokenKind::STRING;
    if (clauseStart && token.kind == TokenKind::SYMBOL && IsOther(next, ":")) {
      labels.push_back(token.text);
      ++k;
      continue;
    }
    if (named && IsOther(next, "(") && next->abuts) {
      Add(token);
    } else if (clauseStart && token.kind == TokenKind::SYMBOL && token.text == "CALL" &&
               next != nullptr &&
               (next->kind == TokenKind::STRING || next->kind == TokenKind::SYMBOL)) {
      // CALL ON and CALL OFF name a condition, not a routine.
      bool condition = next->kind == TokenKind::SYMBOL &&
                       (next->text == "ON" || next->text == "OFF") && third != nullptr &&
                       third->kind == TokenKind::SYMBOL;
      if (!condition)
        Add(*next);
      ++k;
    }
    clauseStart = StartsClause(token);
  }
  // A call by a symbol reaches an internal label first; one by a literal
  // string never does.
  std::erase_if(calls, [&](const CalledRoutine& call) {
    return !call.literal && std::find(labels.begin(), labels.end(), call.name) != labels.end();
  });
  return calls;
}

std::vector<std::vector<std::optional<std::string>>> ScriptCallArguments(
    std::span<const uint8_t> source, std::string_view name) {
  return FindName(source, name).calls;
}

bool ScriptCalls(std::span<const uint8_t> source, std::string_view name) {
  return !FindName(source, name).calls.empty();
}

bool ScriptHasLabel(std::span<const uint8_t> source, std::string_view name) {
  return FindName(source, name).labelled;
}
