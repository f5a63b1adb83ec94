// The codec library's progress callback: first called with (-1, total), whose
// answer is the row mask; then at rows whose counter AND mask equals 1. A
// non-zero answer is acknowledged with (-99, 0) and the codec carries on.
#pragma once

using RasterProgress = int (*)(int done, int total);

struct RasterProgressState {
  RasterProgress fn = nullptr;
  int mask = 0;

  RasterProgressState() = default;
  explicit RasterProgressState(RasterProgress f) : fn(f) {}

  void Begin(int total) { mask = fn ? fn(-1, total) : 0; }
  void Row(int counter, int done, int total) {
    if (fn && mask != 0 && (counter & mask) == 1) {
      if (fn(done, total) != 0) fn(-99, 0);
    }
  }
  // Reports the row without the stop acknowledgement (codecs that ignore answers).
  void RowQuiet(int counter, int done, int total) {
    if (fn && mask != 0 && (counter & mask) == 1) fn(done, total);
  }
};
