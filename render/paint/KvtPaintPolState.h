// PolFillState: the polygon accumulator of a painter and the state of one
// polygon pass. The accumulator holds device points with one type byte
// each (1 where the outline jumps to a new ring), the brush entry to fill
// with, and the label point found; the pass fields are set by the polygon
// drawing for every call. Shared by the map painter and the export painter.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "draw/FeatureSource.h"
#include "layer/FieldRoles.h"
#include "platform/win/WinTypes.h"
#include "render/paint/PaintSlots.h"
#include "util/HxRecords.h"

class KvtDb;
class RenderParams;
struct _POLBRUSH;
struct PaintLabelCandidate;

struct PolFillState {
  static constexpr int kGrowBy = 2000;  // entries the point arrays grow by
  static constexpr int kMaxValues = 100;

  // ---- accumulator --------------------------------------------------------------
  const _POLBRUSH* pBrush = nullptr;  // null or a zeroed entry: the brush selected in the DC
  DWORD dwCmyk = 0;                   // CMYK form handed with the brush
  int bGdip = 0;                      // fills may go through the drawing object (GDI+)
  int bMaskFill = 0, bMaskPath = 0;   // masked fills: kept, nothing sets them
  std::vector<POINT> aPts;            // device points (capacity nCap)
  std::vector<BYTE> aTypes;           // 1 where a ring starts, else 0
  int nPts = 0;
  int nCap = 0;
  int bFillOff = 0;   // FillPolygon outlines nothing and fills nothing while set
  int bLabel = 0;     // FillPolygon also searches a label point
  _FPOINT ptLast;     // the last map vertex taken
  int nNextType = 0;  // 2: the next vertex unmarked, 1: marked, 0: by its flags
  _FPOINT ptLabel;    // device label point; z 1.0 found, -1.0 not

  // ---- polygon pass ---------------------------------------------------------------
  int nCode = 0;
  int bLabels = 0;
  int bFound = 0;
  int bHoles = 0;
  int nLevel = 0;
  int bBk = 0;
  RenderParams* pRenderParams = nullptr;
  KvtDb* pDb = nullptr;
  int nKeyField = -1, nColorField = -1;
  _FIELDROLES aRoles;
  int nValues = 0;
  int pValues[kMaxValues] = {};
  int bArea = 0, bPerimeter = 0, bText7 = 0;
  int bStoredLabel = 0;
  int nAttrib5 = 0;
  int bHorzontal = 0, bSizeFix = 0, bNoMark = 0;
  LOGFONTW lfFont{};
  int nCounter = 0;
  int nPollMask = 0;
  int bUnions = 0;  // unions are labelled once
  // Label candidates (device points) of the union members met, by union ID.
  std::map<int, std::vector<PaintLabelCandidate>>* pUnionMap = nullptr;
  PolLabelCacheEntry* pLabelCache = nullptr;  // the layer's label-point table, in its slot

  // Everything back to zero (the buffers stay allocated, emptied).
  void Reset();
  // Room for one more point, growing both arrays by kGrowBy.
  void Reserve(int count);
};


// The render key column (a RenderKey-switched integer or Numeric field,
// else a Real one) and the Color column (a RenderSubKey Color field, else
// any switched Color field) of a polygon table; -1 where absent. `switches`
// holds the per-field render switches (bit 0 RenderKey, bit 1 RenderSubKey).
void FindPolygonRenderFields(const FeatureLabelRow& table, const std::vector<BYTE>& switches, int out[2]);

// True for a missing entry or one whose drawing fields are all zero: the
// fill then uses the brush selected into the device context.
bool PolBrushIsPlain(const _POLBRUSH* brush);
