// The label box of the display data: the frame part read by the frame drawer,
// then the leader, margin and arrow of the text painter. 104 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/GdiTypes.h"

#pragma pack(push, 4)
struct _TEXTBOXSTYLE {
  uint32_t nSize;         // 104
  int32_t nFrameKind;     // frame part (read by the frame drawer)
  uint32_t nFrameStyle;
  COLORREF crFrame;
  float fFrameWidth;
  int32_t crFrameFill;
  float fFrameGap;
  int32_t nLeader;        // leader points, the first being the text position; 0 none
  float fLeaderX[4];      // mm, to the right of the anchor
  float fLeaderY[4];      // mm, upwards
  uint32_t nLeaderStyle;  // pen style; low four bits 5: no leader
  COLORREF crLeader;
  float fLeaderWidth;     // mm
  uint8_t bFixedSize;     // mm sizes not scaled by the box scale
  uint8_t bFixed;         // never moved by the alignment
  uint8_t bFrameSquare;   // frame part
  uint8_t reserved1;
  float fMargin;          // mm between text and frame
  uint8_t nFrameAlpha;    // frame part
  uint8_t nArrow;         // arrow code at one end of the leader, 0 none
  uint8_t bArrowAtAnchor;
  uint8_t reserved2;
  float fArrowSize;       // mm
  float fGap;             // mm kept between the leader's end and the anchor
  uint8_t reserved3[8];
};
#pragma pack(pop)
static_assert(sizeof(_TEXTBOXSTYLE) == 104 && offsetof(_TEXTBOXSTYLE, nLeader) == 28 &&
                  offsetof(_TEXTBOXSTYLE, bFrameSquare) == 78 && offsetof(_TEXTBOXSTYLE, fMargin) == 80 &&
                  offsetof(_TEXTBOXSTYLE, nFrameAlpha) == 84 && offsetof(_TEXTBOXSTYLE, nArrow) == 85 &&
                  offsetof(_TEXTBOXSTYLE, fArrowSize) == 88 && offsetof(_TEXTBOXSTYLE, fGap) == 92,
              "the label box record is 104 bytes");

// Whether the box draws a leader: points, a first offset off the anchor and a pen.
inline bool TextBoxHasLeader(const _TEXTBOXSTYLE& box) {
  return box.nLeader > 0 && (box.fLeaderX[0] != 0 || box.fLeaderY[0] != 0) && (box.nLeaderStyle & 0xF) != 5;
}
