// Locale comparison: the texts are folded as the flags ask (width, kana
// type, case, non-spacing marks, symbols), then compared by ICU's collator
// of the user's locale at identical strength, so that kana type and width
// count unless folded away.
#include "util/HxTextMatch.h"

#include "util/HxKana.h"
#include "util/HxWideText.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kLess = 1, kEqual = 2, kGreater = 3;

// The user's locale as ICU takes it from the locale environment; the C/POSIX
// locale gets the root collation (the same choice as the string array sort).
std::string UserLocale() {
  const std::string loc = uloc_getDefault();
  char part[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_getVariant(loc.c_str(), part, sizeof part, &status);
  const bool posix = U_SUCCESS(status) && std::string_view(part) == "POSIX";
  status = U_ZERO_ERROR;
  const int32_t language = uloc_getLanguage(loc.c_str(), part, sizeof part, &status);
  return posix || U_FAILURE(status) || language == 0 ? std::string() : loc;
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator a thread (ICU collators are not shared between threads).
UCollator* ThreadCollator() {
  thread_local std::unique_ptr<UCollator, CollatorCloser> c;
  if (!c) {
    UErrorCode status = U_ZERO_ERROR;
    c.reset(ucol_open(UserLocale().c_str(), &status));
    if (U_FAILURE(status) || !c) {
      c.reset();
      return nullptr;
    }
    ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(c.get(), UCOL_STRENGTH, UCOL_IDENTICAL, &status);
    if (U_FAILURE(status)) {
      c.reset();
      return nullptr;
    }
  }
  return c.get();
}

// The text in the normal form, or false.
bool Normalize(const UNormalizer2* form, const std::u16string& s, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  out.resize(s.size() + 16);
  int32_t n = unorm2_normalize(form, s.data(), static_cast<int32_t>(s.size()), out.data(),
                               static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(n));
    n = unorm2_normalize(form, s.data(), static_cast<int32_t>(s.size()), out.data(), n, &status);
  }
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(n));
  return true;
}

void FoldKanaType(std::u16string& s) {
  for (char16_t& c : s) {
    if (c >= 0x30A1 && c <= 0x30F6) c = static_cast<char16_t>(c - 0x60);      // ァ..ヶ -> ぁ..ゖ
    else if (c == 0x30FD || c == 0x30FE) c = static_cast<char16_t>(c - 0x60);  // ヽヾ -> ゝゞ
  }
}

bool StripNonSpacing(std::u16string& s) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return false;
  std::u16string d;
  if (!Normalize(nfd, s, d)) return false;
  std::u16string kept;
  for (int32_t i = 0; i < static_cast<int32_t>(d.size());) {
    UChar32 c;
    U16_NEXT(d.data(), i, static_cast<int32_t>(d.size()), c);
    if (u_charType(c) != U_NON_SPACING_MARK) {
      if (U_IS_BMP(c)) kept += static_cast<char16_t>(c);
      else kept += {static_cast<char16_t>(U16_LEAD(c)), static_cast<char16_t>(U16_TRAIL(c))};
    }
  }
  std::u16string r;
  if (!Normalize(nfc, kept, r)) return false;
  s = std::move(r);
  return true;
}

// Spaces, punctuation and symbols.
void StripSymbols(std::u16string& s) {
  constexpr uint32_t symbolMask = U_GC_Z_MASK | U_GC_P_MASK | U_GC_S_MASK;
  std::erase_if(s, [](char16_t c) { return (U_GET_GC_MASK(c) & symbolMask) != 0; });
}

bool Fold(std::u16string& s, int flags) {
  if (flags & HX_CMP_IGNORESYMBOLS) StripSymbols(s);
  if (flags & HX_CMP_IGNOREWIDTH) s = HxFoldWidth(s);
  if (flags & HX_CMP_IGNOREKANATYPE) FoldKanaType(s);
  if (flags & HX_CMP_IGNORECASE) HxMakeLower(s);
  if (flags & HX_CMP_IGNORENONSPACE) return StripNonSpacing(s);
  return true;
}

int Collate(const std::u16string& a, const std::u16string& b) {
  UCollator* c = ThreadCollator();
  if (!c) return 0;
  const UCollationResult r =
      ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? kLess : (r == UCOL_EQUAL ? kEqual : kGreater);
}

// Word sort: hyphens and apostrophes weigh only when the texts are
// otherwise equal, so that "coop" and "co-op" sort together.
std::u16string WithoutHyphens(std::u16string s) {
  std::erase_if(s, [](char16_t c) { return c == u'-' || c == u'\''; });
  return s;
}

}  // namespace

int HxCompareText(const char16_t* a, const char16_t* b, int flags) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  if (HxIsDashLike(*a) && HxIsDashLike(*b)) {
    ++a;
    ++b;
  }
  std::u16string fa(HxView(a)), fb(HxView(b));
  if (!Fold(fa, flags) || !Fold(fb, flags)) return 0;
  if (!(flags & HX_CMP_STRINGSORT)) {
    const std::u16string wa = WithoutHyphens(fa), wb = WithoutHyphens(fb);
    if (wa.size() != fa.size() || wb.size() != fb.size()) {
      const int r = Collate(wa, wb);
      if (r != kEqual) return r;
    }
  }
  return Collate(fa, fb);
}
