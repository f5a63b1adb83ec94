// The print layouts of the older project files: one fixed record of the
// title, the printer device blocks and the three settings records, their
// frames in the older fixed form.
#include <algorithm>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "print/KvtPrintInfo.h"
#include "print/PrintFrameInfo.h"
#include "print/PrintFrameLegacy.h"
#include "util/HxFieldBytes.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

namespace {

// (The layout's own header and settings sizes are those of the current form.)
constexpr int32_t kLegacyHeaderSize = 208, kLegacyRecordSize = 30808;
constexpr size_t kTextBytes = 260;
// A stored title longer than this is not taken whole.
constexpr int32_t kTitleMax = 64 * 1024;

template <class T>
T At(const std::vector<uint8_t>& r, size_t offset) {
  return HxFieldAt<T>(r.data(), offset);
}

std::u16string TextAt(const std::vector<uint8_t>& r, size_t offset) { return HxNarrowField(r.data() + offset, kTextBytes); }

HxRotRect RectAt(const std::vector<uint8_t>& r, size_t offset) {
  HxRotRect out;
  out.cx = At<double>(r, offset), out.cy = At<double>(r, offset + 8), out.width = At<double>(r, offset + 16);
  out.height = At<double>(r, offset + 24), out.angle = At<double>(r, offset + 32);
  return out;
}

// The frame of a settings record from its older fixed form.
void FrameAt(const std::vector<uint8_t>& r, size_t offset, PrintFrameRecord& target) {
  LegacyFrameV1 legacy = NewLegacyFrameV1();
  std::memcpy(legacy.data(), r.data() + offset, legacy.size());
  PrintFrameInfo info;
  LegacyFrameV1ToInfo(legacy, info);
  if (auto* frame = dynamic_cast<PrintFrameInfo*>(&target)) {
    frame->Copy(info);
  } else if (auto* raw = dynamic_cast<RawPrintFrame*>(&target)) {
    HxMemFile out;
    info.Write(&out);
    const BYTE* p = out.GetBufferPtr();
    raw->SetBytes(std::vector<uint8_t>(p, p + out.GetLength()));
  }
}

// The view settings every record holds in one run: ready flag, view
// rectangle, menu centre mode, next menu, frame mode and the file text.
struct LegacyView {
  int32_t ready, centerMode, nextMenu, frameMode;
  HxRotRect rect;
  std::u16string text;
};

LegacyView ViewAt(const std::vector<uint8_t>& r, size_t at) {
  return {At<int32_t>(r, at), At<int32_t>(r, at + 44), At<int32_t>(r, at + 48), At<int32_t>(r, at + 52),
          RectAt(r, at + 4), TextAt(r, at + 56)};
}

// The bytes of a header entry (length, offset from the header's start), as
// many of them as the file holds, in a zeroed buffer of at least 260 bytes;
// `present` gets the count read. False when nothing of it lies in the file.
bool ReadEntry(CFile* file, uint64_t start, int32_t length, int32_t offset, std::vector<uint8_t>& out,
               size_t& present) {
  if (length <= 0 || offset < 0 || !DocSeekBlock(file, start, offset, 1)) return false;
  present = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), DocRemaining(file)));
  out.assign(std::max<size_t>(present, 256) + 4, 0);
  DocReadExact(file, out.data(), present);
  return true;
}

}  // namespace

