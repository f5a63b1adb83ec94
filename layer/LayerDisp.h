// The display records of a layer: how each element kind shows in the normal
// and the background display (LayerDisp, a 184-byte block), and the
// background image drawn with the layer (LayerBkImage, an 80-byte block with
// the image path and a 180-byte bit-mask block).
#pragma once

#include <cstdint>
#include <string>

#include "doc/KvtBlockData.h"
#include "platform/win/WinTypes.h"

// The plain form of a LayerDisp (painter and image-catalogue layers).
struct _LAYERDISP {
  BYTE LDShape[8];
  BYTE LDAttrib[8];
  BYTE Horzontal;
  BYTE SizeFix;
  BYTE NoGdiplus;
  BYTE NoMark;
  BYTE LDExtra[4];
  LOGFONTW Font;
  int32_t FontColor;
};

class LayerDisp : public KvtBlockData {
public:
  static constexpr int kBlockSize = 184;

  LayerDisp();
  explicit LayerDisp(const _LAYERDISP& plain);
  void Export(_LAYERDISP& out) const;
  void Copy(const LayerDisp& other);
  bool Equals(const LayerDisp& other) const;
  bool Differs(const LayerDisp& other) const { return !Equals(other); }

  int Read(CFile* file, int length) override;
  int Read(CFile* file) { return Read(file, kBlockSize); }
  void Write(CFile* file) override;

  BYTE LDShape[8] = {};
  BYTE LDAttrib[8] = {};
  BYTE Horzontal = 0;
  BYTE SizeFix = 0;
  BYTE NoGdiplus = 0;
  BYTE NoMark = 0;
  BYTE LDExtra[4] = {};
  LOGFONTW Font{};
  int32_t FontColor = 0;
};

// The XML shape of a display record (style/StyleXml.h) and back.
struct LayerDispStyle;
void LayerDispToStyle(const LayerDisp& record, LayerDispStyle& out);
void LayerDispFromStyle(const LayerDispStyle& style, LayerDisp& out);

// BitMask, a second byte and 32 data bytes, kept and copied as one value.
struct LayerBitMaskBlock {
  BYTE BitMask = 0;
  BYTE Second = 0;
  BYTE Data[32] = {};
};

class LayerBkImage : public KvtBlockData {
public:
  static constexpr int kBlockSize = 80;
  static constexpr int kMaskBlockSize = 180;

  LayerBkImage() { Reset(); }
  LayerBkImage(const LayerBkImage& other) = default;
  LayerBkImage& operator=(const LayerBkImage& other) = default;
  // Every field but the bit-mask block back to its default.
  void Reset();
  void Copy(const LayerBkImage& other) { *this = other; }

  // Reads the 80-byte block at the file position, the path after it and the
  // bit-mask block it points to; `length` is not used (the block says its size).
  int Read(CFile* file, int length) override;
  int Read(CFile* file) { return Read(file, kBlockSize); }
  void Write(CFile* file) override;

  std::u16string ImagePath;
  BYTE Disp = 0;
  BYTE Level = 0;
  BYTE bColorTP = 0;
  BYTE Preview = 1;
  BYTE bAlpha = 0;
  int32_t Color = 0x808080;
  int32_t ColorTP = 0xFFFFFF;
  int32_t bEmbedded = 0;
  int32_t Alpha = 0;
  LayerBitMaskBlock BitMaskBlock;
  BYTE bReduce = 1;
  BYTE bNoClip = 0;
  int32_t nTPMode = 0;
};
