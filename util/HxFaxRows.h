// The row coder of ITU-T T.4 and T.6 (Group 3 and Group 4 fax) that the G4
// codec and the TIFF fax codings share: run-length codes, and rows coded
// against a reference line. A 1 bit is white; bits run from the most
// significant bit of each byte; each row starts with a white run.
//
// A line's changes are the positions where the colour changes, starting with
// white, followed by three sentinels at the width; an all-white line is just
// the sentinels. Bits go out through put(code, length); they come in from a
// source with Peek(n) (the next n <= 24 bits, zeros past the end) and
// Consume(n).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/HxG4Tables.h"

// Lookup tables: the entry of the code the next bits start with, -1 for none.
struct HxFaxLookups {
  static constexpr int kRunBits = 13;
  static constexpr int kModeBits = 7;
  int16_t white[1 << kRunBits];
  int16_t black[1 << kRunBits];
  int16_t modes[1 << kModeBits];
};
const HxFaxLookups& HxFaxTables();

// Entries of kHxFaxModes.
enum HxFaxMode { kHxFaxV0 = 3, kHxFaxPass = 7, kHxFaxHorizontal = 8 };

// The changes of a row of width pixels.
void HxFaxRowChanges(const uint8_t* row, int width, std::vector<int>* changes);
// The first reference change after a0 of the colour's parity (even: to
// black), and the one after it. a0 only grows along a row, so the search
// starts near where the previous one ended (*hint, 0 at the row's start).
void HxFaxFindB(const std::vector<int>& ref, int a0, bool white, int* b1, int* b2, size_t* hint);
// Sets the bits [from, to) of a row to white.
void HxFaxSetWhite(uint8_t* row, int from, int to);

// One run of the colour: extended make-up codes for each 2560, a make-up
// code, then the terminating code.
template <class Put>
void HxFaxPutRun(Put&& put, int run, bool white) {
  const HxFaxCode* codes = white ? kHxFaxWhite : kHxFaxBlack;
  while (run >= 2560) {
    put(codes[103].code, codes[103].length);
    run -= 2560;
  }
  if (run >= 64) {
    const HxFaxCode& c = codes[63 + run / 64];
    put(c.code, c.length);
    run %= 64;
  }
  put(codes[run].code, codes[run].length);
}

// One row coded two-dimensionally against *ref (T.6, and T.4's 2-D rows);
// the row's changes become the reference (cur is scratch).
template <class Put>
void HxFaxEncodeRow2d(Put&& put, const uint8_t* row, int width, std::vector<int>* ref, std::vector<int>* cur) {
  HxFaxRowChanges(row, width, cur);
  auto mode = [&](int m) { put(kHxFaxModes[m].code, kHxFaxModes[m].length); };
  int a0 = -1;
  bool white = true;
  size_t ai = 0;  // index in cur of the first change after a0
  size_t hint = 0;
  while (a0 < width) {
    while (ai < cur->size() && (*cur)[ai] <= a0) ++ai;
    const int a1 = ai < cur->size() ? (*cur)[ai] : width;
    const int a2 = ai + 1 < cur->size() ? (*cur)[ai + 1] : width;
    int b1, b2;
    HxFaxFindB(*ref, a0, white, &b1, &b2, &hint);
    if (b2 < a1) {
      mode(kHxFaxPass);
      a0 = b2;
    } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
      mode(kHxFaxV0 - (a1 - b1));
      a0 = a1;
      white = !white;
    } else {
      mode(kHxFaxHorizontal);
      HxFaxPutRun(put, a1 - std::max(a0, 0), white);
      HxFaxPutRun(put, a2 - a1, !white);
      a0 = a2;
    }
  }
  ref->swap(*cur);
}

// One run of the colour; -1 for a code that is not in the tables, or make-up
// codes adding up to more than any row of the width needs.
template <class Source>
int HxFaxDecodeRun(Source& in, bool white, int width) {
  const HxFaxLookups& t = HxFaxTables();
  const int16_t* table = white ? t.white : t.black;
  const HxFaxCode* codes = white ? kHxFaxWhite : kHxFaxBlack;
  int run = 0;
  for (;;) {
    const int16_t e = table[in.Peek(HxFaxLookups::kRunBits)];
    if (e < 0) return -1;
    in.Consume(codes[e].length);
    run += codes[e].run;
    if (e < 64) return run;
    if (run > width + 2560) return -1;
  }
}

// What a two-dimensional row does with damaged coding.
enum class HxFaxDamage {
  // Fails the row (false) on a code that is not in the tables or a change
  // out of order; an end-of-line code (seven zero bits) ends the row early,
  // true, and keeps the reference line.
  Fail,
  // Mends the row: changes are held in order and inside the row; an
  // end-of-line code or a bad code ends the row (false), and the changes so
  // far become the reference line.
  Mend,
};

// One row decoded two-dimensionally against *ref into row (whose white runs
// are set; the caller clears it); the row's changes become the reference
// (cur is scratch).
template <class Source>
bool HxFaxDecodeRow2d(Source& in, uint8_t* row, int width, HxFaxDamage damage, std::vector<int>* ref,
                      std::vector<int>* cur) {
  const HxFaxLookups& t = HxFaxTables();
  const bool mend = damage == HxFaxDamage::Mend;
  const size_t capacity = static_cast<size_t>(width) + 2;
  cur->clear();
  int a0 = -1;
  bool white = true;
  size_t hint = 0;
  bool ok = true;
  while (a0 < width && !(mend && cur->size() >= capacity)) {
    const uint32_t peek = in.Peek(HxFaxLookups::kModeBits);
    const int mode = t.modes[peek];
    if (peek == 0 || mode < 0) {
      if (!mend) return peek == 0;
      ok = false;
      break;
    }
    in.Consume(kHxFaxModes[mode].length);
    const int start = std::max(a0, 0);
    int b1, b2;
    HxFaxFindB(*ref, a0, white, &b1, &b2, &hint);
    if (mode == kHxFaxPass) {
      if (!mend && b2 < start) return false;
      if (white) HxFaxSetWhite(row, start, std::min(b2, width));
      a0 = mend ? std::max(b2, a0 + 1) : b2;
    } else if (mode == kHxFaxHorizontal) {
      const int r1 = HxFaxDecodeRun(in, white, width);
      const int r2 = r1 < 0 ? -1 : HxFaxDecodeRun(in, !white, width);
      if (r2 < 0) {
        if (!mend) return false;
        ok = false;
        break;
      }
      const int a1 = std::min(width, start + r1), a2 = std::min(width, a1 + r2);
      if (white) HxFaxSetWhite(row, start, a1);
      else HxFaxSetWhite(row, a1, a2);
      cur->push_back(a1);
      cur->push_back(a2);
      a0 = mend ? std::max(a2, a0 + 1) : a2;
    } else {
      int a1 = b1 + kHxFaxV0 - mode;
      if (mend) a1 = std::min(std::max(a1, start), width);
      else if (a1 < start || a1 > width) return false;
      if (white) HxFaxSetWhite(row, start, a1);
      cur->push_back(a1);
      a0 = a1;
      white = !white;
    }
    if (!mend && cur->size() > capacity) return false;
  }
  ref->swap(*cur);
  ref->insert(ref->end(), 3, width);
  return ok;
}
