// Copying one file's bytes from an open file into another: the piece loop of
// every copy. Opening both files is the caller's (the road's, util/HxRoad.h:
// each beneath its folder, the copy written under a temporary name and put in
// place whole).
#pragma once

#include <cstdint>
#include <functional>

// Called after each piece with the bytes copied so far and the source's size;
// answers false to stop.
using FsCopyStep = std::function<bool(uint64_t copied, uint64_t size)>;

// Copies what is left of `in` (from its position) to `out` at its position,
// over short writes and interrupted calls; `size` is what the step is told.
// false (errno set, or a step that stopped the copy) when it did not finish.
bool FsCopyBytes(int in, int out, uint64_t size, const FsCopyStep& step = {});
