/*
 * Turns one mesh's soil and level into base fertiliser amounts (fields 8 to 11) and top-dressing
 * amounts (fields 12 to 15), and counts equal results for a summary. The base step runs first
 * because one top-dressing mode makes up what the base left short. Parameter fields 17 and 18
 * carry maxima from mesh to mesh, so they build up only when each call gets the same record.
 */
#include "server/Fertiliser.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "util/HxFormat.h"

int SehiRound(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return 0;
  return static_cast<int>(std::lround(value));
}

namespace {

// a / (percent / 100), 0 for a percentage of 0.
int SehiProduct(double amount, double percent) { return percent == 0 ? 0 : SehiRound(amount / (percent / 100)); }
// Undoes SehiProduct up to rounding: 8 at 16 percent needs 50 of product, and 16 percent of 50 is
// 8.
int SehiShare(double amount, double percent) { return SehiRound(amount * percent / 100); }

}  // namespace

int SehiCalcMesh(SehiParams& P, SehiMesh& m, const SehiTables& t) {
  const auto& p = P.p;
  const int crop = P.I(0);
  int stdAmount = 0;
  if (!t.standard || !t.standard(crop, m.soil, stdAmount)) return 1;
  // A level that rounds to 0 or less takes the standard amount. Higher levels need the nitrogen
  // table, which is asked for crops 4 and 6 only, with levels above 11 read as 11.
  auto tableAmount = [&](int& amount) {
    const int level = SehiRound(m.level);
    if (level <= 0) return amount = stdAmount, true;
    if (crop != 6 && crop != 4) return false;
    return t.nitrogen && t.nitrogen(crop, stdAmount, level <= 11 ? level : 11, amount);
  };
  int errors = 0;
  const int baseMode = P.I(2);
  if (baseMode == 1) {
    if (P.I(3) == 1) {
      int a = 0;
      if (!tableAmount(a)) return errors + 1;
      m.Set(8, SehiProduct(a, p[4]));
      m.Set(9, a);
      m.Set(10, SehiShare(m.f[8], p[5]));
      m.Set(11, SehiShare(m.f[8], p[6]));
      P.p[17] = std::max(P.p[17], static_cast<double>(SehiProduct(stdAmount, p[4])));
    } else {
      // The top dressing still runs after this error, so a failure there can bring the count to 2.
      ++errors;
    }
  } else if (baseMode == 2) {
    const int fixed = P.I(7);
    m.Set(8, fixed);
    P.p[17] = fixed;
    m.Set(9, SehiShare(fixed, p[4]));
    m.Set(10, SehiShare(fixed, p[5]));
    m.Set(11, SehiShare(fixed, p[6]));
  }
  const int f9 = m.f[9], f10 = m.f[10], f11 = m.f[11];
  auto topShares = [&](int amount) {
    m.Set(12, amount);
    m.Set(13, SehiShare(amount, p[11]));
    m.Set(14, SehiShare(amount, p[12]));
    m.Set(15, SehiShare(amount, p[13]));
  };
  switch (P.I(9)) {
    case 1: {
      if (baseMode != 2) return errors + 1;
      int b = 0;
      if (!tableAmount(b)) return errors + 1;
      m.Set(12, SehiProduct(b, p[11]));
      m.Set(13, b);
      m.Set(14, SehiShare(m.f[12], p[12]));
      m.Set(15, SehiShare(m.f[12], p[13]));
      P.p[18] = std::max(P.p[18], static_cast<double>(SehiProduct(stdAmount, p[11])));
      break;
    }
    case 2: {
      const int fixed = P.I(14);
      topShares(fixed);
      P.p[18] = fixed;
      break;
    }
    case 3: {
      const int basis = P.I(15);
      const int have = basis == 1 ? f9 : basis == 2 ? f10 : f11;
      const double percent = basis == 1 ? p[11] : basis == 2 ? p[12] : p[13];
      // With a target of 10, 4 from the base and 20 percent content, 6 is missing and 30 of
      // product supplies it. Less than 1 missing gives a top dressing of 0.
      const double missing = p[16] - have;
      int top = 0;
      if (missing >= 1) {
        top = SehiProduct(missing, percent);
        P.p[18] = std::max(P.p[18], static_cast<double>(top));
      }
      topShares(top);
      break;
    }
    default: break;
  }
  return errors;
}

// Two meshes with one key and one with another give two lines, ending in 2 and 1.
std::u16string SehiSummary(const std::vector<std::array<int, 8>>& meshes) {
  std::map<std::array<int, 8>, int> counts;
  for (const auto& key : meshes) ++counts[key];
  // By the base product amount; equal amounts in the order of their keys.
  std::vector<std::pair<std::array<int, 8>, int>> lines(counts.begin(), counts.end());
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first[0] < b.first[0]; });
  std::u16string out;
  for (const auto& [k, n] : lines)
    out += HxFormat(u"%d,%d,%d,%d,%d,%d,%d,%d,%d\n", k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], n);
  return out;
}
