// SysToUnicode and SysFromUnicode: text in a code page to UTF-16LE and
// back. ASCII (the C locale's code page), UTF-8, ISO-8859-1 and UTF-16LE
// are converted here; other code pages go to iconv by name, which in a
// statically linked launcher finds them only where the system's gconv
// modules fit its C library (otherwise the code page is unknown).

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "rexxutil/groups.h"

namespace {

constexpr int ERROR_INVALID_PARAMETER = 87;  // unknown code page
constexpr int ERROR_NO_UNICODE_TRANSLATION = 1113;

enum class CodePage { ASCII, UTF8, LATIN1, UTF16LE, OTHER };

CodePage KindOf(const std::string& upper) {
  if (upper.empty() || upper == "ACP" || upper == "OEMCP" || upper == "THREAD_ACP")
    return CodePage::ASCII;
  if (upper == "UTF8" || upper == "UTF-8")
    return CodePage::UTF8;
  if (upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "LATIN1")
    return CodePage::LATIN1;
  if (upper == "UTF-16LE")
    return CodePage::UTF16LE;
  return CodePage::OTHER;
}

// Reads UTF-8 strictly: no overlong forms, surrogates or values past
// U+10FFFF.
bool DecodeUtf8(std::string_view text, std::vector<char32_t>* out) {
  for (size_t i = 0; i < text.size();) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(i);
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size())
      return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80)
        return false;
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < LEAST[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
      return false;
    out->push_back(c);
    i += length;
  }
  return true;
}

void EncodeUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
    return;
  }
  int length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  static constexpr uint8_t LEAD[] = {0, 0, 0xC0, 0xE0, 0xF0};
  *out += static_cast<char>(LEAD[length] | (c >> (6 * (length - 1))));
  for (int k = length - 2; k >= 0; --k)
    *out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
}

// Reads UTF-16LE, surrogate pairs joined; a lone surrogate or an odd last
// byte fails.
bool DecodeUtf16(std::string_view text, std::vector<char32_t>* out) {
  if (text.size() % 2 != 0)
    return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    auto unit = [&](size_t k) {
      return static_cast<char32_t>(static_cast<uint8_t>(text[k]) | static_cast<uint8_t>(text[k + 1])
                                                                       << 8);
    };
    char32_t c = unit(i);
    if (c >= 0xDC00 && c < 0xE000)
      return false;
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 4 > text.size() || unit(i + 2) < 0xDC00 || unit(i + 2) >= 0xE000)
        return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    out->push_back(c);
  }
  return true;
}

void EncodeUtf16(char32_t c, std::string* out) {
  auto unit = [&](char32_t u) {
    *out += static_cast<char>(u & 0xFF);
    *out += static_cast<char>(u >> 8);
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// Code points from text in a code page of ours; false when a byte has no
// meaning there.
bool Decode(CodePage page, std::string_view text, std::vector<char32_t>* out) {
  switch (page) {
    case CodePage::UTF8:
      return DecodeUtf8(text, out);
    case CodePage::UTF16LE:
      return DecodeUtf16(text, out);
    default:
      for (char c : text) {
        auto byte = static_cast<uint8_t>(c);
        if (page == CodePage::ASCII && byte >= 0x80)
          return false;
        out->push_back(byte);
      }
      return true;
  }
}

// Text in a code page of ours; false when a character has no place there.
bool Encode(CodePage page, std::span<const char32_t> points, std::string* out) {
  for (char32_t c : points) {
    if (page == CodePage::UTF8)
      EncodeUtf8(c, out);
    else if (page == CodePage::UTF16LE)
      EncodeUtf16(c, out);
    else if (c < (page == CodePage::ASCII ? 0x80u : 0x100u))
      *out += static_cast<char>(c);
    else
      return false;
  }
  return true;
}

// Converts through iconv: 0, ERROR_INVALID_PARAMETER for a code page it
// does not know, ERROR_NO_UNICODE_TRANSLATION when some of the text cannot
// be converted (then out is empty).
int ConvertByIconv(const std::string& to, const std::string& from, std::string_view text,
                   std::string* out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    return ERROR_INVALID_PARAMETER;
  std::string input(text);
  char* in = input.data();
  size_t inLeft = input.size();
  int rc = 0;
  while (inLeft > 0) {
    char buffer[4096];
    char* at = buffer;
    size_t outLeft = sizeof buffer;
    size_t done = iconv(cd, &in, &inLeft, &at, &outLeft);
    out->append(buffer, static_cast<size_t>(at - buffer));
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      rc = ERROR_NO_UNICODE_TRANSLATION;
      break;
    }
  }
  if (rc == 0) {  // the end of a shifted run, as in UTF-7
    char buffer[64];
    char* at = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &at, &outLeft) == static_cast<size_t>(-1))
      rc = ERROR_NO_UNICODE_TRANSLATION;
    out->append(buffer, static_cast<size_t>(at - buffer));
  }
  iconv_close(cd);
  if (rc != 0)
    out->clear();
  return rc;
}

// The name iconv knows a code page of the original's by.
std::string IconvName(const std::string& upper, std::string_view asWritten) {
  return upper == "UTF7" ? "UTF-7" : std::string(asWritten);
}

// SysToUnicode(string, codepage, flags, stem): UTF-16LE in stem.!TEXT.
APIRET SysToUnicode(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 4)
    return INCORRECT_CALL;
  std::string_view text = Arg(argc, argv, 0);
  std::string page = UpperArg(argc, argv, 1), converted;
  CodePage kind = KindOf(page);
  int rc = 0;
  if (kind == CodePage::OTHER) {
    rc = ConvertByIconv("UTF-16LE", IconvName(page, Arg(argc, argv, 1)), text, &converted);
  } else {
    std::vector<char32_t> points;
    if (Decode(kind, text, &points))
      Encode(CodePage::UTF16LE, points, &converted);
    else
      rc = ERROR_NO_UNICODE_TRANSLATION;
  }
  SetVariable(StemName(Arg(argc, argv, 3)) + "!TEXT", converted);
  SetResultNumber(result, rc);
  return CALL_DONE;
}

// SysFromUnicode(string, codepage, flags, default, stem): the UTF-16LE
// string in the code page, in stem.!TEXT. Text that cannot be converted
// leaves stem.!TEXT empty and still returns 0, as the original does.
APIRET SysFromUnicode(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 5)
    return INCORRECT_CALL;
  std::string_view text = Arg(argc, argv, 0);
  std::string page = UpperArg(argc, argv, 1), converted;
  CodePage kind = KindOf(page);
  int rc = 0;
  if (kind == CodePage::OTHER) {
    rc = ConvertByIconv(IconvName(page, Arg(argc, argv, 1)), "UTF-16LE", text, &converted);
    if (rc == ERROR_NO_UNICODE_TRANSLATION)
      rc = 0;
  } else {
    std::vector<char32_t> points;
    if (!DecodeUtf16(text, &points) || !Encode(kind, points, &converted))
      converted.clear();
  }
  std::string stem = StemName(Arg(argc, argv, 4));
  SetVariable(stem + "!TEXT", converted);
  SetVariable(stem + "!USEDDEFAULTCHAR", "");
  SetResultNumber(result, rc);
  return CALL_DONE;
}

const UtilFunction UNICODE_FUNCTIONS[] = {
    {"SYSTOUNICODE", SysToUnicode},
    {"SYSFROMUNICODE", SysFromUnicode},
};

}  // namespace

std::span<const UtilFunction> UnicodeFunctions() {
  return UNICODE_FUNCTIONS;
}
