// PaintSession: the state of one painter's pictures that is not the view:
// the project and layer in hand, per-paint settings, the colour filter, the
// draw code in progress, the cancel token, show maps, marks, highlights and
// overlays handed in, statistics, and what the element drawing keeps from one
// element to the next (fonts, the polygon pass state, the arcs drawn).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "project/KvtDispModeRecords.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSharedArcs.h"
#include "render/paint/PaintWebNotes.h"
#include "util/HxRecords.h"
#include "web/cjbk/TileCreditPick.h"

class FeatureChart;
class KvtImage;
class KvtLayer;
class KvtMgr;
class KvtQShape;
class PaintScreenOverlay;
class RenderParams;
class TextPainter;
struct PolFillState;

// A flag mark handed in by the automation object (drawn by the furniture):
// type 1 the flag pattern and a red number, number 0 a symbol, else a
// numbered balloon.
struct _FLAGMARK {
  _FPOINT pt;
  int32_t type = 0;
  int32_t number = 0;
};

// What the grid drew last: the line-grid type (1 to 4) and the spacing used.
struct PaintGridState {
  int typeDrawn = 0;
  _FPOINT spaceUsed;
};

// What the drawers read of the project's system settings, copied from
// them when the painter is attached to the project: the label size limits,
// the symbol sizes and the credit line. A project without them reads as
// `given` false and these values.
// The limits of a scaled symbol's device size (mm at the view's dpi; 0 or
// less: none on that side), and whether a symbol beyond one is left out
// (else drawn at it). Not set: no limits.
struct PaintSymbolSizeLimit {
  bool set = false;
  double minMm = 0, maxMm = 0;
  bool hideBelow = false, hideAbove = false;
};

struct PaintSysSettings {
  bool given = false;
  double minTextSize = 1.0;   // mm: smaller labels are left out, unless minTextFix
  double maxTextSize = 50.0;  // mm: larger labels are left out, unless maxTextFix
  int minTextFix = 0;         // labels below the minimum are drawn at it
  int maxTextFix = 0;         // labels above the maximum are drawn at it
  // The size of a symbol by its kind (mm).
  std::array<double, 16> symbolMetric{2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5,
                                      2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5};
  PaintSymbolSizeLimit symbolSizeLimit;
  // The credit line: its text (empty: none), switches, corner, font and colours (0x00BBGGRR).
  std::u16string creditText;
  int creditFlags = 0;
  int creditPos = 1;
  LOGFONTW creditFont{};
  COLORREF creditColour = 0x800000;
  COLORREF creditBack = 0xFFFFFF;
};

// The label font the painter keeps from one label to the next.
using PaintFont = PaintKeptFont;

// What a drawing library keeps for one painter from one element to the next
// (the line-symbol library's working state): made by the library on first
// use, owned by the session, dropped with it.
class PaintLibraryState {
public:
  virtual ~PaintLibraryState() = default;
};

class PaintSession {
public:
  PaintSession();
  ~PaintSession();
  PaintSession(const PaintSession&) = delete;
  PaintSession& operator=(const PaintSession&) = delete;

  // The text painter that places, aligns and de-duplicates labels (made with the session).
  TextPainter* GetTextPainter() const { return m_pTextPainter.get(); }
  // A rectangle labels are kept inside, once set.
  void SetTextClip(const RECT& rect) { m_rcTextClip = rect, m_bTextClip = 1; }
  const RECT& TextClipRect() const { return m_rcTextClip; }
  int HasTextClip() const { return m_bTextClip; }
  // Asks the paint to stop at its next poll; callable from any thread.
  void RequestCancel() { m_cancelFlag.store(1, std::memory_order_relaxed); }
  int CancelRequested() const { return m_cancelFlag.load(std::memory_order_relaxed); }
  // The colour filter's lookups (the maps below): 1 when the value was
  // filtered out, the value replaced where the filter maps it.
  int FilterColor(COLORREF* color) const;
  int FilterWidth(float* width) const;
  int FilterHatch(int* hatch) const;
  int FilterPattern(BYTE* pattern) const;
  int FilterFont(const BYTE* in, BYTE* out) const;
  int FilterTextAttr(const BYTE* in, BYTE* out) const;
  // The painter's copies: the project's display mode and the one given by SetDispMode.
  PaintDispMode& OwnDispMode() { return m_ownDispMode; }
  PaintDispMode& GivenDispMode() { return m_givenDispMode; }
  // NoTextAlign and TextInScreen of wide-area slot layers, by layer.
  std::map<const KvtLayer*, std::pair<int, int>>& SlotTextOverrides() { return m_slotTextOverrides; }
  const std::map<const KvtLayer*, std::pair<int, int>>& SlotTextOverrides() const { return m_slotTextOverrides; }
  // The record handed out for code 801 with a WvecFontColor.
  LayerDisp& WvecDispCopy() { return m_wvecDispCopy; }
  // The background map's credit line of this paint (the series or tile set
  // drawn last); the project's background map itself is only read.
  TileCreditPick& TileCredit() { return m_tileCredit; }
  // The polygon accumulator and pass state (made on first use, kept for the session's life).
  PolFillState& PolFill();

