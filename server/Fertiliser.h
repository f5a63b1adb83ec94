// The variable-rate fertiliser calculation of one soil-map mesh: the base
// fertiliser and the top dressing from the run's parameters, the standard
// amounts and the nitrogen table; and the summary of the computed meshes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// The parameter record by field index (0..18); fields 17 and 18 collect the
// largest base and top-dressing product amounts of the run.
struct SehiParams {
  std::array<double, 19> p{};
  int I(int n) const { return static_cast<int>(p[static_cast<size_t>(n)]); }
};

// One mesh: its soil code and level, and fields 8..15 with the ones written.
struct SehiMesh {
  int soil = 0;
  double level = 0;
  std::array<int, 16> f{};
  std::array<bool, 16> written{};
  void Set(int n, int v) { f[static_cast<size_t>(n)] = v, written[static_cast<size_t>(n)] = true; }
};

struct SehiTables {
  // The standard amount of (crop, soil); false when the table has no record.
  std::function<bool(int crop, int soil, int& amount)> standard;
  // The nitrogen amount at a level 1..11 in the crop's column (for crop 6
  // the column named after the standard amount); false when the crop has no
  // column or the table no record.
  std::function<bool(int crop, int standardAmount, int level, int& amount)> nitrogen;
};

// Rounds half away from zero; 0 for a value that is no finite int.
int SehiRound(double value);
// Computes one mesh; the number of errors it counted (0, 1 or 2).
int SehiCalcMesh(SehiParams& params, SehiMesh& mesh, const SehiTables& tables);
// "f8,...,f15,count\n" lines of the distinct keys, by base product amount.
std::u16string SehiSummary(const std::vector<std::array<int, 8>>& meshes);
