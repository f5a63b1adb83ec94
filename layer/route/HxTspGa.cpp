// The genetic tour engine: elite selection of distinct tours, subtour
// crossover between elite parents, crossing removal by 2-opt reversals and
// random swaps, over a cache of directed stop-to-stop distances.
#include "layer/route/HxTspGa.h"

#include <algorithm>
#include <new>

#include "platform/win/WinTime.h"

namespace {

// Marks a cache entry whose distance has not been asked for yet. CachedDistance tests with <=, so
// a real distance of -9999 or less would never count as cached.
constexpr double kUnknownDistance = -9999.0;

// The selection's sort record: tour number and length.
struct __LEN_ID {
  int id;
  double length;
};

}  // namespace

void HxTspGa::SetParams(int population, int elite, int mutation) {
  m_nPopulation = population;
  m_nElite = elite;
  m_nMutation = mutation;
}

void HxTspGa::SetSeed(uint32_t seed) {
  m_bSeeded = 1;
  m_nSeed = seed;
}

// With a seed, each point gets a start of its own (point 0 the seed itself, the sum wrapping at 32
// bits), so a generation's random numbers don't depend on how many the earlier ones drew.
void HxTspGa::Reseed(int point) {
  m_random.seed(m_bSeeded ? m_nSeed + static_cast<uint32_t>(point) * 2654435761u : GetTickCount());
}

int HxTspGa::RandomBelow(int k) { return k > 0 ? static_cast<int>(m_random() % static_cast<uint32_t>(k)) : 0; }

int HxTspGa::RandomInRange(int lo, int hi) { return hi - lo + 1 <= 0 ? lo : lo + RandomBelow(hi - lo + 1); }

