// The picture memory of the whole process: every picture the three classes
// draw takes its share of one budget before its canvas is made and gives it
// back when the picture is dropped (after it is encoded), whichever page
// thread draws it. A picture that finds the budget taken by the pictures of
// other pages waits a little for room ("SvApp" "PictureWaitMs"), then fails:
// its page's thread is told the server is busy (HxPageScope), and a page
// host answers that page with "service unavailable" and the reason. A
// picture larger than the whole budget fails at once. The budget is
// "SvApp" "PictureBudgetMB". A server reads both settings at start
// (PictureBudgetReadSettings) and keeps them; before that each picture
// reads them.
//
// Decoding shares the same budget: every decode of a picture file or of
// fetched bytes opens a RasterDecodeShare, and the decoder's pixel block,
// sized from the header, is taken from the budget before a row is decoded
// (RasterCreateImage reserves it while a share is open on the thread). A
// decode that finds no room in time fails with RASTER_ENOMEM and its reason
// (RasterDecodeRefusal); a page is not told the server is busy for it: the
// picture goes on without what could not be decoded.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

class PictureMemoryHold {
public:
  PictureMemoryHold() = default;
  ~PictureMemoryHold() { Release(); }
  PictureMemoryHold(PictureMemoryHold&& other) noexcept : m_bytes(other.m_bytes), m_owner(other.m_owner) {
    other.m_bytes = 0;
  }
  PictureMemoryHold& operator=(PictureMemoryHold&& other) noexcept;
  PictureMemoryHold(const PictureMemoryHold&) = delete;
  PictureMemoryHold& operator=(const PictureMemoryHold&) = delete;

  uint64_t Bytes() const { return m_bytes; }
  // Gives the share back (waiting pictures may go on).
  void Release();

private:
  // Only the budget hands out shares.
  friend bool ReserveBudgetBytes(uint64_t cost, bool decode, PictureMemoryHold* hold, std::u16string* reason,
                                 const std::u16string& what);
  uint64_t m_bytes = 0;
  // The thread that took the share (a decode does not wait for room only
  // its own thread's pictures could give back).
  std::thread::id m_owner;
};

// Reads "PictureBudgetMB" and "PictureWaitMs" now and keeps them for the
// process.
void PictureBudgetReadSettings();

// What a picture of width x height pixels at `bits` (8 or 24) holds at its
// peak: the canvas, the picture taken from it and the encoder's buffers.
uint64_t PictureMemoryCost(int width, int height, int bits);

// Takes the share of a picture; false with the reason (in `reason`) when
// the budget has no room for it in time or is smaller than the picture.
bool ReservePictureMemory(int width, int height, int bits, PictureMemoryHold* hold, std::u16string* reason);

// The bytes the pictures being drawn and decoded hold now (for tests and the log).
uint64_t PictureMemoryInUse();

// The share of one decode on the calling thread, from its first pixel block
// to the end of the decode (scopes nest: the outermost one holds the share).
class RasterDecodeShare {
public:
  RasterDecodeShare();
  ~RasterDecodeShare();
  RasterDecodeShare(const RasterDecodeShare&) = delete;
  RasterDecodeShare& operator=(const RasterDecodeShare&) = delete;

  // Takes `bytes` more for the decode open on this thread (none open: true,
  // nothing taken); false with the reason kept for RasterDecodeRefusal.
  static bool Take(uint64_t bytes, int width, int height);

private:
  RasterDecodeShare* m_outer;
  PictureMemoryHold m_hold;
};

// Why the last decode on this thread was refused by the budget (empty when
// it was not); a new share clears it.
std::u16string RasterDecodeRefusal();