  // ---- the project and layer in hand ---------------------------------------------------------
  KvtMgr* Mgr() const { return m_pMgr; }
  void SetMgr(KvtMgr* value) { m_pMgr = value; }
  KvtLayer* Layer() const { return m_pLayer; }
  void SetLayer(KvtLayer* value) { m_pLayer = value, m_layerSource.SetLayer(value); }
  // What the drawers read of the layer in hand: its elements, tables and
  // label texts (follows SetLayer; reads only).
  const LayerFeatureSource& Source() const { return m_layerSource; }
  // What the drawers read of any other layer the paint reads (a layer of
  // the project's list, a union's or a wide-area slot's member, the base
  // layer): a source of its own for the caller, keeping nothing of the
  // layer once dropped (a slot's layer may be let go of and another made
  // where it was).
  static LayerFeatureSource SourceOf(const KvtLayer* layer) { return LayerFeatureSource(layer); }
  RenderParams* ProjectRenderParams() const { return m_pRenderParams; }
  void SetProjectRenderParams(RenderParams* value) { m_pRenderParams = value; }
  RenderParams* SystemRenderParams() const { return m_pSysRenderParams; }
  void SetSystemRenderParams(RenderParams* value) { m_pSysRenderParams = value; }
  // The system settings the drawers read, as the painter was attached with them.
  const PaintSysSettings& SysSettings() const { return m_sysSettings; }
  void SetSysSettings(PaintSysSettings value) { m_sysSettings = std::move(value); }
  const PaintDispMode* DispMode() const { return m_pDispMode; }
  void SetDispMode(const PaintDispMode* value) { m_pDispMode = value; }
  int DispModeSet() const { return m_bDispModeSet; }
  void SetDispModeSet(int value) { m_bDispModeSet = value; }
  int WvecMode() const { return m_bWvecMode; }
  void SetWvecMode(int value) { m_bWvecMode = value; }

  // ---- per-paint settings --------------------------------------------------------------------
  double MinTextPx() const { return m_fMinTextPx; }
  void SetMinTextPx(double value) { m_fMinTextPx = value; }
  double MaxTextPx() const { return m_fMaxTextPx; }
  void SetMaxTextPx(double value) { m_fMaxTextPx = value; }
  int GdipLines() const { return m_bGdipLines; }
  void SetGdipLines(int value) { m_bGdipLines = value; }
  int ChukiAlign() const { return m_bChukiAlign; }
  void SetChukiAlign(int value) { m_bChukiAlign = value; }
  const std::u16string& Separator() const { return m_strSeparator; }
  std::u16string& Separator() { return m_strSeparator; }
  int Nested() const { return m_bNested; }
  void SetNested(int value) { m_bNested = value; }
  int RotText() const { return m_bRotText; }
  void SetRotText(int value) { m_bRotText = value; }
  int RotSymbol() const { return m_bRotSymbol; }
  void SetRotSymbol(int value) { m_bRotSymbol = value; }
  int NoFinish() const { return m_bNoFinish; }
  void SetNoFinish(int value) { m_bNoFinish = value; }
  PaintLibraryState* SymbolState() const { return m_symbolState.get(); }
  void SetSymbolState(std::unique_ptr<PaintLibraryState> state) { m_symbolState = std::move(state); }
  int Printing() const { return m_bPrinting; }
  void SetPrinting(int value) { m_bPrinting = value; }
  int NoFastPaint() const { return m_bNoFastPaint; }
  void SetNoFastPaint(int value) { m_bNoFastPaint = value; }
  int NoBackground() const { return m_bNoBackground; }
  void SetNoBackground(int value) { m_bNoBackground = value; }
  const std::map<int, int>& WaiLevelShow() const { return m_waiLevelShow; }
  std::map<int, int>& WaiLevelShow() { return m_waiLevelShow; }
  const std::vector<_KvtPaintDrawOrder>& DrawOrder() const { return m_drawOrder; }
  std::vector<_KvtPaintDrawOrder>& DrawOrder() { return m_drawOrder; }
  const std::map<int, int>& DrawPriority() const { return m_drawPriority; }
  std::map<int, int>& DrawPriority() { return m_drawPriority; }

