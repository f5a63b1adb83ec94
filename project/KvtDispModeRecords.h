// The plain records of a display mode, read and written as raw bytes by the
// renderer, the automation objects and the display-mode file forms: the
// 520-byte mode record (_DISPMODE) with its two 84-byte element switch
// records (_DISPFLAGS: current layer, other layers), and the 4-byte draw
// order entry (_KvtPaintDrawOrder).
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/HxRecords.h"

static_assert(sizeof(_FPOINT) == 24, "the grid spacing is stored as three doubles");

// Natural alignment gives the stored layout (pinned below).
// Element switches of one layer group: five groups of four bytes (arcs,
// nodes, points, polygons, layer), then reserved bytes.
struct _DISPFLAGS {
  uint8_t ArcLine;
  uint8_t ArcVertex;
  uint8_t ArcArrow;
  uint8_t ArcAttrib;
  uint8_t TNode;
  uint8_t JNode;
  uint8_t NodeSpare;
  uint8_t NodeAttrib;
  uint8_t Pnt;
  uint8_t PntSpare[2];
  uint8_t PntAttrib;
  uint8_t PolFill;
  uint8_t PolSpare[2];
  uint8_t PolAttrib;
  uint8_t Frame;
  uint8_t Image;
  uint8_t ScaleCtrl;
  uint8_t MeshCell;
  uint8_t Reserved[64];
};

struct _DISPMODE {
  int32_t Size;
  int32_t Version;
  uint8_t Reserved8[8];
  uint8_t Grid;
  uint8_t GridCross;
  uint8_t BkColor;
  uint8_t IndirectDraw;
  uint8_t Wai;
  uint8_t WaLine;
  uint8_t BkPicture;
  uint8_t ChukiAlign;
  uint8_t GridCoord;
  uint8_t GridAuto;
  uint8_t TileMode;
  uint8_t SemiCoordConv;
  uint8_t Spare28;
  uint8_t HideBpos;
  uint8_t Union;
  uint8_t SelectMark;
  uint8_t InScreenText;
  uint8_t QuickShape;
  uint8_t BackProject;
  uint8_t ScaleBar2;
  uint8_t GridType;
  uint8_t GridKind;
  uint8_t MeshLabelMask;
  uint8_t EditShapeDisp;
  uint8_t ExtSwitch1;
  uint8_t ExtSwitch2;
  uint8_t ExtSwitch3;
  uint8_t Reserved43[5];
  _FPOINT GridSpace;
  _FPOINT GridSpaceUsed;
  _DISPFLAGS Foreground;
  _DISPFLAGS Background;
  uint8_t DrawLayerMode;
  uint8_t D2ScaleBar;
  uint8_t Reserved266[2];
  uint8_t GridAxisStyle;
  uint8_t GridLabelPos;
  uint8_t DKShapeDisp;
  uint8_t Reserved271[249];
};

// One draw order entry: a non-zero Skip passes the code over.
struct _KvtPaintDrawOrder {
  uint8_t Skip;
  uint8_t Spare;
  uint16_t ID;
};

static_assert(sizeof(_DISPFLAGS) == 84, "_DISPFLAGS is stored as 84 bytes");
static_assert(sizeof(_DISPMODE) == 520, "_DISPMODE is stored as 520 bytes");
static_assert(sizeof(_KvtPaintDrawOrder) == 4, "_KvtPaintDrawOrder is stored as 4 bytes");
static_assert(offsetof(_DISPFLAGS, PolFill) == 12 && offsetof(_DISPFLAGS, Frame) == 16);
static_assert(offsetof(_DISPMODE, Grid) == 16 && offsetof(_DISPMODE, ExtSwitch3) == 42);
static_assert(offsetof(_DISPMODE, GridSpace) == 48 && offsetof(_DISPMODE, Foreground) == 96);
static_assert(offsetof(_DISPMODE, Background) == 180 && offsetof(_DISPMODE, DrawLayerMode) == 264);
static_assert(offsetof(_DISPMODE, DKShapeDisp) == 270);

constexpr int32_t kDispModeRecordSize = 520;

// The record of a new display mode: zeros, size 520, version 5 and the
// default switches.
void SetDefaultDispMode(_DISPMODE& mode);
