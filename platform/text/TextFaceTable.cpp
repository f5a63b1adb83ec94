#include "platform/text/TextFaceTable.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/text/TextFontMap.h"
#include "platform/win/WinAsciiCase.h"
#include "platform/win/WinUtf8.h"

namespace {

// What fontconfig is asked for when neither the map nor an installed font of
// the face's own family answers.
constexpr const char* kPGothic = "IPAPGothic,Noto Sans CJK JP,IPAGothic";
constexpr const char* kSans = "DejaVu Sans,Liberation Sans";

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

// Family names as fontconfig compares them: blanks and ASCII case aside.
std::string FamilyKey(std::string_view name) {
  std::string key;
  for (char c : name)
    if (c != ' ') key += WinAsciiLower(c);
  return key;
}

bool HasFamily(FcPattern* match, const std::string& family) {
  const std::string want = FamilyKey(family);
  FcChar8* f = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &f) == FcResultMatch; ++i)
    if (f && FamilyKey(reinterpret_cast<const char*>(f)) == want) return true;
  return false;
}

// Fontconfig's best font for the families in a style. With `onlyFamily` set,
// only a font of that family counts.
bool FcFind(const std::vector<std::string>& families, const std::string* onlyFamily, bool bBold, bool bItalic,
            TextFontFile& out) {
  std::lock_guard<std::mutex> lock(FcLock());
  EnsureFc();
  FcPattern* pat = FcPatternCreate();
  for (const std::string& fam : families)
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
  FcBool embolden = FcFalse;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
                  (!onlyFamily || HasFamily(match, *onlyFamily));
  if (ok) {
    out = TextFontFile{};
    out.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
      out.family = reinterpret_cast<const char*>(family);
    out.index = index;
    // Fontconfig answers a bold asked of a font without one with the weight
    // asked for and "embolden".
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    out.bSynthBold = bBold && (weight < FC_WEIGHT_DEMIBOLD || embolden);
    out.bSynthItalic = bItalic && slant == FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
}

std::string StyleKey(const std::string& face, bool bBold, bool bItalic) {
  return face + (bBold ? "/bold" : "") + (bItalic ? "/italic" : "");
}

void SayChosen(const std::string& face, bool bBold, bool bItalic, const TextFontFile& file, const char* how) {
  std::string key = StyleKey(face, bBold, bItalic);
  WinAsciiMakeLower(key);
  TextLogOnce("fontconfig:" + key,
              "font map names no face \"" + StyleKey(face, bBold, bItalic) + "\": " + how + " \"" + file.path +
                  "\"" + (file.index ? " #" + std::to_string(file.index) : std::string()));
}

// A file of the map that can be read; a missing one is said once.
bool Readable(const TextFontFile& file) {
  if (::access(file.path.c_str(), R_OK) == 0) return true;
  TextLogOnce("missing:" + file.path, "font file \"" + file.path + "\" of the font map cannot be read");
  return false;
}

}  // namespace

std::vector<std::string> TextFaceCandidates(std::u16string_view name, BYTE charSet) {
  std::vector<std::string> out;
  if (!name.empty()) out.push_back(WinUtf8FromU16(name));  // an unpaired surrogate becomes U+FFFD
  // A Japanese face for the Japanese character set or a Japanese name, a
  // sans-serif face otherwise.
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
  const std::shared_ptr<const TextFontMap> map = TextCurrentFontMap();
  if (map->Resolve(name, bBold, bItalic, out) && Readable(out)) return true;
  const std::string utf8 = WinUtf8FromU16(name);
  // A face the map does not name: an installed font of that family, the
  // administrator's choice by installing it.
  if (!name.empty() && FcFind({utf8}, &utf8, bBold, bItalic, out)) {
    SayChosen(utf8, bBold, bItalic, out, "fontconfig chose");
    return true;
  }
  if (TextFontMapStandIn(*map, name, lf.lfCharSet, bBold, bItalic, out) && Readable(out)) return true;
  if (!FcFind(TextFaceCandidates(name, lf.lfCharSet), nullptr, bBold, bItalic, out)) return false;
  SayChosen(utf8, bBold, bItalic, out, "no stand-in either, fontconfig chose");
  return true;
}
