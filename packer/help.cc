/*
 * Prints the help texts and the version line on standard output. PrintHelp picks one of three
 * fixed texts by the command's name; a name other than pack or inspect, the empty one included,
 * gets the tool's general help. Only pack's text is followed by a line worked out at run time,
 * which lists the targets found from the tool's own path.
 */
#include <cstdio>

#include "keldoran_config.h"
#include "packer/tool.h"

static const char TOOL_HELP[] =
    "Usage: keldoran COMMAND [ARGUMENT]...\n"
    "Makes a REXX script into one self-contained executable.\n"
    "\n"
    "Commands:\n"
    "  pack SCRIPT    write an executable that runs SCRIPT\n"
    "  inspect FILE   show the script container of a packed executable\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "'keldoran COMMAND --help' shows the options of a command.\n"
    "Exit status: 0 done, 1 failed, 2 wrong command line.\n";

// The text refers to "the targets listed below", so it relies on PrintTargets running straight
// after it.
static const char PACK_HELP[] =
    "Usage: keldoran pack SCRIPT [-o OUTPUT] [--plain] [--tokenised]\n"
    "                     [--launcher PATH | --target NAME]\n"
    "Writes an executable that runs the REXX script SCRIPT: a copy of the launcher\n"
    "with the script appended. Regina checks the script first without running it;\n"
    "on a syntax error it reports the line and nothing is written.\n"
    "\n"
    "  -o, --output OUTPUT  the executable to write (default: SCRIPT's name\n"
    "                       without its extension, in the current folder);\n"
    "                       an existing file is replaced whole\n"
    "      --plain          store the script as it is, not compressed and scrambled\n"
    "      --tokenised      store Regina's tokenised image instead of the source\n"
    "      --launcher PATH  the launcher to copy (default: keldoran-launcher next\n"
    "                       to keldoran, else in ../libexec/keldoran from there)\n"
    "      --target NAME    copy the launcher for the architecture NAME, one of\n"
    "                       the targets listed below; --tokenised only for\n"
    "                       targets with this machine's word size and byte order\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 failed (nothing written), 2 wrong command line.\n";

// The targets are whatever this installation has, so they are listed live.
static void PrintTargets() {
  std::string toolPath, error, names;
  // When the tool's own path cannot be read, names stays empty and the line says " none", as it
  // does when no target is installed; the help itself still succeeds.
  if (ToolPath(&toolPath, &error))
    for (const std::string& name : InstalledTargets(toolPath))
      names += " " + name;
  // Each name brings its own leading space, so the format has none after the colon.
  printf("\nTargets installed here:%s\n", names.empty() ? " none" : names.c_str());
}

static const char INSPECT_HELP[] =
    "Usage: keldoran inspect FILE\n"
    "Reads the script container of the packed executable FILE as the launcher\n"
    "would, without running the script, and shows where the container and the\n"
    "payload lie, the form, the code form, the lengths and the checksum.\n"
    "A damaged file ends with the launcher's own numbered message and status.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 sound, the launcher's code (modulo 256) for a damaged file,\n"
    "2 wrong command line.\n";

void PrintHelp(const std::string& commandName) {
  const char* text = commandName == "pack"      ? PACK_HELP
                     : commandName == "inspect" ? INSPECT_HELP
                                                : TOOL_HELP;
  // fputs writes the text as it is: a percent sign in it would need no doubling, and no line feed
  // is added to the one that ends the text.
  fputs(text, stdout);
  if (commandName == "pack")
    PrintTargets();
}

void PrintVersion() {
  printf("%s %s\n", TOOL_NAME, KELDORAN_VERSION);
}
