#include "platform/text/TextFaceTable.h"

#include <fontconfig/fontconfig.h>

#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/win/WinUtf8.h"
#include "platform/win/WinAsciiCase.h"

namespace {

struct FaceEntry {
  const char16_t* name;
  const char* families;  // comma-separated, best first
};

constexpr const char* kGothic = "IPAGothic,Noto Sans Mono CJK JP,Noto Sans CJK JP";
constexpr const char* kPGothic = "IPAPGothic,Noto Sans CJK JP,IPAGothic";
constexpr const char* kMincho = "IPAMincho,Noto Serif CJK JP";
constexpr const char* kPMincho = "IPAPMincho,Noto Serif CJK JP,IPAMincho";
constexpr const char* kSans = "Liberation Sans,DejaVu Sans";
constexpr const char* kSerif = "Liberation Serif,DejaVu Serif";
constexpr const char* kMono = "Liberation Mono,DejaVu Sans Mono";

// Windows face names (compared without case) and what stands for them here.
const FaceEntry kFaces[] = {
    {u"MS Gothic", kGothic},          {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", kGothic},
    {u"MS PGothic", kPGothic},        {u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", kPGothic},
    {u"MS UI Gothic", kPGothic},      {u"Meiryo", kPGothic},
    {u"\u30E1\u30A4\u30EA\u30AA", kPGothic}, {u"Meiryo UI", kPGothic},
    {u"Yu Gothic", kPGothic},         {u"\u6E38\u30B4\u30B7\u30C3\u30AF", kPGothic},
    {u"Yu Gothic UI", kPGothic},      {u"HGGothicE", kGothic},
    {u"MS Mincho", kMincho},          {u"\uFF2D\uFF33 \u660E\u671D", kMincho},
    {u"MS PMincho", kPMincho},        {u"\uFF2D\uFF33 \uFF30\u660E\u671D", kPMincho},
    {u"Yu Mincho", kPMincho},         {u"\u6E38\u660E\u671D", kPMincho},
    {u"HGMinchoE", kMincho},
    {u"Arial", kSans},                {u"Arial Narrow", kSans},
    {u"Tahoma", kSans},               {u"Verdana", kSans},
    {u"Segoe UI", kSans},             {u"MS Sans Serif", kSans},
    {u"Microsoft Sans Serif", kSans}, {u"MS Shell Dlg", kSans},
    {u"MS Shell Dlg 2", kSans},       {u"System", kSans},
    {u"Times New Roman", kSerif},     {u"Century", kSerif},
    {u"Century Schoolbook", kSerif},  {u"MS Serif", kSerif},
    {u"Georgia", kSerif},
    {u"Courier New", kMono},          {u"Courier", kMono},
    {u"Consolas", kMono},             {u"Lucida Console", kMono},
};

bool SameName(std::u16string_view a, std::u16string_view b) { return WinAsciiEqualsNoCase(a, b); }

void Split(const char* list, std::vector<std::string>& out) {
  std::string cur;
  for (const char* p = list;; ++p) {
    if (*p == ',' || !*p) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
}

bool HasNonAscii(std::u16string_view s) {
  for (char16_t c : s)
    if (c > 0x7F) return true;
  return false;
}

std::mutex& FcLock() {
  static std::mutex m;
  return m;
}

// Fontconfig's configuration is loaded on first use and let go at exit.
struct FcLife {
  FcLife() { FcInit(); }
  ~FcLife() { FcFini(); }
};

void EnsureFc() {
  static FcLife life;
}

}  // namespace

std::vector<std::string> TextFaceCandidates(std::u16string_view name, BYTE charSet) {
  std::vector<std::string> out;
  for (const FaceEntry& e : kFaces)
    if (SameName(name, e.name)) Split(e.families, out);
  if (!name.empty()) out.push_back(WinUtf8FromU16(name));  // an unpaired surrogate becomes U+FFFD
  // What is left to fontconfig: a Japanese face for the Japanese character
  // set or a Japanese name, a sans-serif face otherwise.
  if (charSet == SHIFTJIS_CHARSET || HasNonAscii(name))
    Split(kPGothic, out);
  else
    Split(kSans, out);
  return out;
}

bool TextFindFontFile(const LOGFONTW& lf, TextFontFile& out) {
  // The name is copied out: the record is packed and its characters may be unaligned.
  char16_t buf[LF_FACESIZE];
  std::memcpy(buf, reinterpret_cast<const char*>(&lf) + offsetof(LOGFONTW, lfFaceName), sizeof buf);
  size_t n = 0;
  while (n < LF_FACESIZE && buf[n]) ++n;
  std::u16string_view name(buf, n);
  if (!name.empty() && name[0] == u'@') name.remove_prefix(1);
  const bool bBold = lf.lfWeight >= 600;
  const bool bItalic = lf.lfItalic != 0;
  std::lock_guard<std::mutex> lock(FcLock());
  EnsureFc();
  FcPattern* pat = FcPatternCreate();
  for (const std::string& fam : TextFaceCandidates(name, lf.lfCharSet))
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, bItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    out.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
      out.family = reinterpret_cast<const char*>(family);
    out.index = index;
    out.bSynthBold = bBold && weight < FC_WEIGHT_DEMIBOLD;
    out.bSynthItalic = bItalic && slant == FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
}
