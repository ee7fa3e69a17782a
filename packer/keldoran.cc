// keldoran: makes a REXX script into one executable (pack), shows what a
// packed executable carries (inspect) and gives its script back (extract). This is the tool's front
// end: its command line, help and version, and the one way it reports a failure.
//
// keldoran [--help | --version]
// keldoran pack SCRIPT [ROUTINE...] [-o OUTPUT] [--plain] [--tokenised | --as-file]
//               [--shared | --launcher PATH | --target NAME] [--no-result-status N]
//               [--data PATH]...
// keldoran inspect FILE
// keldoran extract FILE [-o OUTPUT] [--image] [--folder FOLDER]
// A command's --help or --version wins over whatever follows it.

#include <getopt.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "keldoran_config.h"
#include "packer/tool.h"

// Begins the version line and each line that WriteToolLine writes. Refuse and the help texts spell
// the name out themselves, so a change here has to be made there too.
constexpr char TOOL_NAME[] = "keldoran";

static const char TOOL_HELP[] =
    "Usage: keldoran COMMAND [ARGUMENT]...\n"
    "Makes a REXX script into one self-contained executable.\n"
    "\n"
    "Commands:\n"
    "  pack SCRIPT [ROUTINE...]\n"
    "                 write an executable that runs SCRIPT with its routines\n"
    "  inspect FILE   show the script container of a packed executable\n"
    "  extract FILE   write the script that a packed executable carries\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "'keldoran COMMAND --help' shows the options of a command.\n"
    "Exit status: 0 done, 1 failed, 2 wrong command line.\n";

// Perform recognises this text by its address, not its contents, and then adds the list of targets
// that the text promises "below". An exit status keeps only its low eight bits, which is why the
// default of 1017 is seen as 1017 - 3 * 256 = 249.
static const char PACK_HELP[] =
    "Usage: keldoran pack SCRIPT [ROUTINE...] [-o OUTPUT] [--plain]\n"
    "                     [--tokenised | --as-file]\n"
    "                     [--shared | --launcher PATH | --target NAME]\n"
    "                     [--no-result-status N] [--data PATH]...\n"
    "Writes an executable that runs the REXX script SCRIPT: a copy of the launcher\n"
    "with the script appended. Regina checks the script first without running it;\n"
    "on a syntax error it reports the line and nothing is written.\n"
    "Each ROUTINE is an external routine of the script, packed with it under its\n"
    "file name: a call finds it as Regina finds a file of that name in a folder\n"
    "of REGINA_MACROS, before any folder on disk. Routines are checked as the\n"
    "script is, and stored as source text.\n"
    "Each --data PATH is a file that the script reads, packed with it under its\n"
    "path relative to SCRIPT's folder (a folder is taken whole). The packed file\n"
    "reads it where the script looks for it, when no file of that name is on\n"
    "disk: a relative name in the current folder, or a path in the packed\n"
    "file's own folder (as PARSE SOURCE gives it). A file on disk always wins,\n"
    "and writing always goes to disk.\n"
    "\n"
    "  -o, --output OUTPUT  the executable to write (default: SCRIPT's name\n"
    "                       without its extension, in the current folder);\n"
    "                       an existing file is replaced whole\n"
    "      --plain          store the script as it is, not compressed and scrambled\n"
    "      --tokenised      store Regina's tokenised image of SCRIPT instead of\n"
    "                       its source (routines stay source text)\n"
    "      --as-file        hand the script to Regina as a file that it reads from\n"
    "                       memory under the executable's own name, as regina\n"
    "                       runs a script file: less memory and a faster start\n"
    "                       for a large script, and a script that reads its own\n"
    "                       file reads its source (default: handed over in\n"
    "                       storage)\n"
    "      --shared         use keldoran-launcher-shared, which loads the installed\n"
    "                       Regina: the file needs Regina where it runs, and can\n"
    "                       load function packages (RxFuncAdd); the self-contained\n"
    "                       launcher carries only RexxUtil\n"
    "      --launcher PATH  the launcher to copy (default: keldoran-launcher, or\n"
    "                       with --shared keldoran-launcher-shared, next to\n"
    "                       keldoran, else in ../libexec/keldoran from there)\n"
    "      --target NAME    copy the launcher for the architecture NAME, one of\n"
    "                       the targets listed below; --tokenised only for\n"
    "                       targets with this machine's word size and byte order\n"
    "      --no-result-status N\n"
    "                       the exit status, 0 to 255, when the script returns\n"
    "                       no result (default: 1017, seen as 249)\n"
    "      --data PATH      pack the file PATH, or every file of the folder PATH,\n"
    "                       as data that the script reads; may be repeated\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Warnings (the file is written all the same): RxFuncAdd of a module other\n"
    "than RexxUtil with a self-contained launcher; SOURCELINE called in a\n"
    "--tokenised script; a routine that the script calls, not packed, that\n"
    "Regina would find beside it; a file beside the script that it names in\n"
    "LINEIN, LINES, CHARIN, CHARS, LINEOUT or STREAM and that is not packed.\n"
    "Exit status: 0 written, 1 failed (nothing written), 2 wrong command line.\n";

