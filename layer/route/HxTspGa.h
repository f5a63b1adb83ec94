// HxTspGa: a genetic search for a short order of n stops on a path from a
// fixed start (stop -1) to a fixed end (stop n). Subclasses give the
// distances, the per-generation callback and the leg crossing test.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

class HxTspGa {
public:
  HxTspGa() = default;
  virtual ~HxTspGa() = default;
  HxTspGa(const HxTspGa&) = delete;
  HxTspGa& operator=(const HxTspGa&) = delete;

  // Population size, elite count and mutation rounds; before Init.
  void SetParams(int population, int elite, int mutation);
  // Fixes the seeds of the generator (the engine reseeds at Init and at
  // every generation: from the seed and the generation, or without a seed
  // from the clock).
  void SetSeed(uint32_t seed);
  // 1 ready (random population, empty distance cache); 0 for n outside 3
  // to 4096 or no memory.
  int Init(int n);
  // 1 when every generation ran, 0 when OnGeneration stopped the run.
  int Run(int generations);
  // Tour 0 (n stops) into out (may be null) and its length.
  double GetBest(int* out) const;
  double TourLength(const int* tour);
  // D(a, b) for stops -1 to n, asked of GetDistance once.
  double CachedDistance(int a, int b);

  int GetStopCount() const { return m_nStops; }
  int GetPopulationSize() const { return m_nPopulation; }
  const int* GetTour(int index) const { return Tour(index); }

  virtual double GetDistance(int a, int b);
  // Non-zero to go on.
  virtual int OnGeneration(int generation);
  // Non-zero when leg a->b crosses leg c->d.
  virtual int Crosses(int a, int b, int c, int d);

protected:
  // Enters a distance before it is asked for (a subclass filling the cache in bulk).
  void SetCachedDistance(int a, int b, double d);

  void Select(int elite);
  void Crossover(int elite);
  void SubtourCrossover(int child, int a, int b);
  void Mutate(int elite, int rounds);
  void Untangle(int tour);
  int UntanglePass(int tour);

private:
  int* Tour(int index) { return m_tours.data() + static_cast<size_t>(index) * m_nStops; }
  const int* Tour(int index) const { return m_tours.data() + static_cast<size_t>(index) * m_nStops; }
  double& CacheEntry(int a, int b) { return m_cache[static_cast<size_t>(a + 1) * (m_nStops + 2) + (b + 1)]; }
  void Reseed(int point);
  int RandomBelow(int k);
  int RandomInRange(int lo, int hi);

  int m_nStops = 0;
  int m_nPopulation = 100;
  int m_nElite = 20;
  int m_nMutation = 5;
  std::vector<int> m_tours;
  std::vector<double> m_cache;
  double m_fBest = 0;
  int m_nSwapTries = 16;
  std::mt19937 m_random;
  int m_bSeeded = 0;
  uint32_t m_nSeed = 0;
};
