// The round trip both drawing layers' KML harnesses run: any bytes read as a
// layer's KML, what was read written and read back without a crash, the
// elements the writer keeps coming back in the same number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "util/HxMemFile.h"

template <class Layer, class Kept>
void ShapeKmlRoundTrip(const uint8_t* data, size_t size, Kept&& kept) {
  Layer layer;
  if (!layer.ReadKmlMemory(data, size)) return;
  HxMemFile out;
  layer.WriteKml(&out);
  Layer back;
  back.ReadKmlMemory(out.GetBufferPtr(), static_cast<size_t>(out.GetLength()));
  if (back.GetElementCount() != kept(layer)) std::abort();
}