static const char INSPECT_HELP[] =
    "Usage: keldoran inspect FILE\n"
    "Reads the script container of the packed executable FILE as the launcher\n"
    "would, without running the script, and shows where the container and the\n"
    "payload lie, the form, the code form, how the script is handed to Regina\n"
    "(in storage, or as a file read from memory), the lengths, the checksum, the exit\n"
    "status for no result and the kind of launcher (self-contained or shared),\n"
    "and each routine packed with the script: its name, stored length and form,\n"
    "length, checksum and CRC-32; and each data file, decoded and checked as\n"
    "the launcher does when the script opens it, with the same fields.\n"
    "A damaged file ends with the launcher's own numbered message and status.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 sound, the launcher's code (modulo 256) for a damaged file,\n"
    "2 wrong command line.\n";

static const char EXTRACT_HELP[] =
    "Usage: keldoran extract FILE [-o OUTPUT] [--image] [--folder FOLDER]\n"
    "Writes the script that the packed executable FILE carries, byte for byte as it\n"
    "was packed, after reading and verifying it as the launcher would. A damaged\n"
    "file ends with the launcher's own numbered message and status, and nothing is\n"
    "written. Scrambling is no encryption: anyone with the file has the script.\n"
    "\n"
    "  -o, --output OUTPUT  the file to write, '-' for standard output (default:\n"
    "                       FILE's name with .rex added, in the current folder,\n"
    "                       never replacing a file there); an existing OUTPUT is\n"
    "                       replaced whole\n"
    "      --image          also write a tokenised image (a file packed with\n"
    "                       --tokenised carries no source; default name: FILE's\n"
    "                       name with .image added)\n"
    "      --folder FOLDER  write the whole program into FOLDER (made if missing):\n"
    "                       the script (named as OUTPUT would be, without its\n"
    "                       folder), each routine under its name and each data\n"
    "                       file under its path; no file there is replaced.\n"
    "                       Packing those files again with the same options\n"
    "                       writes the same executable\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 failed (nothing written), the launcher's code\n"
    "(modulo 256) for a damaged file, 2 wrong command line.\n";

// ParseCommandLine chooses one of these and Perform carries it out; a new value needs a case in
// Perform, or it ends there as EXIT_FAILED.
enum class Action { HELP, VERSION, PACK, INSPECT, EXTRACT };

// What the command line asked for.
struct Command {
  // Changes only when --help or --version is met or when a command line has passed its checks, so
  // it says nothing useful after a failed parse.
  Action action = Action::HELP;
  // The initial value serves the tool's own --help, which sets only the action; ParseCommand
  // replaces it with the text of its command.
  const char* help = TOOL_HELP;  // what HELP shows
  PackRequest pack;
  std::string target;  // pack --target: resolved into pack.launcherPath
  // Needed because 0 is a valid status: the number alone cannot tell whether the option has been
  // given.
  bool noResultStatusGiven = false;
  std::string inspectPath;
  ExtractRequest extract;
};

// What getopt_long returns for the options without a one-letter form.
enum : int {
  // Starts above the range of a character, so that no value here can equal 'o', 'h', ':' or '?',
  // or the 1 that stands for a plain word.
  OPTION_PLAIN = 0x100,
  OPTION_TOKENISED,
  OPTION_AS_FILE,
  OPTION_LAUNCHER,
  OPTION_TARGET,
  OPTION_SHARED,
  OPTION_NO_RESULT_STATUS,
  OPTION_IMAGE,
  OPTION_DATA,
  OPTION_FOLDER,
  OPTION_VERSION
};

