// The symbol part builder: turns the parts of a symbol definition into items
// of an item list, in map coordinates. One builder places line symbols along
// a polyline (with its 100 working lines, one per line definition), point
// symbols around a point and polygon symbols over a polygon. A builder is
// per drawing: nothing in it is shared between threads.
#pragma once

#include <unordered_map>
#include <vector>

#include "render/sym/SymItemList.h"
#include "render/sym/SymItems.h"
#include "render/sym/SymModel.h"

class CoordInfo;
struct SymLibraryLists;

// How many line definitions of one symbol are drawn (the working lines).
constexpr int kSymLineSlots = 100;

// What the builder needs of the library while it places a symbol.
struct SymBuildColours {
  COLORREF draw = 0;
  COLORREF mask = 0xFFFFFF;
};

class SymPartBuilder {
public:
  SymPartBuilder() = default;

  // ---- binding ----
  const CoordInfo* m_pLayer = nullptr;  // null: millimetres pass unchanged
  _FPOINT m_ptScale{1, 1, 0};
  double m_fStretch = 1;
  const SYMLIST* m_pSymList = nullptr;
  SymItemList* m_pItems = nullptr;
  _FRECT m_rcClip;  // all zero: none
  SymBuildColours* m_pColours = nullptr;  // where a build puts the definition's colours
  // The map length of one device pixel (0: unknown, taken as 1/96 inch on the sheet).
  double m_fPixel = 0;

  // ---- units ----
  double MmToWorld(double mm) const;
  double MmToWorldStretch(double mm) const { return MmToWorld(mm) * m_fStretch; }
  void MmToWorldXY(double mm, double& x, double& y) const;
  void MmToWorldXYStretch(double mm, double& x, double& y) const;
  _FPOINT MmVecToWorld(double dx, double dy) const;
  // MmVecToWorld times the stretch factor.
  _FPOINT MmVecToWorldStretch(double dx, double dy) const;
  // The unit offsets, corner tests and slides round to: one map unit, or the
  // length of 1 mm when that is smaller (a frame in degrees).
  double Unit() const;
  // The shortest step along a line the drawing tells apart: a quarter of a
  // device pixel, in map units. Repetitions, wave samples and slides closer
  // than this are merged, so that the work for one line is bounded by its
  // length in pixels, whatever lengths the symbol declares (wave samples
  // keep a finer step, MergedSteps).
  double MinStep() const;
  // How many steps of `step` map units are taken as one so that a wave's
  // samples are at least a quarter of MinStep apart (1 or more).
  double MergedSteps(double step) const;

  // ---- items ----
  static int ItemKind(const PART& part) { return (part.FLAG & kSymPartMaskFlag) ? 3 : 1; }
  _SYMARC& NewArc(const PART& part, double width, unsigned style, int partIndex, int tag);
  _SYMPNT& NewPnt(const PART& part, double width, double rx, double ry, int partIndex, int tag);
  _SYMPOL& NewPol(const PART& part, int partIndex, int tag);

  // The stretch factor that fits whole repetitions of `repeat` mm into the
  // line's usable length (KAHEN), else 1; the usable length, the remainder
  // and the count through the outputs. A repeat of -1 gives 1 and only U.
  double RepeatFit(const _SYMARC& line, const SLINE& sline, double repeat, double* usable = nullptr,
                   double* remainder = nullptr, int* count = nullptr) const;
  // 5 and the common box (and its closed five-point ring) of all items, else 0.
  int GetItemsBox(_FPOINT* ring, _FRECT* box) const;
  void RotateItems(double angle, const _FPOINT& centre);
  int IsNearVertex(const _SYMARC& line, const _SYMPOS& pos) const;

  // ---- line parts ----
  void LinFull(const SLINE& sl, const PART& p, const _SYMARC& line, int pi, int tag);
  void LinDash(const PART& p, _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void VlnPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void NlnPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void CrsPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void CirPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void TriPart(const SLINE& sl, const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void BoxPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void ArcPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);
  void UsrPart(const PART& p, const _SYMPOS& pos, const _SYMARC* line, int pi, int tag);
  void SwvWhole(const SLINE& sl, const PART& p, const _SYMARC& line, int pi, int tag, int sinDev);
  void SwvPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag, int sinDev);
  void VwvWhole(const SLINE& sl, const PART& p, const _SYMARC& line, int pi, int tag);
  void VwvPart(const PART& p, const _SYMPOS& pos, const _SYMARC& line, int pi, int tag);

  // ---- point parts ----
  void BuildPntPart(const PART& p, const _FPOINT& origin, _FPOINT& offset, int pi, int sinDev);

