/*
 * Moves the two display records between memory, their plain and style forms, and fixed-size blocks
 * in a file. Each block starts with its own size, which Read checks before it changes a field.
 * LayerDisp is a single block, while LayerBkImage is a block, then the path string, then a mask
 * block found through an offset in the first. Read and Write of a record spell out the same byte
 * offsets separately, so a change to one needs the same change in the other.
 */
#include "layer/LayerDisp.h"

#include <cstring>

#include "doc/BlockFile.h"
#include "style/StyleXml.h"
#include "util/HxFileBase.h"
#include "util/HxXmlValues.h"

// The font is copied to and from the file as raw bytes, so its size is part of the format: it
// fills bytes 44 to 135 of the 184, and the rest are written as zero.
static_assert(sizeof(LOGFONTW) == 92);

namespace {

constexpr int kFontOffset = 44;

// Copied bytewise, so the offset needs no alignment within the block.
void PutInt(BYTE* block, int offset, int32_t value) { std::memcpy(block + offset, &value, 4); }
int32_t GetInt(const BYTE* block, int offset) {
  int32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}

}  // namespace

LayerDisp::LayerDisp() { Font = HxXmlDefaultGuiFont(); }

LayerDisp::LayerDisp(const _LAYERDISP& p) {
  std::memcpy(LDShape, p.LDShape, 8);
  std::memcpy(LDAttrib, p.LDAttrib, 8);
  Horzontal = p.Horzontal;
  SizeFix = p.SizeFix;
  NoGdiplus = p.NoGdiplus;
  NoMark = p.NoMark;
  std::memcpy(LDExtra, p.LDExtra, 4);
  Font = p.Font;
  FontColor = p.FontColor;
}

void LayerDisp::Export(_LAYERDISP& p) const {
  std::memcpy(p.LDShape, LDShape, 8);
  std::memcpy(p.LDAttrib, LDAttrib, 8);
  p.Horzontal = Horzontal;
  p.SizeFix = SizeFix;
  p.NoGdiplus = NoGdiplus;
  p.NoMark = NoMark;
  std::memcpy(p.LDExtra, LDExtra, 4);
  p.Font = Font;
  p.FontColor = FontColor;
}

void LayerDisp::Copy(const LayerDisp& other) { *this = other; }

// LDExtra has no place in the style form, so a record that goes through it and back keeps whatever
// LDExtra the target already held.
void LayerDispToStyle(const LayerDisp& r, LayerDispStyle& s) {
  std::memcpy(s.Shape, r.LDShape, sizeof s.Shape);
  std::memcpy(s.Attrib, r.LDAttrib, sizeof s.Attrib);
  s.Horzontal = r.Horzontal;
  s.SizeFix = r.SizeFix;
  s.NoGdiplus = r.NoGdiplus;
  s.NoMark = r.NoMark;
  s.Font = r.Font;
  s.FontColor = static_cast<COLORREF>(r.FontColor);
}

void LayerDispFromStyle(const LayerDispStyle& s, LayerDisp& r) {
  std::memcpy(r.LDShape, s.Shape, sizeof s.Shape);
  std::memcpy(r.LDAttrib, s.Attrib, sizeof s.Attrib);
  r.Horzontal = s.Horzontal;
  r.SizeFix = s.SizeFix;
  r.NoGdiplus = s.NoGdiplus;
  r.NoMark = s.NoMark;
  r.Font = s.Font;
  r.FontColor = static_cast<int32_t>(s.FontColor);
}

// The font is compared as raw bytes, so characters left after the end of the face name count as a
// difference too.
bool LayerDisp::Equals(const LayerDisp& o) const {
  return std::memcmp(LDShape, o.LDShape, 8) == 0 && std::memcmp(LDAttrib, o.LDAttrib, 8) == 0 &&
         Horzontal == o.Horzontal && SizeFix == o.SizeFix && NoGdiplus == o.NoGdiplus && NoMark == o.NoMark &&
         std::memcmp(LDExtra, o.LDExtra, 4) == 0 && FontColor == o.FontColor &&
         std::memcmp(&Font, &o.Font, sizeof Font) == 0;
}

int LayerDisp::Read(CFile* file, int /*length*/) {
  BYTE block[kBlockSize];
  // A short read or a wrong size gives 0 with the fields untouched, though the file position may
  // have moved.
  if (!file || file->Read(block, kBlockSize) != kBlockSize || GetInt(block, 0) != kBlockSize) return 0;
  std::memcpy(LDShape, block + 16, 8);
  std::memcpy(LDAttrib, block + 24, 8);
  Horzontal = block[32];
  SizeFix = block[33];
  NoGdiplus = block[34];
  NoMark = block[35];
  std::memcpy(LDExtra, block + 36, 4);
  FontColor = GetInt(block, 40);
  std::memcpy(&Font, block + kFontOffset, sizeof Font);
  return 1;
}