// Both spellings of --tokenised return the same value. getopt_long also takes an unambiguous
// beginning of a name, such as --ta for --target, so a new name here can make a shortened one
// ambiguous. The null entry ends the table.
static const option PACK_OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"plain", no_argument, nullptr, OPTION_PLAIN},
    {"tokenised", no_argument, nullptr, OPTION_TOKENISED},
    {"tokenized", no_argument, nullptr, OPTION_TOKENISED},
    {"as-file", no_argument, nullptr, OPTION_AS_FILE},
    {"launcher", required_argument, nullptr, OPTION_LAUNCHER},
    {"target", required_argument, nullptr, OPTION_TARGET},
    {"shared", no_argument, nullptr, OPTION_SHARED},
    {"no-result-status", required_argument, nullptr, OPTION_NO_RESULT_STATUS},
    {"data", required_argument, nullptr, OPTION_DATA},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// No option here takes a value, so the case for a missing value in ParseCommand cannot arise from
// inspect.
static const option INSPECT_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

static const option EXTRACT_OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"image", no_argument, nullptr, OPTION_IMAGE},
    {"folder", required_argument, nullptr, OPTION_FOLDER},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Builds the text of a usage error and returns false, so that a parsing function can refuse and
// return in one statement. An empty command points to the general help: "no command given" becomes
// "no command given (try 'keldoran --help')", while "pack" would give 'keldoran pack --help'. The
// tool's name in front of the line comes later, from Fail.
static bool Refuse(std::string* error, const std::string& text, std::string_view command) {
  std::string help = "keldoran";
  if (!command.empty())
    help.append(" ").append(command);
  *error = text + " (try '" + help + " --help')";
  return false;
}

// The value of an option that may be given once and not empty; an empty
// *target means that it has not been given yet.
static bool StoreOnce(std::string_view command, const char* value, const char* option,
                      const std::string& what, std::string* target, std::string* error) {
  if (!target->empty())
    return Refuse(error, std::string(option) + " is given more than once", command);
  // An empty value must not be stored: it would look as if the option had not been given, and a
  // second one would then pass the check above.
  if (*value == '\0')
    return Refuse(error, what + " is empty", command);
  *target = value;
  return true;
}

// The value of --no-result-status: a whole number from 0 to 255, digits
// only, with as many leading zeros as the caller likes.
static bool StoreStatus(const char* value, Command* command, std::string* error) {
  // The flag is set only after a value has been accepted, at the end of this function.
  if (command->noResultStatusGiven)
    return Refuse(error, "--no-result-status is given more than once", "pack");
  size_t length = strlen(value);
  // The length is tested as well because strspn also equals the length, 0, for an empty value.
  bool digits = length >= 1 && strspn(value, "0123456789") == length;
  // "007" leaves "7", and "000" leaves an empty string, which atoi reads as 0.
  const char* significant = value + strspn(value, "0");
  // The order matters: atoi runs only on at most three digits, so it cannot overflow. "1000" is
  // refused by its length and "256" by its value, while "0255" is taken as 255.
  if (!digits || strlen(significant) > 3 || atoi(significant) > 255)
    return Refuse(
        error,
        "--no-result-status needs a whole number from 0 to 255, not '" + std::string(value) + "'",
        "pack");
  command->pack.noResultStatus = static_cast<uint32_t>(atoi(significant));
  command->noResultStatusGiven = true;
  return true;
}

// The one word that each command takes besides its options.
static bool StorePositional(const char* word, std::string_view command, const char* what,
                            std::string* target, std::string* error) {
  // A second word is an error that names it: "inspect a b" gives "inspect takes one file, not also
  // 'b'".
  if (!target->empty())
    return Refuse(error, std::string(command) + " takes one " + what + ", not also '" + word + "'",
                  command);
  // An empty word is refused because an empty *target means that no word has come yet, both here
  // and in the final check of ParseCommand.
  if (*word == '\0')
    return Refuse(error, std::string("the ") + what + "'s name is empty", command);
  *target = word;
  return true;
}

