#include "util/HxVariant.h"

#include <array>

namespace {

constexpr char16_t kFirst = 0x4E00, kLast = 0x9FFF;

// Representative of every character of the ideograph block; 0 for the
// characters outside every group. Built once, read-only afterwards.
const std::array<char16_t, kLast - kFirst + 1>& Representatives() {
  static const auto table = [] {
    std::array<char16_t, kLast - kFirst + 1> t{};
    char16_t rep = 0;
    for (const char16_t* p = kHxVariantGroups; *p; ++p) {
      if (*p == u' ') {
        rep = 0;
        continue;
      }
      if (*p < kFirst || *p > kLast) continue;
      if (!rep) rep = *p;
      t[*p - kFirst] = rep;
    }
    return t;
  }();
  return table;
}

char16_t GroupOf(char16_t c) { return c >= kFirst && c <= kLast ? Representatives()[c - kFirst] : 0; }

}  // namespace

char16_t HxVariantRepresentative(char16_t c) {
  const char16_t rep = GroupOf(c);
  return rep ? rep : c;
}

int HxSameVariant(char16_t a, char16_t b) {
  if (a == b) return 1;
  // The last pair found equal, kept per thread.
  thread_local char16_t lastA = 0, lastB = 0;
  if ((a == lastA && b == lastB) || (a == lastB && b == lastA)) return lastA != 0;
  const char16_t ga = GroupOf(a), gb = GroupOf(b);
  if (!ga || !gb || ga != gb) return 0;
  lastA = a;
  lastB = b;
  return 1;
}

int HxSameVariantText(const char16_t* a, const char16_t* b) {
  if (!a || !b) return 0;
  return HxSameVariant(a[0], b[0]);
}