  // ---- line symbols (placement along the line) ----
  // Places the symbol `id` along `base` (points with end marks 1 and 2 in z,
  // box set): the definition drawn, or null.
  const SYMDEF* DrawLine(const SymLibraryLists& lists, const _SYMARC& base, int id, int sinDev);
  // The same with the index-th definition of a symbol list (from 0): null
  // when there is none.
  const SYMDEF* DrawLineByIndex(const SYMLIST& list, const _SYMARC& base, int index, int sinDev);
  // Returns 0 when a positioning part ran out of line.
  int DrawPart(const SLINE& sl, const PART& p, _SYMPOS& pos, const _SYMARC& line, int pi, int tag, int sinDev);
  // ---- point symbols ----
  const SYMDEF* DrawPoint(const SymLibraryLists& lists, int id, const _FPOINT& at, double angleDeg, int sinDev,
                          std::vector<_FPOINT>* ring, _FRECT* box);
  // The extent of the symbol at a point, unrotated; never writes the definition.
  int GetPointExtent(const SymLibraryLists& lists, int id, const _FPOINT& at, int sinDev, _FRECT& box);

  // Positioning steps inside a repeated group are taken this many times
  // (repetitions merged when one is shorter than MinStep); 1 elsewhere.
  double m_fAdvance = 1;

  // The working lines of the last line symbol.
  _SYMARC m_lines[kSymLineSlots];
  // The line being symbolised (the target of the line check).
  const _SYMARC* m_pBase = nullptr;
  // CHK_F as the checks read it: the line definition's, or the trial's own.
  int m_nCheck = 0;
  // Forgets the vertex grid of the last long line (its points may go).
  void ForgetVertexGrid() const { m_gridPoints = nullptr; }

private:
  const SYMDEF* Find(const SymLibraryLists& lists, int id);
  // Takes the definition's list and colours as current.
  void Use(const SYMLIST* list, const SYMDEF& def);
  const SYMDEF* PlaceLine(const SYMDEF& def, const _SYMARC& base, int sinDev);
  void BuildOffsetLines(const _SYMARC& base, const SYMDEF& def);
  void DrawLines(const SYMDEF& def, int sinDev);
  void DrawSymbolLine(const _SYMARC& line, const SLINE& sl, int tag, int sinDev);
  int SplitLine(_SYMARC& head, _SYMARC& middle, _SYMARC& tail, const _SYMARC& src, double a, double b) const;
  void FillRemainder(const _SYMARC& piece, const SLINE& sl, int tag);
  // Collision checks of a placed repeated part (CHK_F); 1 when it moved.
  int CheckPlacement(const SLINE& sl, const PART& p, int pi, int tag, _SYMPOS& pos, const _SYMARC& line,
                     SymPlacement& rec, int sinDev);
  _FPOINT TrialSegmentShift(const SLINE& sl, int tag, const _FPOINT& a, const _FPOINT& b, int sinDev);
  void PlacePolygon(const PART& p, const std::vector<_FPOINT>& local, const _SYMPOS& pos, double angle, int pi,
                    int tag);
  // A grid of the vertices of the last long line IsNearVertex was asked about.
  mutable const _FPOINT* m_gridPoints = nullptr;
  mutable int m_gridCount = 0;
  mutable double m_gridUnit = 0;
  mutable std::unordered_map<long long, std::vector<int>> m_vertexGrid;
  // Places local millimetre points at (x, y) along the angle with the stretched per-axis scale.
  void PlaceAll(std::vector<_FPOINT>& out, const std::vector<_FPOINT>& local, double x, double y, double angle,
                double sx, double sy) const;
};

// Sample counts and wave and arc generators, in local millimetres.
int CurveSegments(double length, double a, double b);
// `p` turned by `angle` radians about `centre`; a point on the centre stays.
_FPOINT RotatePointAbout(const _FPOINT& p, const _FPOINT& centre, double angle);
std::vector<_FPOINT> SineWavePoints(const PART& p, int n);
std::vector<_FPOINT> ZigzagPoints(const PART& p);
std::vector<_FPOINT> TriangleVertices(double hl, double vl, double d, int mode);
std::vector<_FPOINT> BoxVertices(double hl, double vl, double d, int mode);
// A ring between two outlines: the inner's first point, the outer, the inner backwards.
std::vector<_FPOINT> OutlineRing(const std::vector<_FPOINT>& outer, const std::vector<_FPOINT>& inner);
void ArcPoints(std::vector<_FPOINT>& out, const _FPOINT& centre, double r, int n, double s, double e);
void EllipsePoints(std::vector<_FPOINT>& out, const _FPOINT& centre, const _FPOINT& axisEnd, double ratio, int n,
                   double s, double e);
// The wave samples of one whole line at most; a longer wave is drawn as its base line.
constexpr long kSymMaxWavePoints = 1000000;
// Repetitions of one line definition's repeated group at most.
constexpr int kSymMaxRepetitions = 100000;