  // ---- the colour filter ---------------------------------------------------------------------
  const std::map<int, int>& ColorMap() const { return m_colorMap; }
  std::map<int, int>& ColorMap() { return m_colorMap; }
  const std::map<float, float>& WidthMap() const { return m_widthMap; }
  std::map<float, float>& WidthMap() { return m_widthMap; }
  const std::map<int, int>& HatchMap() const { return m_hatchMap; }
  std::map<int, int>& HatchMap() { return m_hatchMap; }
  const std::map<int, int>& PatternMap() const { return m_patternMap; }
  std::map<int, int>& PatternMap() { return m_patternMap; }
  const std::vector<std::array<BYTE, 40>>& FontFrom() const { return m_fontFrom; }
  std::vector<std::array<BYTE, 40>>& FontFrom() { return m_fontFrom; }
  const std::vector<std::array<BYTE, 40>>& FontTo() const { return m_fontTo; }
  std::vector<std::array<BYTE, 40>>& FontTo() { return m_fontTo; }
  const std::multimap<double, int>& FontIndex() const { return m_fontIndex; }
  std::multimap<double, int>& FontIndex() { return m_fontIndex; }
  const std::vector<std::array<BYTE, 108>>& TextAttrFrom() const { return m_textAttrFrom; }
  std::vector<std::array<BYTE, 108>>& TextAttrFrom() { return m_textAttrFrom; }
  const std::vector<std::array<BYTE, 108>>& TextAttrTo() const { return m_textAttrTo; }
  std::vector<std::array<BYTE, 108>>& TextAttrTo() { return m_textAttrTo; }
  const std::multimap<std::u16string, int>& TextAttrIndex() const { return m_textAttrIndex; }
  std::multimap<std::u16string, int>& TextAttrIndex() { return m_textAttrIndex; }
  int ColorFilterMode() const { return m_nColorFilterMode; }
  void SetColorFilterMode(int value) { m_nColorFilterMode = value; }

  // ---- the cancel token ----------------------------------------------------------------------
  int Cancelled() const { return m_bCancelled; }
  void SetCancelled(int value) { m_bCancelled = value; }

  // ---- the draw code in progress -------------------------------------------------------------
  uint16_t DrawCode() const { return m_nDrawCode; }
  void SetDrawCode(uint16_t value) { m_nDrawCode = value; }
  uint16_t DrawCodeSub() const { return m_nDrawCodeSub; }
  void SetDrawCodeSub(uint16_t value) { m_nDrawCodeSub = value; }
  const std::u16string& WvecSlotTitle() const { return m_strWvecSlotTitle; }
  std::u16string& WvecSlotTitle() { return m_strWvecSlotTitle; }

