#include "tests/rexxutil_oracle.h"

#include <unistd.h>

#include <cctype>

#include "tests/tool_test_support.h"

namespace {

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size())
    text->replace(at, from.size(), to);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Makes the folder afresh, prepares it and runs the program in it.
RunResult RunIn(const std::string& folder, const std::string& setup,
                const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::string command = "rm -rf " + Quoted(folder) + " && mkdir " + Quoted(folder) + " && cd " +
                        Quoted(folder) + " && { " + (setup.empty() ? ":" : setup) + "\n} && exec";
  for (const std::string& a : argv)
    command += " " + Quoted(a);
  return RunProgram({"/bin/sh", "-c", command}, &env);
}

}  // namespace

OracleRuns RunBoth(const OracleCase& c, const std::vector<std::string>& extraEnv) {
  return RunBothPacked(c, {}, {}, extraEnv);
}

OracleRuns RunBothPacked(const OracleCase& c, const std::vector<std::string>& packArgs,
                         const std::vector<std::string>& runPrefix,
                         const std::vector<std::string>& extraEnv) {
  std::string dir = TempDir();
  std::string source = dir + "/prog.rex", packed = dir + "/prog";
  WriteFile(source, c.script);
  std::vector<std::string> packCommand = {"pack", source, "-o", packed};
  packCommand.insert(packCommand.end(), packArgs.begin(), packArgs.end());
  RunResult pack = RunTool(packCommand);
  if (pack.exitStatus != 0)
    throw std::runtime_error("keldoran pack failed: " + pack.err);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    env.push_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());

  OracleRuns runs;
  runs.folder = dir + "/work";
  runs.regina = RunIn(runs.folder, c.setup, {"/usr/bin/regina", source}, env);
  std::vector<std::string> packedCommand = runPrefix;
  packedCommand.push_back(packed);
  runs.packed = RunIn(runs.folder, c.setup, packedCommand, env);
  for (std::string* text :
       {&runs.regina.out, &runs.regina.err, &runs.packed.out, &runs.packed.err}) {
    ReplaceAll(text, source, "PROGRAM");
    ReplaceAll(text, packed, "PROGRAM");
  }
  return runs;
}

int PackedStatusFor(const RunResult& regina) {
  // Regina's "Error N running ...": each candidate "Error " followed by a
  // number and " running".
  for (size_t at = 0; (at = regina.err.find("Error ", at)) != std::string::npos; ++at) {
    size_t digits = at + 6, end = digits;
    while (end < regina.err.size() && isdigit(static_cast<unsigned char>(regina.err[end])))
      ++end;
    if (end > digits && regina.err.compare(end, 8, " running") == 0 &&
        regina.exitStatus == Status8(-std::stoi(regina.err.substr(digits, end - digits))))
      return Status8(1012);
  }
  return regina.exitStatus;
}

void ExpectSameAsRegina(const OracleCase& c, const std::vector<std::string>& extraEnv) {
  SCOPED_TRACE(c.name);
  OracleRuns runs = RunBoth(c, extraEnv);
  EXPECT_EQ(runs.packed.out, runs.regina.out);
  EXPECT_EQ(runs.packed.err, runs.regina.err);
  EXPECT_EQ(runs.packed.exitStatus, PackedStatusFor(runs.regina));
  EXPECT_EQ(runs.packed.signal, 0);
}
