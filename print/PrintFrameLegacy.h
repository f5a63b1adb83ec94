// The older print frame records: one fixed record with narrow texts, 5136
// bytes (older pens of 164 bytes) or 5192 bytes (extended pens of 192
// bytes). Read and converted, never written. The pen slots of the 5192-byte
// form carry memory references of the program that wrote them; they are
// zeroed on conversion and never used.
#pragma once

#include <array>
#include <cstdint>

class CFile;
class PrintFrameInfo;

constexpr int32_t kLegacyFrameV1Size = 5136;
constexpr int32_t kLegacyFrameV2Size = 5192;

using LegacyFrameV1 = std::array<uint8_t, kLegacyFrameV1Size>;
using LegacyFrameV2 = std::array<uint8_t, kLegacyFrameV2Size>;

// A record to read into: zero, with its size (both spaces zero).
LegacyFrameV1 NewLegacyFrameV1();
LegacyFrameV2 NewLegacyFrameV2();

void LegacyFrameV1ToV2(const LegacyFrameV1& in, LegacyFrameV2& out);
void LegacyFrameV2ToInfo(const LegacyFrameV2& in, PrintFrameInfo& out);
void LegacyFrameV1ToInfo(const LegacyFrameV1& in, PrintFrameInfo& out);

// One legacy record at the file's position into `out`; 1 read, 0 (out
// unchanged) for a short record or a leading size of neither form.
int ReadLegacyFrame(CFile* file, PrintFrameInfo& out);