int HxTspGa::Init(int n) {
  if (n < 3 || n > 4096 || m_nPopulation < 1) return 0;
  try {
    // Tours 0 to P - 1 are the population; those from P on are scratch, which Select, UntanglePass
    // and Mutate overwrite freely.
    std::vector<int> tours(static_cast<size_t>(2) * m_nPopulation * n + n, 0);
    // Indices run from -1 (before the first stop) to n (after the last), hence n + 2 each way. The
    // cache starts unknown again here, so distances given through SetCachedDistance must follow
    // Init.
    std::vector<double> cache(static_cast<size_t>(n + 2) * (n + 2), kUnknownDistance);
    // Swapped in only once both allocations have succeeded; a failed Init leaves the previous
    // tours and cache in place.
    m_tours.swap(tours);
    m_cache.swap(cache);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_nStops = n;
  m_fBest = 0;
  Reseed(0);
  for (int i = 0; i < m_nPopulation; ++i) {
    int* t = Tour(i);
    for (int k = 0; k < n; ++k) t[k] = k;
    for (int k = 1; k < n; ++k) {
      const int r = RandomBelow(k + 1);
      if (r != k) std::swap(t[k], t[r]);
    }
  }
  return 1;
}

int HxTspGa::Run(int generations) {
  if (m_nStops < 3) return 0;
  for (int g = 0; g < generations; ++g) {
    Reseed(g + 1);
    Select(m_nElite);
    // Runs after Select, so tour 0 and m_fBest are already the current best, also when a 0 from
    // here ends the run.
    if (!OnGeneration(g)) return 0;
    Crossover(m_nElite);
    Mutate(m_nElite, m_nMutation);
  }
  // The last generation's children and swaps are not ranked yet; without this, tour 0 and m_fBest
  // could miss a shorter one.
  Select(m_nElite);
  OnGeneration(generations);
  return 1;
}

double HxTspGa::GetBest(int* out) const {
  if (out && m_nStops > 0) std::copy(Tour(0), Tour(0) + m_nStops, out);
  return m_fBest;
}

double HxTspGa::CachedDistance(int a, int b) {
  double& entry = CacheEntry(a, b);
  if (entry <= kUnknownDistance) entry = GetDistance(a, b);
  return entry;
}

void HxTspGa::SetCachedDistance(int a, int b, double d) {
  if (m_nStops > 0 && a >= -1 && b >= -1 && a <= m_nStops && b <= m_nStops) CacheEntry(a, b) = d;
}

// The path is open, not a loop: for n = 3 the tour 2 0 1 measures (-1,2) + (2,0) + (0,1) + (1,3).
double HxTspGa::TourLength(const int* t) {
  const int n = m_nStops;
  double length = CachedDistance(-1, t[0]);
  for (int k = 0; k + 1 < n; ++k) length += CachedDistance(t[k], t[k + 1]);
  return length + CachedDistance(t[n - 1], n);
}

double HxTspGa::GetDistance(int, int) { return 0.0; }
int HxTspGa::OnGeneration(int) { return 0; }
int HxTspGa::Crosses(int, int, int, int) { return 0; }

void HxTspGa::Select(int e) {
  const int P = m_nPopulation, n = m_nStops;
  std::vector<__LEN_ID> sorted(static_cast<size_t>(P));
  for (int i = 0; i < P; ++i) sorted[i] = {i, TourLength(Tour(i))};
  // Stable, so tours of equal length keep their order and a seeded run repeats exactly.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const __LEN_ID& a, const __LEN_ID& b) { return a.length < b.length; });
  m_fBest = sorted[0].length;
  const int want = std::min(e, P);
  std::vector<int> chosen{sorted[0].id};
  for (int k = 1; k < P && static_cast<int>(chosen.size()) < want; ++k) {
    const int* t = Tour(sorted[k].id);
    bool repeat = false;
    for (int c : chosen)
      if (std::equal(t, t + n, Tour(c))) {
        repeat = true;
        break;
      }
    if (!repeat) chosen.push_back(sorted[k].id);
  }
  // Through the scratch half, so that chosen tours never overwrite each other.
  for (size_t k = 0; k < chosen.size(); ++k) std::copy(Tour(chosen[k]), Tour(chosen[k]) + n, Tour(P + static_cast<int>(k)));
  // Slots past the chosen ones keep their old tours. With fewer than e distinct tours, the rest of
  // the elite slots therefore hold repeats.
  for (size_t k = 0; k < chosen.size(); ++k) std::copy(Tour(P + static_cast<int>(k)), Tour(P + static_cast<int>(k)) + n, Tour(static_cast<int>(k)));
}

void HxTspGa::Crossover(int e) {
  e = std::min(e, m_nPopulation);
  if (e <= 1) return;
  for (int i = e; i < m_nPopulation; ++i) {
    const int a = RandomBelow(e);
    int b = RandomBelow(e);
    for (int tries = 0; a == b && tries < 10; ++tries) b = RandomBelow(e);
    // The elite may be so small that ten redraws still give the same parent; the slot then keeps
    // its old tour.
    if (a == b) continue;
    SubtourCrossover(i, a, b);
    Untangle(i);
  }
}

// Grows a path from a random stop d, backwards through A and forwards through B, each side closing
// at the first stop already taken. With A = 0 1 2 3 4, B = 2 4 1 0 3 and d = 2, A gives 1 and 0, B
// gives 4, and the missing 3 goes last: 0 1 2 4 3.
void HxTspGa::SubtourCrossover(int child, int A, int B) {
  const int n = m_nStops;
  const int* ta = Tour(A);
  const int* tb = Tour(B);
  const int d = RandomBelow(n);
  int i = static_cast<int>(std::find(ta, ta + n, d) - ta);
  int j = static_cast<int>(std::find(tb, tb + n, d) - tb);
  std::vector<int> front, back{d};  // the new tour: front reversed, then back
  std::vector<unsigned char> in(static_cast<size_t>(n), 0);
  in[d] = 1;
  bool openA = true, openB = true;
  for (int step = 0; step < 2 * n && (openA || openB); ++step) {
    i = i == 0 ? n - 1 : i - 1;
    j = j == n - 1 ? 0 : j + 1;
    if (openA) {
      if (in[ta[i]]) {
        openA = false;
      } else {
        in[ta[i]] = 1;
        front.push_back(ta[i]);
      }
    }
    if (openB) {
      if (in[tb[j]]) {
        openB = false;
      } else {
        in[tb[j]] = 1;
        back.push_back(tb[j]);
      }
    }
  }
  std::vector<int> made(front.rbegin(), front.rend());
  made.insert(made.end(), back.begin(), back.end());
  std::vector<int> missing;
  for (int s = 0; s < n; ++s)
    if (!in[s]) missing.push_back(s);
  while (!missing.empty()) {
    const int r = RandomBelow(static_cast<int>(missing.size()));
    made.push_back(missing[r]);
    missing.erase(missing.begin() + r);
  }
  std::copy(made.begin(), made.end(), Tour(child));
}

void HxTspGa::Untangle(int t) {
  if (!UntanglePass(t)) return;
  for (int k = 0; k < 100 && UntanglePass(t); ++k) {
  }
}

int HxTspGa::UntanglePass(int index) {
  const int n = m_nStops;
  int* t = Tour(index);
  int* candidate = Tour(m_nPopulation);
  int improved = 0;
  for (int i = -1; i < n; ++i) {
    const int a = i < 0 ? -1 : t[i];
    const int b = i == n - 1 ? n : t[i + 1];
    // Starting at i + 2 keeps the two legs from sharing a stop.
    for (int j = i + 2; j < n; ++j) {
      const int c = t[j];
      const int d = j == n - 1 ? n : t[j + 1];
      if (!Crosses(a, b, c, d)) continue;
      std::copy(t, t + n, candidate);
      // Legs a-b and c-d become a-c and b-d: with i = 0 and j = 3, 0 1 2 3 4 turns into 0 3 2 1 4.
      std::reverse(candidate + i + 1, candidate + j + 1);
      // Distances are directed, so the reversed stretch may cost more than the crossing saved; the
      // whole tour is measured again.
      if (TourLength(candidate) < TourLength(t)) {
        std::copy(candidate, candidate + n, t);
        improved = 1;
        // b is out of date once t has changed, so the scan goes on with the next i.
        break;
      }
    }
  }
  return improved;
}

void HxTspGa::Mutate(int e, int rounds) {
  const int P = m_nPopulation, n = m_nStops;
  e = std::max(e, 0);
  if (e >= P) return;  // no tour outside the elite to change
  int* scratch = Tour(P);
  for (int k = 0; k < rounds; ++k) {
    // Draws only from e to P - 1, which leaves the elite tours untouched.
    const int m = RandomInRange(e, P - 1);
    int* t = Tour(m);
    double best = TourLength(t);
    for (int tries = 0; tries < m_nSwapTries; ++tries) {
      const int x = RandomBelow(n), y = RandomBelow(n);
      if (x == y) continue;
      std::copy(t, t + n, scratch);
      std::swap(scratch[x], scratch[y]);
      const double length = TourLength(scratch);
      // Only a shorter tour is kept, so a mutation never makes one longer.
      if (length < best) {
        std::copy(scratch, scratch + n, t);
        best = length;
      }
    }
  }
}
