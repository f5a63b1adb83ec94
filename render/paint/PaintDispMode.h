// What the map painter reads of a display mode, held as the painter's own
// copy: the switches of the mode record, the two display blocks, the draw
// order and the per-layer entries, read from a display-mode document
// (ReadPaintDispMode); the painter never writes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layer/LayerDisp.h"
#include "platform/win/WinTypes.h"
#include "project/KvtDispModeRecords.h"

class KvtDispMode;
class KvtMgr;

// Offsets of the five 4-byte element groups in an 84-byte display block.
enum PaintGroup : int {
  kGroupArc = 0,    // ArcLine, ArcVertex, ArcArrow, ArcAttrib
  kGroupNode = 4,   // TNode, JNode, -, NodeAttrib
  kGroupPnt = 8,    // Pnt, -, -, PntAttrib
  kGroupPol = 12,   // PolFill, -, -, PolAttrib
  kGroupFrame = 16, // Frame, Image, ScaleCtrl, tile titles
};
constexpr int kDispBlockSize = 84;

struct PaintLayerDispField {
  std::u16string Name;
  BYTE DispKeyF = 0;
  BYTE DispKeyB = 0;
  BYTE RenderKey = 0;
  BYTE RenderSubKey = 0;
  int Type = 0;
  int Order = 0;
};

// The overrides a display mode holds for one layer; arrays by kind index
// (0 node, 1 arc, 2 polygon, 3 point, 4 mesh cell).
struct PaintLayerDispEntry {
  std::u16string Title;  // folder path of the layer
  int Visible = 1;
  std::u16string NodeRender, ArcRender, PolRender, PntRender;
  LayerDisp Disp[5][2];
  BYTE ImageDisp = 0;
  BYTE ImageDispLevel = 0;
  std::vector<PaintLayerDispField> Fields[5];
};

struct PaintDispMode {
  BYTE Grid = 0;
  BYTE Wai = 0;
  BYTE WaLine = 0;
  BYTE BkPicture = 0;
  BYTE ChukiAlign = 0;
  BYTE BkColor = 0;     // other layers' arcs drawn in the background colour
  BYTE Union = 0;       // label unions once
  BYTE VectorTileLevel = 0;
  BYTE SemiCoordConv = 0;
  BYTE HideBpos = 0;
  BYTE BackProject = 0;
  BYTE HMeshLabelMask = 0;
  BYTE ScaleBar2 = 0;   // the view's scale bar: 0 none, 2 nautical miles, else metric
  BYTE GridCross = 0;   // the line grids draw crosses at the intersections
  BYTE GridCoord = 1;   // grid labels
  BYTE GridAuto = 1;    // the grid spacing is computed (else GridSpace)
  BYTE GridType = 0;    // which grid (0: by the base frame)
  BYTE GridLabelPos = 0;  // the corner of the cell grids' labels
  BYTE GridLabelSize = 0;  // 1: grid labels at 0.7 of the reference height
  _FPOINT GridSpace;    // spacing in the grid's unit: x for lines of constant x, y likewise
  BYTE Foreground[kDispBlockSize] = {};
  BYTE Background[kDispBlockSize] = {};
  BYTE DrawLayerMode = 0;
  BYTE QuickShape = 1;   // kinds of the project's quick shapes drawn (0: none)
  BYTE DKShapeDisp = 1;  // the drawing-layer switches (value 2: DKShape point labels)
  BYTE EditShape = 1;    // the editing shapes of code 8201 are drawn
  std::vector<_KvtPaintDrawOrder> DrawOrder;
  std::vector<PaintLayerDispEntry> Layers;

  // The entry titled exactly `key`; else, unless it starts with a backslash,
  // the first whose title's last path part is `key`; null for an empty key.
  const PaintLayerDispEntry* FindLayerDispMode(const char16_t* key) const;
};

// The painter's copy of a display-mode document: the mode record's switches
// and display blocks, the stored draw order (not completed) and the per-layer
// records. The document is only read.
void ReadPaintDispMode(KvtDispMode& source, PaintDispMode& out);
// The painter's copy of the project's own display mode; with
// `captureVisible` its per-layer list rebuilt from the project's visible
// layers, one entry per layer in tree order as a capture makes it, in the
// copy only (the project and its display mode are left as they are). 0 when
// there is no project or it has no display mode.
int ReadProjectPaintDispMode(KvtMgr* project, int captureVisible, PaintDispMode& out);
