// True colour to palette indices: median-cut palettes, nearest-colour mapping
// with optional Floyd-Steinberg diffusion, and reduction to the fixed
// 16- and 256-colour palettes by ordered dithering or error diffusion.
#pragma once

#include "image/RasterDesc.h"

int RasterQuantize(int colours, RASTERDESC* src, RASTERDESC* dst, int type);
int RasterQuantize256(int colours, RASTERDESC* src, RASTERDESC* dst);
int RasterMedianCut(RASTERDESC* src, RASTERDESC* dst, int colours);
// Types 0 and 1 search an octree, 2 and 3 a sorted palette; 1 and 3 diffuse errors.
int RasterMapToPalette(RASTERDESC* src, RASTERDESC* dst, int type);
int RasterMapToPaletteDithered(RASTERDESC* src, RASTERDESC* dst);
// mode non-zero: the 256-colour palette; 0: the 16 colours.
int RasterOrderedDither(RASTERDESC* src, RASTERDESC* dst, int mode);
int RasterDiffuseDither(RASTERDESC* src, RASTERDESC* dst, int mode);
// The name the other half of the library calls the reduction by.
inline int RasterReduceColors(int colours, RASTERDESC* src, RASTERDESC* dst) {
  return RasterQuantize256(colours, src, dst);
}

// Table from a component value to a position in a list ordered largest
// first (values[pos] is the component at position pos): each value between two
// neighbouring distinct values points to the nearer one's end of its run.
void FillAxisTable(const int* values, int n, int table[256]);

// Shell sort (gaps 1, 4, 13, ...) of n items, largest key first.
template <class T, class Key>
void ShellSortDescending(T* items, int n, Key key) {
  int gap = 1;
  while (gap < n) gap = 3 * gap + 1;
  for (gap /= 3; gap > 0; gap /= 3) {
    for (int i = gap; i < n; ++i) {
      T v = items[i];
      int j = i;
      while (j >= gap && key(items[j - gap]) < key(v)) {
        items[j] = items[j - gap];
        j -= gap;
      }
      items[j] = v;
    }
  }
}