  // ---- show maps, marks, highlights, shapes and overlays handed in for the picture -----------
  const std::map<int, int>& LayerShow() const { return m_layerShow; }
  std::map<int, int>& LayerShow() { return m_layerShow; }
  const std::unordered_map<unsigned, int>& LayerShowId() const { return m_layerShowId; }
  std::unordered_map<unsigned, int>& LayerShowId() { return m_layerShowId; }
  const std::map<int, int>& ItemMarks() const { return m_itemMarks; }
  std::map<int, int>& ItemMarks() { return m_itemMarks; }
  const std::array<std::vector<POINT>, 8>& MarkPoints() const { return m_markPts; }
  std::array<std::vector<POINT>, 8>& MarkPoints() { return m_markPts; }
  int ArcSerial() const { return m_nArcSerial; }
  void SetArcSerial(int value) { m_nArcSerial = value; }
  const std::vector<_FLAGMARK>& FlagMarks() const { return m_flagMarks; }
  std::vector<_FLAGMARK>& FlagMarks() { return m_flagMarks; }
  std::vector<_FPOINT>* HiliteLine() const { return m_pHiliteLine; }
  void SetHiliteLine(std::vector<_FPOINT>* value) { m_pHiliteLine = value; }
  std::vector<_FPOINT>* HiliteArea() const { return m_pHiliteArea; }
  void SetHiliteArea(std::vector<_FPOINT>* value) { m_pHiliteArea = value; }
  const _FRECT& HiliteRect() const { return m_rcHilite; }
  void SetHiliteRect(const _FRECT& value) { m_rcHilite = value; }
  int HiliteMode() const { return m_nHiliteMode; }
  void SetHiliteMode(int value) { m_nHiliteMode = value; }
  KvtQShape* QShapes() const { return m_pQShapes; }
  void SetQShapes(KvtQShape* value) { m_pQShapes = value; }
  KvtQShape* LocalQShapes() const { return m_pLocalQShapes; }
  void SetLocalQShapes(KvtQShape* value) { m_pLocalQShapes = value; }
  int QShapeSkip() const { return m_nQShapeSkip; }
  void SetQShapeSkip(int value) { m_nQShapeSkip = value; }
  RenderParams* QShapesRp() const { return m_pQShapesRp; }
  void SetQShapesRp(RenderParams* value) { m_pQShapesRp = value; }
  RenderParams* LocalQShapesRp() const { return m_pLocalQShapesRp; }
  void SetLocalQShapesRp(RenderParams* value) { m_pLocalQShapesRp = value; }
  void* EditShapes() const { return m_pEditShapes; }
  void SetEditShapes(void* value) { m_pEditShapes = value; }
  const std::vector<KvtImage*>& OverlayImages() const { return m_overlayImages; }
  std::vector<KvtImage*>& OverlayImages() { return m_overlayImages; }
  const std::vector<PaintScreenOverlay*>& ScreenOverlays() const { return m_screenOverlays; }
  std::vector<PaintScreenOverlay*>& ScreenOverlays() { return m_screenOverlays; }
  const std::array<int, 10>& GridAxisCfg() const { return m_gridAxisCfg; }
  std::array<int, 10>& GridAxisCfg() { return m_gridAxisCfg; }
  int HasGridAxisCfg() const { return m_bGridAxisCfg; }
  void SetHasGridAxisCfg(int value) { m_bGridAxisCfg = value; }
  PaintGridState& GridState() { return m_gridState; }
  const PaintGridState& GridState() const { return m_gridState; }
  int TilesDrawn() const { return m_bTilesDrawn; }
  void SetTilesDrawn(int value) { m_bTilesDrawn = value; }
  // Why web map layers of this paint drew nothing (emptied when a paint starts).
  PaintWebNotes& WebNotes() { return m_webNotes; }
  const PaintWebNotes& WebNotes() const { return m_webNotes; }

  // ---- statistics ----------------------------------------------------------------------------
  const std::array<int64_t, 100>& TimeSpent() const { return m_tSpent; }
  std::array<int64_t, 100>& TimeSpent() { return m_tSpent; }