// A word that is not an option: pack's first is the script, the others its
// routines; inspect takes one file.
static bool StoreWord(const char* word, std::string_view name, const char* what,
                      std::string* positional, Command* command, std::string* error) {
  // An empty *positional marks pack's first word. This holds for the later ones because
  // StorePositional never stores an empty word.
  if (name != "pack" || positional->empty())
    return StorePositional(word, name, what, positional, error);
  if (*word == '\0')
    return Refuse(error, "a routine's name is empty", name);
  // Routines keep the order of the command line, and a path given twice is kept twice.
  command->pack.routinePaths.push_back(word);
  return true;
}

// Reads the words after a command's name, argv[1] to argv[argc - 1], in
// their order: the optstring's leading '-' hands back each word that is not
// an option as option 1, so that an error or a --help is met where it
// stands; its ':' tells a missing value from an unknown option. getopt's own
// messages are off; the tool writes its own.
static bool ParseCommand(std::string_view name, int argc, char** argv, Command* command,
                         std::string* error) {
  // The name has to be pack, inspect or extract, as ParseCommandLine ensures; any other would be
  // handled as inspect.
  bool pack = name == "pack";
  bool extract = name == "extract";
  const char* what = pack ? "script" : "file";
  // Points into *command, so that one loop and one final check serve all three commands.
  std::string* positional = pack      ? &command->pack.scriptPath
                            : extract ? &command->extract.packedPath
                                      : &command->inspectPath;
  // Set before any word is read, so that --help shows this command's text wherever it stands.
  command->help = pack ? PACK_HELP : extract ? EXTRACT_HELP : INSPECT_HELP;
  // inspect has no "o:", so a -o given to it comes back as an unknown option and is refused in the
  // default case.
  const char* shortOptions = pack || extract ? "-:o:h" : "-:h";
  const option* options = pack ? PACK_OPTIONS : extract ? EXTRACT_OPTIONS : INSPECT_OPTIONS;
  // optind still has its initial value of 1 here, so reading starts after argv[0], the command's
  // name. Parsing a second command in the same run would need optind to be reset first.
  opterr = 0;
  for (;;) {
    // Kept for the message about an unknown option, since getopt_long may already have moved
    // optind past the word when it returns. In "pack a.rex --bad" the word is 2, and argv[2] is
    // "--bad".
    int word = optind;  // the word getopt_long is about to read
    int option = getopt_long(argc, argv, shortOptions, options, nullptr);
    // Because plain words come back as option 1, the end means that there are no more words or
    // that "--" was met; optind then stands at the first word not yet read.
    if (option == -1)
      break;
    // Cases that store a value through a helper put its result here, so that a refusal is handled
    // in one place after the switch.
    bool stored = true;
    switch (option) {
      case 1:
        stored = StoreWord(optarg, name, what, positional, command, error);
        break;
      // Returns without the checks after the loop, so "pack --help" needs no script. An error that
      // stands earlier still wins: "pack --bad --help" is refused, "pack --help --bad" shows the
      // help.
      case 'h':
        command->action = Action::HELP;
        return true;
      case OPTION_VERSION:
        command->action = Action::VERSION;
        return true;
      case OPTION_PLAIN:
        // A flag without a value may be repeated harmlessly, unlike the options that go through
        // StoreOnce.
        command->pack.plain = true;
        break;
      case OPTION_TOKENISED:
        command->pack.tokenised = true;
        break;
      case OPTION_AS_FILE:
        command->pack.asFile = true;
        break;
      case 'o':
        // Both -o and --output arrive here, and a message about either calls it -o. The same
        // letter fills a different request for pack and for extract.
        stored =
            StoreOnce(name, optarg, "-o", "the output's name",
                      extract ? &command->extract.outputPath : &command->pack.outputPath, error);
        break;
      case OPTION_IMAGE:
        command->extract.image = true;
        break;
      case OPTION_DATA:
        // --data may be repeated, so StoreOnce does not fit and the test for an empty value is
        // made here.
        if (*optarg == '\0')
          return Refuse(error, "a data file's name is empty", name);
        command->pack.dataPaths.push_back(optarg);
        break;
      case OPTION_FOLDER:
        stored = StoreOnce(name, optarg, "--folder", "the folder's name", &command->extract.folder,
                           error);
        break;
      case OPTION_LAUNCHER:
        stored = StoreOnce(name, optarg, "--launcher", "the launcher's path",
                           &command->pack.launcherPath, error);
        break;
      case OPTION_TARGET:
        // Only the name is kept for now. ParseCommandLine looks the launcher up once the whole
        // command has been accepted.
        stored = StoreOnce(name, optarg, "--target", "the target's name", &command->target, error);
        break;
      case OPTION_SHARED:
        command->pack.shared = true;
        break;
      case OPTION_NO_RESULT_STATUS:
        stored = StoreStatus(optarg, command, error);
        break;
      // The last text stands for every option not named before it, which now means
      // --no-result-status alone. A new option that needs a value must get its own branch, or its
      // error would name the wrong option.
      case ':':
        // getopt_long leaves the option's value in optopt.
        return Refuse(error,
                      optopt == 'o'               ? "-o needs the output's name"
                      : optopt == OPTION_TARGET   ? "--target needs the target's name"
                      : optopt == OPTION_LAUNCHER ? "--launcher needs the launcher's path"
                      : optopt == OPTION_DATA     ? "--data needs a file or a folder"
                      : optopt == OPTION_FOLDER   ? "--folder needs the folder's name"
                                                  : "--no-result-status needs a number",
                      name);
      // Unknown options and ambiguous shortenings both arrive here; the message quotes the whole
      // word as it was typed.
      default:
        return Refuse(error, std::string(name) + " has no option '" + argv[word] + "'", name);
    }
    // The helper that refused has already written *error.
    if (!stored)
      return false;
  }
  // After "--" every word is positional.
  for (int i = optind; i < argc; ++i) {
    // These words go through the same rules, so a name that begins with a dash can be given: "pack
    // a.rex -- -b.rex" packs -b.rex as a routine.
    if (!StoreWord(argv[i], name, what, positional, command, error))
      return false;
  }
  // The message uses the command's name twice, as in "pack needs the script to pack".
  if (positional->empty())
    return Refuse(error, std::string(name) + " needs the " + what + " to " + std::string(name),
                  name);
  // Regina reads a file as source text: an image goes in storage only.
  if (command->pack.tokenised && command->pack.asFile)
    return Refuse(error, "--tokenised and --as-file cannot be given together", name);
  // The checks for conflicts wait until all words have been read, so the order of the two options
  // does not matter.
  if (!command->target.empty() && !command->pack.launcherPath.empty())
    return Refuse(error, "--launcher and --target both name the launcher: give one", name);
  if (command->pack.shared && !command->pack.launcherPath.empty())
    return Refuse(error, "--shared and --launcher cannot be given together", name);
  // With the two checks before it, this leaves at most one of --launcher, --target and --shared.
  // ResolveTarget depends on that, since it writes to the field that --launcher fills.
  if (command->pack.shared && !command->target.empty())
    return Refuse(error, "--shared and --target cannot be given together", name);
  // Reached only when everything has been accepted; until then the action keeps its initial value.
  command->action = pack ? Action::PACK : extract ? Action::EXTRACT : Action::INSPECT;
  return true;
}

