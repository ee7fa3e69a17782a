// SourceHasClause against Regina itself. Regina dies on source text in
// storage that holds no clause; the check must say "no clause" for exactly
// those texts. The texts are made from a small alphabet of what Regina reads
// between clauses: every combination up to a length, then random longer ones.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <random>

#include <rexxsaa.h>

#include "script/script.h"

namespace {

// How the child that handed the text to Regina ended.
struct Outcome {
  int signal = 0;  // what killed it, 0 when it ended by itself
  int status = 0;  // its exit status otherwise
};

// One child a text: Regina allows one RexxStart a process. The call is the
// launcher's, source text in element 0 of the in-storage pair.
Outcome HandToRegina(const std::string& text) {
  pid_t pid = fork();
  if (pid < 0)
    return {-1, 0};
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // A sanitizer's handler would turn a crash into an exit; let it kill.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
      signal(fault, SIG_DFL);
    alarm(30);  // SIGALRM: Regina never came back
    std::vector<uint8_t> bytes(text.begin(), text.end());
    RXSTRING instore[2];
    MAKERXSTRING(instore[0], reinterpret_cast<char*>(bytes.data()), bytes.size());
    MAKERXSTRING(instore[1], nullptr, 0);
    char empty[] = "";
    RXSTRING argument;
    MAKERXSTRING(argument, empty, 0);
    char buffer[256];
    RXSTRING result;
    MAKERXSTRING(result, buffer, sizeof buffer);
    SHORT returnCode = 0;
    RexxStart(1, &argument, "oracle", instore, "CMD", RXCOMMAND, nullptr, &returnCode, &result);
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    return {WTERMSIG(status), 0};
  return {0, WEXITSTATUS(status)};
}

// The text with its control characters spelled out, for messages.
std::string Shown(const std::string& text) {
  std::string shown = "\"";
  for (unsigned char c : text) {
    if (c == '\n')
      shown += "\\n";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\t')
      shown += "\\t";
    else if (c < 0x20 || c >= 0x7F)
      shown += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    else
      shown += static_cast<char>(c);
  }
  return shown + "\"";
}

// CR alone is a line end too; CR LF comes up as two letters.
const std::vector<std::string> ALPHABET = {
    " ",    "\t",  "\n",   "\r", ";",     ",", "/* c */", "/* a /* b */ */",
    "-- x", "#!x", "\x1A", "/*", "say 1",
};

// Every sequence of 0 to maxLength letters of the alphabet.
std::vector<std::string> AllCombinations(size_t maxLength) {
  std::vector<std::string> texts = {""}, last = {""};
  for (size_t length = 1; length <= maxLength; ++length) {
    std::vector<std::string> next;
    for (const std::string& prefix : last)
      for (const std::string& letter : ALPHABET)
        next.push_back(prefix + letter);
    texts.insert(texts.end(), next.begin(), next.end());
    last = std::move(next);
  }
  return texts;
}

// count sequences of minLength to maxLength letters, the same every run.
std::vector<std::string> RandomTexts(size_t count, size_t minLength, size_t maxLength) {
  std::mt19937 random(20240615);
  std::uniform_int_distribution<size_t> length(minLength, maxLength);
  std::uniform_int_distribution<size_t> letter(0, ALPHABET.size() - 1);
  std::vector<std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    for (size_t n = length(random); n > 0; --n)
      text += ALPHABET[letter(random)];
    texts.push_back(text);
  }
  return texts;
}

// Runs each text through Regina and the check; every text on which the two
// disagree, or on which Regina hung, fails the test.
void CompareWithRegina(const std::vector<std::string>& texts) {
  size_t disagreements = 0, died = 0;
  for (const std::string& text : texts) {
    // Regina reads an empty in-storage source from the file it names
    // instead; the launcher never hands one over.
    if (text.empty())
      continue;
    Outcome outcome = HandToRegina(text);
    ASSERT_GE(outcome.signal, 0) << "fork failed";
    ASSERT_NE(outcome.signal, SIGALRM) << "Regina hung on " << Shown(text);
    bool reginaFoundAClause = outcome.signal == 0;
    died += !reginaFoundAClause;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (SourceHasClause(bytes) != reginaFoundAClause && ++disagreements <= 40)
      ADD_FAILURE() << Shown(text) << ": Regina "
                    << (reginaFoundAClause ? "ran it"
                                           : "died of signal " + std::to_string(outcome.signal))
                    << ", the check says " << (reginaFoundAClause ? "no clause" : "a clause");
  }
  EXPECT_EQ(disagreements, 0u) << "of " << texts.size() << " texts";
  // The texts must reach both sides of the line, or the comparison proves little.
  EXPECT_GT(died, 0u) << "of " << texts.size() << " texts";
  EXPECT_LT(died, texts.size()) << "of " << texts.size() << " texts";
}

TEST(SourceClauseOracle, AgreesWithReginaOnEveryShortText) {
  CompareWithRegina(AllCombinations(3));
}

TEST(SourceClauseOracle, AgreesWithReginaOnRandomLongerTexts) {
  CompareWithRegina(RandomTexts(400, 4, 12));
}

// Every byte alone, after a line end and after a line comment: which of them
// Regina reads as space, as an end of the file, as a clause or as the end of
// the comment.
TEST(SourceClauseOracle, AgreesWithReginaOnEveryByte) {
  std::vector<std::string> texts;
  for (int byte = 1; byte < 256; ++byte) {
    std::string c(1, static_cast<char>(byte));
    texts.insert(texts.end(), {c, "\n" + c, "--" + c + "say 1"});
  }
  CompareWithRegina(texts);
}

}  // namespace
