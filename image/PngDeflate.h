// A deflate encoder made for the rows of map pictures: one greedy pass that
// looks first where such rows repeat themselves (the byte before, the pixel
// before, the row above), then at the last place four bytes were seen, with
// dynamic Huffman blocks (stored ones where they would be larger). Runs of
// one colour and rows filtered to zeros, most of a map's bytes, go by at a
// few bytes a compare, where a general deflater walks them position by
// position; its streams come to a few per cent more bytes than libdeflate's
// level 6 on map pictures (bench/PngEncodeBench, BM_RowDeflate).
#pragma once

#include <cstddef>
#include <cstdint>

// The raw deflate stream of in[0, size) into out (room bytes): its size, or
// 0 where it does not fit. pixelBytes and rowBytes (0: unknown) say where
// a byte's likely repeats lie. The stream ends with a final block; with
// last false it ends instead with its last block's final bit clear and an
// empty stored block, on a byte, so that another stream may follow it as
// one (zlib's sync flush).
size_t PngDeflateRows(const uint8_t* in, size_t size, int pixelBytes, int rowBytes, bool last, uint8_t* out,
                      size_t room);