// The installed targets, " aarch64 armhf" or " none".
static std::string TargetList() {
  std::string toolPath, error, names;
  // A failure to find the tool's own path is not reported: the list only completes a help text or
  // another message, and then reads " none".
  if (ToolPath(&toolPath, &error))
    for (const std::string& target : InstalledTargets(toolPath))
      names += " " + target;
  return names.empty() ? " none" : names;
}

// pack --target NAME: the target's launcher, or a usage error naming the
// targets that this installation has.
static bool ResolveTarget(Command* command, std::string* error) {
  std::string toolPath;
  // ToolPath has written its own message, which is passed on without the hint to try --help, as
  // the command line is not the cause.
  if (!ToolPath(&toolPath, error))
    return false;
  // Filling launcherPath makes the rest of pack see a target just as it would see a path given
  // with --launcher.
  if (FindTargetLauncher(toolPath, command->target, &command->pack.launcherPath))
    return true;
  return Refuse(error,
                "no launcher for the target '" + command->target +
                    "' here; targets installed:" + TargetList(),
                "pack");
}

// Compares whole words, because the tool's own options do not go through getopt_long: "keldoran
// --hel" is refused, although a command would take that shortened form.
static bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// The tool itself takes one word: a command, or --help or --version alone.
static bool ParseCommandLine(int argc, char** argv, Command* command, std::string* error) {
  // Also covers an empty argument list, so argv[1] is read only when it exists.
  if (argc < 2)
    return Refuse(error, "no command given", "");
  std::string_view first = argv[1];
  if (first == "pack" || first == "inspect" || first == "extract") {
    // Shifting by one puts the command's name in the place of the program's name, which
    // getopt_long skips.
    if (!ParseCommand(first, argc - 1, argv + 1, command, error))
      return false;
    // The target is looked up only when pack will really run: with "pack --target NAME --help" the
    // action is HELP, and the help is shown even if no such target is installed.
    return command->action != Action::PACK || command->target.empty() ||
           ResolveTarget(command, error);
  }
  if (IsHelp(first) || first == "--version") {
    // Stricter than a command's own --help: "keldoran --help pack" is an error, while "keldoran
    // pack --help" is the way to pack's text.
    if (argc > 2)
      return Refuse(error, std::string(first) + " takes nothing after it", "");
    // The help text needs no setting, because Command starts with the general one.
    command->action = IsHelp(first) ? Action::HELP : Action::VERSION;
    return true;
  }
  // Only the wording depends on the dash: "-x" is reported as an option, "x" and an empty word as
  // a command.
  if (first.starts_with('-'))
    return Refuse(error, "no option '" + std::string(first) + "'", "");
  return Refuse(error, "no command '" + std::string(first) + "'", "");
}

