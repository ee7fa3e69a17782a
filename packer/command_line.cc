// keldoran [--help | --version]
// keldoran pack SCRIPT [-o OUTPUT] [--plain] [--tokenised] [--launcher PATH | --target NAME]
// keldoran inspect FILE
// A command's --help or --version wins over whatever follows it.

#include <string_view>

#include "packer/tool.h"

// Turns the arguments after the program's name into a ToolCommand, or into one line of error text
// with false as the result. ParseCommandLine clears the command, looks at the first word and hands
// the rest to ParsePack or ParseInspect, which walk it from left to right. An action is set only
// on the paths that return true, so after a refusal the command may be half filled and only the
// error counts. Nothing here touches the file system: names are stored as typed.
static bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// The result is false in every case, so that a parser can set the error and give up in one return
// statement. An empty command points to the general help, "pack" to 'keldoran pack --help'.
static bool Refuse(std::string* error, const std::string& text, const std::string& command) {
  *error = text + " (try 'keldoran" + (command.empty() ? "" : " " + command) + " --help')";
  return false;
}

// The value of an option that may be given once and not empty; an empty
// *target means that it has not been given yet.
static bool StoreOnce(const std::string& value, bool missing, const char* option,
                      const std::string& what, std::string* target, std::string* error) {
  // Tested before the empty value: a missing value is empty too and would get the wrong message.
  if (missing)
    return Refuse(error, std::string(option) + " needs " + what, "pack");
  if (!target->empty())
    return Refuse(error, std::string(option) + " is given more than once", "pack");
  // An empty value, as from "--output=", would leave *target looking as if the option had not been
  // given.
  if (value.empty())
    return Refuse(error, what + " is empty", "pack");
  *target = value;
  return true;
}

// An option that takes a value: "-o VALUE", "-oVALUE", "--output VALUE" or
// "--output=VALUE". Returns whether args[*i] is this option; the value, if
// any, is in *value and *i is moved past it.
static bool TakeValued(std::span<char* const> args, size_t* i, std::string_view shortName,
                       std::string_view longName, std::string* value, bool* missing) {
  std::string_view arg = args[*i];
  *missing = false;
  // An empty shortName equals an empty argument, so the caller must have dealt with empty
  // arguments before.
  if (arg == shortName || arg == longName) {
    // The next argument is the value whatever it looks like: "-o --plain" names the output
    // "--plain".
    if (*i + 1 >= args.size()) {
      *missing = true;
      return true;
    }
    *value = args[++*i];
    return true;
  }
  // Every string starts with an empty one; without the first test "--launcher" would claim any
  // option. "--output=x" does not match "-o" here, since its second character is a dash.
  if (!shortName.empty() && arg.size() > shortName.size() && arg.starts_with(shortName)) {
    *value = arg.substr(shortName.size());
    return true;
  }
  // The size test keeps the index in range, and the '=' keeps a longer word such as "--outputs"
  // from matching.
  if (arg.size() > longName.size() && arg.starts_with(longName) && arg[longName.size()] == '=') {
    *value = arg.substr(longName.size() + 1);
    return true;
  }
  return false;
}

static bool ParsePack(std::span<char* const> args, ToolCommand* command, std::string* error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string value;
    bool missing = false;
    // The empty test must come before arg[0]. A lone "-" counts as a name, as does everything
    // after "--".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!command->scriptPath.empty())
        return Refuse(error, "pack takes one script, not also '" + std::string(arg) + "'", "pack");
      command->scriptPath = arg;
      if (arg.empty())
        return Refuse(error, "the script's name is empty", "pack");
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      command->action = Action::HELP;
      return true;
    } else if (arg == "--version") {
      command->action = Action::VERSION;
      return true;
    } else if (arg == "--plain") {
      command->plain = true;
    } else if (arg == "--tokenised" || arg == "--tokenized") {
      command->tokenised = true;
    } else if (TakeValued(args, &i, "-o", "--output", &value, &missing)) {
      if (!StoreOnce(value, missing, "-o", "the output's name", &command->outputPath, error))
        return false;
    } else if (TakeValued(args, &i, "", "--launcher", &value, &missing)) {
      if (!StoreOnce(value, missing, "--launcher", "the launcher's path", &command->launcherPath,
                     error))
        return false;
    } else if (TakeValued(args, &i, "", "--target", &value, &missing)) {
      if (!StoreOnce(value, missing, "--target", "the target's name", &command->target, error))
        return false;
    } else {
      return Refuse(error, "pack has no option '" + std::string(arg) + "'", "pack");
    }
  }
  // Checked after the loop, since the script and the options may come in any order.
  if (command->scriptPath.empty())
    return Refuse(error, "pack needs the script to pack", "pack");
  if (!command->launcherPath.empty() && !command->target.empty())
    return Refuse(error, "--launcher and --target both name the launcher: give one", "pack");
  command->action = Action::PACK;
  return true;
}

static bool ParseInspect(std::span<char* const> args, ToolCommand* command, std::string* error) {
  bool optionsEnded = false;
  for (std::string_view arg : args) {
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!command->inspectPath.empty())
        return Refuse(error, "inspect takes one file, not also '" + std::string(arg) + "'",
                      "inspect");
      if (arg.empty())
        return Refuse(error, "the file's name is empty", "inspect");
      command->inspectPath = arg;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      command->action = Action::HELP;
      return true;
    } else if (arg == "--version") {
      command->action = Action::VERSION;
      return true;
    } else {
      return Refuse(error, "inspect has no option '" + std::string(arg) + "'", "inspect");
    }
  }
  if (command->inspectPath.empty())
    return Refuse(error, "inspect needs the file to inspect", "inspect");
  command->action = Action::INSPECT;
  return true;
}

bool ParseCommandLine(std::span<char* const> args, ToolCommand* command, std::string* error) {
  *command = ToolCommand{};
  if (args.empty())
    return Refuse(error, "no command given", "");

  std::string_view first = args[0];
  std::span<char* const> rest = args.subspan(1);
  if (first == "pack" || first == "inspect") {
    // Set before the parser runs, so a help request still tells which command it was for.
    command->name = first;
    return first == "pack" ? ParsePack(rest, command, error) : ParseInspect(rest, command, error);
  }
  if (IsHelp(first) || first == "--version") {
    if (!rest.empty())
      return Refuse(error, std::string(first) + " takes nothing after it", "");
    command->action = IsHelp(first) ? Action::HELP : Action::VERSION;
    return true;
  }
  // An empty first word falls through and is reported as an unknown command.
  if (!first.empty() && first[0] == '-')
    return Refuse(error, "no option '" + std::string(first) + "'", "");
  return Refuse(error, "no command '" + std::string(first) + "'", "");
}
