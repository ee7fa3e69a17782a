// Regina's check of a script and the making of its tokenised image, for
// keldoran pack: the tool's one call into Regina, kept here with the
// launcher's.

#include <cstring>

#include "script/script.h"

// Regina's check of a script, and its tokenised image, without running it.
//
// With the in-storage pair {source, empty} and the single argument "//T",
// RexxStart only tokenises: the script does not run, and Regina writes the
// image into element 1 in storage of its own. A syntax error makes it return
// a negative value, in *rexxRc, after printing its "Error NN running ...,
// line L: ..." message on standard error. The image is the same as
// `regina -c` makes. Regina allows one RexxStart per process, so this is
// called once, in a child process of its own (the tool's CheckInChild).
bool TokeniseScript(std::span<const uint8_t> source, const std::string& programName,
                    std::vector<uint8_t>* image, long* rexxRc) {
  static char tokeniseOnly[] = "//T";
  RXSTRING argument;
  MAKERXSTRING(argument, tokeniseOnly, strlen(tokeniseOnly));

  RXSTRING instore[2];
  MAKERXSTRING(instore[0], const_cast<char*>(reinterpret_cast<const char*>(source.data())),
               source.size());
  MAKERXSTRING(instore[1], nullptr, 0);

  RXSTRING result;
  MAKERXSTRING(result, nullptr, 0);
  SHORT returnCode = 0;

  APIRET rc = RexxStart(1, &argument, programName.c_str(), instore, "CMD", RXCOMMAND, nullptr,
                        &returnCode, &result);
  *rexxRc = static_cast<long>(static_cast<int32_t>(rc));
  if (result.strptr != nullptr)
    RexxFreeMemory(result.strptr);

  image->clear();
  if (instore[1].strptr != nullptr) {
    if (rc == 0)
      image->assign(instore[1].strptr, instore[1].strptr + instore[1].strlength);
    RexxFreeMemory(instore[1].strptr);
  }
  return rc == 0 && !image->empty();
}
