// Button faces for map pages: BtnShade draws a shaded face (one of eight
// shade patterns in the button colours, or a plain face), a 3D border, an
// optional picture with a transparent colour and an optional caption, in
// the normal, highlighted, pressed and disabled states. Beside it the plain
// colour swatch, the point-pattern picture and the point-pattern copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class KvtImage;
struct _PNTPAT;

// The button colours (the classic system colours of buttons).
inline constexpr COLORREF kBtnShadow = 0xA0A0A0;
inline constexpr COLORREF kBtnFace = 0xF0F0F0;
inline constexpr COLORREF kBtnHighlight = 0xFFFFFF;
inline constexpr COLORREF kBtn3dLight = 0xE3E3E3;
inline constexpr COLORREF kBtn3dDarkShadow = 0x696969;
inline constexpr COLORREF kBtnSilver = 0xC0C0C0;

// An 8-bit face: indexes by row from the bottom (4-byte aligned rows are
// not kept: width bytes a row) and the 256-entry palette (0x00BBGGRR words).
struct BtnShadeDib {
  int width = 0, height = 0;
  std::vector<uint8_t> index;
  uint32_t palette[256] = {};
};

class BtnShade {
public:
  BtnShade();
  ~BtnShade();
  BtnShade(const BtnShade&) = delete;
  BtnShade& operator=(const BtnShade&) = delete;

  void Free();
  void SetShadeType(int id) { shadeID = id; }
  void SetFlat(BOOL flat) { bFlat = flat; }
  void SetCheckBox(BOOL checkBox) { bCheckBox = checkBox; }
  void SetBorder(BOOL border) { bBorder = border; }
  void SetBkColor(COLORREF colour) { bkColor = colour; }
  void SetColors(COLORREF off, COLORREF on) { tColorOff = off, tColorOn = on; }
  // The granularity, highlight, colouring and effect switches of the page's
  // shader settings; kept for the caller, the faces do not read them.
  void SetGranularity(int v) { m_granularity = v; }
  void SetHighlight(int v) { m_highlight = v; }
  void SetColoring(int v) { m_coloring = v; }
  void SetEffect(int v) { m_effect = v; }
  // The picture (a copy; pixels of `transparent` stay out); null leaves the slot.
  void SetPicture(const KvtImage* picture, COLORREF transparent);
  // A new width x height face; null when it cannot be made.
  KvtImage* MakeImage(int width, int height, const char16_t* text, BOOL disabled, BOOL pressed, BOOL highlighted);

  // The shade of a pattern for a W x H face (grain m = 8), drawn with the
  // calling thread's generator state `seed` (advanced).
  static BtnShadeDib MakeShade(int shadeID, int width, int height, uint32_t& seed);
  // The palette entries blended towards the highlight colour by `percent`.
  static void BlendPalette(BtnShadeDib& dib, COLORREF colour, int percent);

  int shadeID = 8;
  BOOL bFlat = 0;
  BOOL bCheckBox = 0;
  BOOL bBorder = 1;
  int pressedDx = 1, pressedDy = 1;
  int margin = 3;
  COLORREF tColorOff = 0x000000;
  COLORREF tColorOn = 0x800000;
  COLORREF bkColor = 0xDCDCDC;

private:
  struct Picture;
  std::unique_ptr<Picture> m_picture;
  uint32_t m_seed = 1;
  int m_granularity = 0, m_highlight = 0, m_coloring = 0, m_effect = 0;
};

// BlendButtonImage: the picture becomes the shader's picture with its
// transparent colour (the second slot is never filled).
void BlendButtonImage(BtnShade& shade, const KvtImage* picture, COLORREF transparent, const KvtImage* second = nullptr,
                      COLORREF secondTransparent = 0);
// A swatch of the colour on silver, outlined white; the whole size or one pixel in.
KvtImage* MakePlainButtonImage(int width, int height, COLORREF colour, BOOL fullSize);
// The point pattern's symbol on silver; null for a null entry.
KvtImage* MakePntPatButtonImage(const _PNTPAT* entry, int width, int height);
_PNTPAT* CopyPntPat(_PNTPAT* dst, const _PNTPAT* src);
