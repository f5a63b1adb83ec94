// Locale comparison: the texts are folded as the flags ask (width, kana
// type, case, non-spacing marks, symbols), then compared by ICU's collator
// of the user's locale at identical strength, so that kana type and width
// count unless folded away.
#include "util/HxTextMatch.h"

#include "util/HxKana.h"
#include "util/HxWideText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kLess = 1, kEqual = 2, kGreater = 3;

// The user's locale as ICU takes it from the locale environment; the C/POSIX
// locale gets the root collation (the same choice as the string array sort).
icu::Locale UserLocale() {
  icu::Locale loc = icu::Locale::getDefault();
  if (std::string_view(loc.getVariant()) == "POSIX" || *loc.getLanguage() == 0) loc = icu::Locale::getRoot();
  return loc;
}

// One collator a thread (ICU collators are not shared between threads).
icu::Collator* ThreadCollator() {
  thread_local std::unique_ptr<icu::Collator> c;
  if (!c) {
    UErrorCode status = U_ZERO_ERROR;
    c.reset(icu::Collator::createInstance(UserLocale(), status));
    if (U_FAILURE(status) || !c) {
      c.reset();
      return nullptr;
    }
    c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    c->setAttribute(UCOL_STRENGTH, UCOL_IDENTICAL, status);
    if (U_FAILURE(status)) {
      c.reset();
      return nullptr;
    }
  }
  return c.get();
}

void FoldKanaType(std::u16string& s) {
  for (char16_t& c : s) {
    if (c >= 0x30A1 && c <= 0x30F6) c = static_cast<char16_t>(c - 0x60);      // ァ..ヶ -> ぁ..ゖ
    else if (c == 0x30FD || c == 0x30FE) c = static_cast<char16_t>(c - 0x60);  // ヽヾ -> ゝゞ
  }
}

bool StripNonSpacing(std::u16string& s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString d = nfd->normalize(icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())), status);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < d.length();) {
    const UChar32 c = d.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  const icu::UnicodeString r = nfc->normalize(kept, status);
  if (U_FAILURE(status)) return false;
  s.assign(r.getBuffer(), static_cast<size_t>(r.length()));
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
  icu::Collator* c = ThreadCollator();
  if (!c) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = c->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) return 0;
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