void LayerDisp::Write(CFile* file) {
  BYTE block[kBlockSize] = {};
  PutInt(block, 0, kBlockSize);
  std::memcpy(block + 16, LDShape, 8);
  std::memcpy(block + 24, LDAttrib, 8);
  block[32] = Horzontal;
  block[33] = SizeFix;
  block[34] = NoGdiplus;
  block[35] = NoMark;
  std::memcpy(block + 36, LDExtra, 4);
  PutInt(block, 40, FontColor);
  std::memcpy(block + kFontOffset, &Font, sizeof Font);
  file->Write(block, kBlockSize);
}

// The bit-mask block is left alone; in a new record its own initializers have already zeroed it.
void LayerBkImage::Reset() {
  ImagePath.clear();
  Disp = Level = bColorTP = bAlpha = 0;
  Preview = 1;
  Color = 0x808080;
  ColorTP = 0xFFFFFF;
  bEmbedded = Alpha = 0;
  bReduce = 1;
  bNoClip = 0;
  nTPMode = 0;
}

int LayerBkImage::Read(CFile* file, int /*length*/) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  BYTE block[kBlockSize];
  if (file->Read(block, kBlockSize) != kBlockSize || GetInt(block, 0) != kBlockSize) return 0;
  std::u16string path;
  // The path goes into a local first, so a failure here still leaves the record unchanged.
  if (ReadFileString(file, path, 0) < 0) return 0;
  Disp = block[16];
  Level = block[17];
  bColorTP = block[18];
  Preview = block[19];
  BitMaskBlock.BitMask = block[20];
  bAlpha = block[21];
  Alpha = block[22];
  bEmbedded = block[23];
  Color = GetInt(block, 24);
  ColorTP = GetInt(block, 28);
  bReduce = block[32];
  bNoClip = block[33];
  nTPMode = GetInt(block, 36);
  ImagePath = path;
  // The mask block is optional: it is looked for only when the first block gives a count of 1 and
  // a size of 180. Its offset counts from the start of the record, so a record at 1000 with offset
  // 100 has its mask at 1100.
  if (GetInt(block, 68) == 1 && GetInt(block, 64) == kMaskBlockSize) {
    int64_t offset;
    std::memcpy(&offset, block + 72, 8);
    const uint64_t end = file->GetPosition();
    BYTE mask[kMaskBlockSize];
    if (offset > 0 && file->Seek(static_cast<int64_t>(start) + offset, CFile::begin) == start + offset &&
        file->Read(mask, kMaskBlockSize) == kMaskBlockSize && GetInt(mask, 0) == kMaskBlockSize) {
      // Replaces the BitMask taken from byte 20 of the first block.
      BitMaskBlock.BitMask = mask[16];
      BitMaskBlock.Second = mask[17];
      std::memcpy(BitMaskBlock.Data, mask + 20, 32);
    } else {
      // Goes back to just after the path, so a failed try at the mask does not shift what is read
      // next.
      file->Seek(static_cast<int64_t>(end), CFile::begin);
    }
  }
  return 1;
}

// Writes the first block twice, because the mask's offset and size are known only after the path
// is written. For a record at 1000 whose path takes 20 bytes, the mask starts at 1100 and ends at
// 1280, giving offset 100 and size 180, the size Read insists on. The file must therefore allow
// seeking back.
void LayerBkImage::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  BYTE block[kBlockSize] = {};
  PutInt(block, 0, kBlockSize);
  block[16] = Disp;
  block[17] = Level;
  block[18] = bColorTP;
  block[19] = Preview;
  block[20] = BitMaskBlock.BitMask;
  block[21] = bAlpha;
  // Only the low byte is stored, so an Alpha of 300 would come back as 44.
  block[22] = static_cast<BYTE>(Alpha & 0xFF);
  block[23] = static_cast<BYTE>(bEmbedded & 0xFF);
  PutInt(block, 24, Color);
  PutInt(block, 28, ColorTP);
  block[32] = bReduce;
  block[33] = bNoClip;
  PutInt(block, 36, nTPMode);
  PutInt(block, 68, 1);
  file->Write(block, kBlockSize);
  WriteFileString(file, ImagePath, 0);
  const int64_t offset = static_cast<int64_t>(file->GetPosition() - start);
  BYTE mask[kMaskBlockSize] = {};
  PutInt(mask, 0, kMaskBlockSize);
  mask[16] = BitMaskBlock.BitMask;
  mask[17] = BitMaskBlock.Second;
  std::memcpy(mask + 20, BitMaskBlock.Data, 32);
  file->Write(mask, kMaskBlockSize);
  const uint64_t end = file->GetPosition();
  PutInt(block, 64, static_cast<int32_t>(static_cast<int64_t>(end - start) - offset));
  std::memcpy(block + 72, &offset, 8);
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(block, kBlockSize);
  // Back to the end of the record, so that the next write does not land on the path.
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}