  // ---- element drawing -----------------------------------------------------------------------
  FeatureChart* Chart() const { return m_pFeatureChart; }
  void SetChart(FeatureChart* value) { m_pFeatureChart = value; }
  const PaintSharedArcs& SharedArcs() const { return m_sharedArcs; }
  PaintSharedArcs& SharedArcs() { return m_sharedArcs; }
  const LOGFONTW& CurLogFont() const { return m_lfCurFont; }
  LOGFONTW& CurLogFont() { return m_lfCurFont; }
  const PaintFont& CurFont() const { return m_pCurFont; }
  PaintFont& CurFont() { return m_pCurFont; }
  int ImagesDrawn() const { return m_nImagesDrawn; }
  void SetImagesDrawn(int value) { m_nImagesDrawn = value; }
  int ImageWay() const { return m_nImageWay; }
  void SetImageWay(int value) { m_nImageWay = value; }

private:
  std::unique_ptr<TextPainter> m_pTextPainter;
  RECT m_rcTextClip{};
  int m_bTextClip = 0;
  std::atomic<int> m_cancelFlag{0};
  std::unique_ptr<PolFillState> m_pPolFill;
  PaintDispMode m_ownDispMode;
  PaintDispMode m_givenDispMode;
  std::map<const KvtLayer*, std::pair<int, int>> m_slotTextOverrides;
  LayerDisp m_wvecDispCopy;
  TileCreditPick m_tileCredit;
  // the project and layer in hand
  KvtMgr* m_pMgr = nullptr;
  KvtLayer* m_pLayer = nullptr;
  LayerFeatureSource m_layerSource;
  RenderParams* m_pRenderParams = nullptr;
  RenderParams* m_pSysRenderParams = nullptr;
  PaintSysSettings m_sysSettings;
  const PaintDispMode* m_pDispMode = nullptr;
  int m_bDispModeSet = 0;
  int m_bWvecMode = 0;
  // per-paint settings
  double m_fMinTextPx = 0.0;
  double m_fMaxTextPx = 0.0;
  int m_bGdipLines = 0;
  int m_bChukiAlign = 0;
  std::u16string m_strSeparator;
  int m_bNested = 0;
  int m_bRotText = 0;
  int m_bRotSymbol = 0;
  int m_bNoFinish = 0;
  int m_bPrinting = 0;
  int m_bNoFastPaint = 0;
  int m_bNoBackground = 0;  // skip the background fill and the pictures by level
  std::map<int, int> m_waiLevelShow;
  std::vector<_KvtPaintDrawOrder> m_drawOrder;
  std::map<int, int> m_drawPriority;
  // the colour filter
  std::map<int, int> m_colorMap;
  std::map<float, float> m_widthMap;
  std::map<int, int> m_hatchMap;
  std::map<int, int> m_patternMap;
  std::vector<std::array<BYTE, 40>> m_fontFrom;
  std::vector<std::array<BYTE, 40>> m_fontTo;
  std::multimap<double, int> m_fontIndex;
  std::vector<std::array<BYTE, 108>> m_textAttrFrom;
  std::vector<std::array<BYTE, 108>> m_textAttrTo;
  std::multimap<std::u16string, int> m_textAttrIndex;
  int m_nColorFilterMode = 0;
  // the cancel token
  int m_bCancelled = 0;
  // the draw code in progress
  uint16_t m_nDrawCode = 0;
  uint16_t m_nDrawCodeSub = 0;
  std::u16string m_strWvecSlotTitle;
  std::unique_ptr<PaintLibraryState> m_symbolState;
  // show maps, marks, highlights, shapes and overlays handed in for the picture
  std::map<int, int> m_layerShow;
  std::unordered_map<unsigned, int> m_layerShowId;
  std::map<int, int> m_itemMarks;
  std::array<std::vector<POINT>, 8> m_markPts;  // the device positions of selected and marked elements, by list
  int m_nArcSerial = 0;  // arcs drawn
  std::vector<_FLAGMARK> m_flagMarks;
  PaintWebNotes m_webNotes;
  std::vector<_FPOINT>* m_pHiliteLine = nullptr;
  std::vector<_FPOINT>* m_pHiliteArea = nullptr;
  _FRECT m_rcHilite;
  int m_nHiliteMode = 0;
  KvtQShape* m_pQShapes = nullptr;
  KvtQShape* m_pLocalQShapes = nullptr;
  int m_nQShapeSkip = 0;
  RenderParams* m_pQShapesRp = nullptr;
  RenderParams* m_pLocalQShapesRp = nullptr;
  void* m_pEditShapes = nullptr;
  std::vector<KvtImage*> m_overlayImages;
  std::vector<PaintScreenOverlay*> m_screenOverlays;
  std::array<int, 10> m_gridAxisCfg{};
  int m_bGridAxisCfg = 0;
  int m_bTilesDrawn = 0;
  PaintGridState m_gridState;
  // statistics
  std::array<int64_t, 100> m_tSpent{};  // time spent by phase
  // element drawing
  FeatureChart* m_pFeatureChart = nullptr;  // the chart of the chart passes
  PaintSharedArcs m_sharedArcs;  // with MultiArcId: the arcs this paint has drawn and labelled
  LOGFONTW m_lfCurFont{};
  PaintFont m_pCurFont;  // the font of CurLogFont, remade when that changes
  int m_nImagesDrawn = 0;  // images the engine drew since the painter was made
  int m_nImageWay = 0;  // the way the last image was drawn: 1 GDI+, 2 world transform, 3 parallelogram, 4 axis-parallel
};
