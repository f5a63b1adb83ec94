// A deflate encoder made for the rows of map pictures: one greedy pass that
// looks first where such rows repeat themselves (the byte before, the pixel
// before, the row above), then at the last place four bytes were seen, with
// dynamic Huffman blocks (stored ones where they would be larger). Runs of
// one colour and rows filtered to zeros, most of a map's bytes, go by at a
// few bytes a compare, where a general deflater walks them position by
// position; its streams come to 3-14 % more bytes than libdeflate's level 6
// on map pictures in 0.1-0.55 of its time (bench/PngEncodeBench, BM_RowDeflate).
#pragma once

#include <cstddef>
#include <cstdint>

// Where the bytes of a picture's rows lie: the bytes of a pixel, and for
// each pass (one, or Adam7's seven) where its rows begin among all the
// rows' bytes and the bytes of each of its rows, filter byte included.
struct PngRowLayout {
  int pixelBytes = 1;
  int passes = 0;
  size_t passBegin[7] = {};
  int passRowBytes[7] = {};
};

// The raw deflate stream of in[0, size), the rows' bytes from `offset` on,
// into out (room bytes): its size, or 0 where it does not fit. The stream
// ends with a final block; with last false it ends instead with its last
// block's final bit clear and an empty stored block, on a byte, so that
// another stream may follow it as one (zlib's sync flush).
size_t PngDeflateRows(const uint8_t* in, size_t size, size_t offset, const PngRowLayout& layout, bool last,
                      uint8_t* out, size_t room);
