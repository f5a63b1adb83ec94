// URL encoding of narrow text (see HxUrlBytes.h).
#include "util/HxUrlBytes.h"

#include <cstdio>

#include "util/HxCodePage.h"

namespace {

bool IsKept(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
         b == '.' || b == '_';
}

// Three characters and the terminating NUL fill hex exactly; since b is unsigned, 0x83 prints as
// %83 and is not sign-extended.
void AppendEscape(std::string& out, unsigned char b) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%%%02X", b);
  out += hex;
}

}  // namespace

std::string HxUrlEncodeNarrow(const std::string& narrow, uint32_t codePage) {
  std::string out;
  // Three characters for each byte is the worst case, so the appends need no reallocation.
  out.reserve(narrow.size() * 3);
  for (size_t i = 0; i < narrow.size(); ++i) {
    const auto b = static_cast<unsigned char>(narrow[i]);
    if (HxIsLeadByte(codePage, b) && i + 1 < narrow.size()) {
      AppendEscape(out, b);
      // The increment consumes the trail byte here, so the loop does not judge it on its own.
      AppendEscape(out, static_cast<unsigned char>(narrow[++i]));
    } else if (IsKept(b)) {
      out += static_cast<char>(b);
    } else {
      AppendEscape(out, b);
    }
  }
  return out;
}
