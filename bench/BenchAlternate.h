// Runs our code and a peer library's on the same input in one benchmark,
// one after the other in every iteration, so that both see the same load of
// a shared machine; reports each side's median time and their ratio
// (ours / peer, below 1 when ours is faster), and our first round's time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline double BenchMedian(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

inline void BenchAlternate(benchmark::State& state, const std::function<void()>& ours,
                           const std::function<void()>& peer) {
  using Clock = std::chrono::steady_clock;
  auto timed = [](const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  std::vector<double> oursMs, peerMs, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double o, p;
    // Swap the order every round so neither side always runs on a warm cache.
    if (oursFirst) {
      o = timed(ours);
      p = timed(peer);
    } else {
      p = timed(peer);
      o = timed(ours);
    }
    oursFirst = !oursFirst;
    oursMs.push_back(o);
    peerMs.push_back(p);
    ratios.push_back(p > 0 ? o / p : 0.0);
  }
  // The first round apart: what a first call pays that later ones do not.
  if (!oursMs.empty()) state.counters["ours_first_ms"] = oursMs.front();
  state.counters["ours_ms"] = BenchMedian(oursMs);
  state.counters["peer_ms"] = BenchMedian(peerMs);
  state.counters["ratio"] = BenchMedian(ratios);
}