int KvtPrintInfo::ReadLegacy(CFile* file, int* error) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  std::vector<uint8_t> h(kLegacyHeaderSize), r(kLegacyRecordSize);
  if (!DocReadExact(file, h.data(), h.size()) || At<int32_t>(h, 0) != kLegacyHeaderSize) {
    if (error) *error = 102;
    return 0;
  }
  if (!DocReadExact(file, r.data(), r.size()) || At<int32_t>(r, 0) != kLegacyRecordSize) return 0;
  const uint64_t end = file->GetPosition();

  std::vector<uint8_t> title;
  size_t titleBytes = 0;
  const int32_t titleLength = std::min(At<int32_t>(h, 16), kTitleMax);
  if (ReadEntry(file, start, titleLength, At<int32_t>(h, 20), title, titleBytes))
    SetTitle(HxNarrowField(title.data(), title.size()));
  // The printer device records in their narrow forms, both or neither; the
  // conversions take no more than the bytes read.
  std::vector<uint8_t> mode, names;
  size_t modeBytes = 0, nameBytes = 0;
  if (ReadEntry(file, start, At<int32_t>(h, 24), At<int32_t>(h, 28), mode, modeBytes) &&
      ReadEntry(file, start, At<int32_t>(h, 32), At<int32_t>(h, 36), names, nameBytes)) {
    SetDevModeLegacy(mode.data(), modeBytes);
    SetDevNamesLegacy(names.data(), nameBytes);
  }
  file->Seek(static_cast<int64_t>(end), CFile::begin);

  m_nCurType = At<int32_t>(r, 4);
  m_nPrintView = At<int32_t>(r, 8);
  WinPrintInfo& w = m_win;
  w.ScaleDenomi = At<double>(r, 280), w.SizeX = At<double>(r, 288), w.SizeY = At<double>(r, 296);
  w.ImageOut = At<int32_t>(r, 304), w.ImageMode = At<int32_t>(r, 308);
  w.PathName = TextAt(r, 316);
  const LegacyView wv = ViewAt(r, 576);
  w.ReadyView = wv.ready, w.PrintView = wv.rect, w.MenuCenterMode = wv.centerMode, w.NextMenu = wv.nextMenu;
  w.FrameMode = wv.frameMode;
  (w.FrameMode == 4 ? w.TempMgrFileName : w.FileName) = wv.text;
  FrameAt(r, 892, w.Frame());
  w.LocalInfo = RectAt(r, 6028);
  w.LockScale = At<int32_t>(r, 6068), w.LockSize = At<int32_t>(r, 6072);
  w.PrinterSizeX = At<int32_t>(r, 6076), w.PrinterSizeY = At<int32_t>(r, 6080), w.PrinterReso = At<int32_t>(r, 6084);
  w.DataPrintSizeX = At<double>(r, 6088), w.DataPrintSizeY = At<double>(r, 6096);
  w.BitmapPrinter = At<int32_t>(r, 6104) == 1 ? 1 : 0;
  w.FileOut = At<int32_t>(r, 6108) == 1 ? 1 : 0;
  w.TempDbFileName = TextAt(r, 6112);
  w.TempDbRec = At<int32_t>(r, 6372);

  ImagePrintInfo& im = m_image;
  im.SizeX = At<int32_t>(r, 10476), im.SizeY = At<int32_t>(r, 10480), im.Bits = At<int32_t>(r, 10484);
  im.DPI = At<int32_t>(r, 10488), im.iFileMode = At<int32_t>(r, 10492);
  im.PathName = TextAt(r, 10496);
  const LegacyView iv = ViewAt(r, 10756);
  im.ReadyView = iv.ready, im.PrintView = iv.rect, im.CenterMode = iv.centerMode, im.NextMenu = iv.nextMenu;
  im.FrameMode = iv.frameMode, im.FileName = iv.text;
  FrameAt(r, 11072, im.Frame());
  im.TempDbFileName = TextAt(r, 16208);
  im.TempDbRec = At<int32_t>(r, 16468);
  im.LocalInfo = RectAt(r, 16472);
  im.CheckAspect = At<int32_t>(r, 16512);

  AuxPrintInfo& a = m_aux;
  for (int i = 0; i < 7; ++i) a.D[i] = At<double>(r, 20616 + 8 * i);
  a.A = At<int32_t>(r, 20672);
  a.Text[0] = TextAt(r, 20676);
  for (int i = 0; i < 4; ++i) a.B[i] = At<int32_t>(r, 20936 + 4 * i);
  const LegacyView av = ViewAt(r, 20952);
  a.B[4] = av.ready;
  a.PrintView = av.rect;
  a.C[0] = av.centerMode, a.C[1] = av.nextMenu, a.F = av.frameMode;
  a.Text[a.F == 4 ? 2 : 1] = av.text;
  FrameAt(r, 21268, a.Frame());
  a.Text[3] = TextAt(r, 26404);
  a.G = At<int32_t>(r, 26664);
  std::memcpy(a.Block2, r.data() + 26668, sizeof a.Block2);
  a.E = At<int32_t>(r, 26708);
  SetModified(0);
  return 1;
}
