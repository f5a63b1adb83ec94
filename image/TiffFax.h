// The bilevel codings of TIFF: Modified Huffman rows (compression 2), ITU-T
// T.4 one- and two-dimensional rows (compression 3, read only) and ITU-T T.6
// (compression 4). Rows exchanged with the coder have a set bit for white;
// bits run from the most significant bit of each byte. Each strip or tile is
// coded alone, starting from an all-white reference line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes `rows` rows of `width` pixels from one strip or tile into out, rows
// rowBytes apart. compression 2, 3 (t4Options bit 0: two-dimensional rows)
// or 4. Rows the data does not reach stay black. 0, or -6 for coded data
// that cannot be decoded.
int FaxDecodeRows(const uint8_t* data, size_t size, int compression, uint32_t t4Options, int width, int rows,
                  uint8_t* out, size_t rowBytes);

// Appends the coded rows of one strip: compression 2 (each row padded to a
// byte) or 4 (ended by EOFB and padded to a byte).
void FaxEncodeRows(const uint8_t* rows, size_t rowBytes, int width, int count, int compression,
                   std::vector<uint8_t>* out);
