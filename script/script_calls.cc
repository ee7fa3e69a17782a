// Whether a script calls a routine, found as REXX reads the text: comments,
// line comments and string literals hide names, a comma at the end of a line
// carries the clause on. Made for warnings, so it looks for the plain forms
// only: NAME( and CALL NAME, the name a symbol in any case or a literal
// string in upper case (as Regina finds a built-in by a literal name).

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

// Splits the tokens from first up to the end of the call into arguments at
// the commas outside parentheses. A function call ends at its closing
// parenthesis, a CALL at the end of the clause.
std::vector<std::optional<std::string>> CallArguments(const std::vector<Token>& tokens,
                                                      size_t first, bool function) {
  std::vector<std::optional<std::string>> arguments;
  std::vector<const Token*> argument;
  auto Close = [&] {
    if (argument.size() == 1 && argument[0]->kind != TokenKind::OTHER &&
        argument[0]->kind != TokenKind::CLAUSE_END)
      arguments.push_back(argument[0]->text);  // a literal's value, a symbol's name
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
    clauseStart = token.kind == TokenKind::CLAUSE_END ||
                  (token.kind == TokenKind::SYMBOL &&
                   (token.text == "THEN" || token.text == "ELSE" || token.text == "OTHERWISE"));
  }
  return use;
}

}  // namespace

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