// The one writer of the tool's lines on standard error: "keldoran: ", the
// kind of line ("warning: " or nothing), the message and a line feed.
static void WriteToolLine(const char* kind, const char* format, va_list arguments) {
  // The callers start and end the argument list. vfprintf uses it up, so it must not be read again
  // afterwards.
  fprintf(stderr, "%s: %s", TOOL_NAME, kind);
  vfprintf(stderr, format, arguments);
  fputc('\n', stderr);
}

// Returns EXIT_FAILED so that a command can report and end with "return Fail(...)". The format
// must not end with a line feed, since one is added.
int Fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteToolLine("", format, arguments);
  va_end(arguments);
  return EXIT_FAILED;
}

// Returns nothing and leaves the exit status alone, so the work goes on after a warning.
void Warn(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteToolLine("warning: ", format, arguments);
  va_end(arguments);
}

// Expects a command that ParseCommandLine has accepted, and returns the status for the process.
// The commands' own statuses pass through unchanged.
static int Perform(const Command& command) {
  switch (command.action) {
    case Action::HELP:
      fputs(command.help, stdout);
      // What the targets are depends on the installation, so they are listed live.
      if (command.help == PACK_HELP)
        printf("\nTargets installed here:%s\n", TargetList().c_str());
      // Whether the text could really be written is not judged here; main flushes standard output
      // and checks that.
      return EXIT_DONE;
    case Action::VERSION:
      printf("%s %s\n", TOOL_NAME, KELDORAN_VERSION);
      return EXIT_DONE;
    case Action::PACK:
      return RunPack(command.pack);
    case Action::INSPECT:
      return RunInspect(command.inspectPath);
    case Action::EXTRACT:
      return RunExtract(command.extract);
  }
  // Each case above returns, so this only gives a status for a value that is none of the
  // enumerators.
  return EXIT_FAILED;
}

int main(int argc, char** argv) {
  Command command;
  std::string error;
  if (!ParseCommandLine(argc, argv, &command, &error)) {
    // The text goes in through "%s" because it may quote words from the command line: a percent
    // sign in a file name would otherwise be read as a conversion.
    Fail("%s", error.c_str());
    // Replaces the EXIT_FAILED that Fail returns, so that a caller can tell a wrong command line
    // from work that failed.
    return EXIT_USAGE;
  }
  int status;
  // The commands hold their data in memory, and an allocation that fails at any depth is caught
  // here and ends as a message and a status rather than as an abort.
  try {
    status = Perform(command);
  } catch (const std::bad_alloc&) {
    status = Fail("out of memory: nothing written");
  }
  // What was shown must have reached its reader for the command to count as done.
  if (fflush(stdout) != 0 && status == EXIT_DONE)
    return Fail("cannot write to standard output: %s", strerror(errno));
  // A command that failed keeps its own status even if the flush failed too, so the code that
  // inspect returns for a damaged file is not replaced by EXIT_FAILED.
  return status;
}
