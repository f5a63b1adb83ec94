// CoordInfo: the coordinate frame every georeferenced document carries.
// It says in which mode the document's coordinates are given (plane metres of
// a plane-rectangular, UTM or local zone; longitude/latitude degrees; or
// millimetres on a paper sheet), on which datum, over which extent, with how
// many integer steps per unit and at which map scale. Its settings are one
// 692-byte block, _COORDINFO, stored whole in the documents' files.
//
// Conversions that only read the frame are const and take their projection
// state per call, so a frame shared by request threads may be read by all.
#pragma once

#include "util/HxRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

static_assert(sizeof(void*) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the stored frame block is read as little-endian bytes");

#pragma pack(push, 4)
// Points and pairs as the block stores them: 4-byte packing leaves some of
// them on 4-byte boundaries, so they have types of their own (alignment 4)
// that convert to and from the engine's records.
struct CoordInfoPoint {
  double x;
  double y;
  double z;
  CoordInfoPoint& operator=(const _FPOINT& p) {
    x = p.x;
    y = p.y;
    z = p.z;
    return *this;
  }
  operator _FPOINT() const { return _FPOINT(x, y, z); }
};

struct CoordInfoPair {
  double x;
  double y;
  CoordInfoPair& operator=(const _FPOINT2D& p) {
    x = p.x;
    y = p.y;
    return *this;
  }
  operator _FPOINT2D() const { return _FPOINT2D(x, y); }
};

struct _COORDINFO {
  uint8_t CoordType;  // 0 none, 1 plane, 2 degrees, 3 paper
  uint8_t JGD;        // 0 Tokyo, 1 JGD2000, 2 JGD2011
  // 1: a JGD2000 frame whose source named WGS 84 (EPSG 4326 or a WGS 84 UTM
  // zone), so that a GeoTIFF written from it names WGS 84 again. The two
  // datums agree to centimetres; the flag means nothing on other datums.
  uint8_t Wgs84;
  uint8_t Reserved0;
  int32_t RectRotated;
  CoordInfoPoint RectQP[4];
  CoordInfoPair RectResolution;  // steps per metre
  uint32_t RectKei;
  uint32_t UtmZone;
  double RectScaleDenomi;
  int32_t DegRotated;
  CoordInfoPoint DegQP[4];
  CoordInfoPair DegPixelsPerDegree;
  double HorizontalUnit;
  double VerticalUnit;
  double HorizontalPixel;
  double VerticalPixel;
  double DegScaleDenomi;
  CoordInfoPoint Center;
  CoordInfoPoint UtmOrigin;
  CoordInfoPair MetersPerDegree;
  CoordInfoPair PaperSize;  // x width, y height, millimetres
  CoordInfoPair PaperResolution;
  double PaperScaleDenomi;
  CoordInfoPoint PaperOrigin;
  double Offset;  // z: world = stored * Factor + Offset
  double Factor;
  double Epsilon;
  int32_t EpsilonFixed;
  int32_t CornersFree;
  int32_t WebMercator;
  uint8_t Reserved1[236];
};
#pragma pack(pop)

static_assert(sizeof(_COORDINFO) == 692);
static_assert(alignof(_COORDINFO) == 4);

// The four corners of a block as engine points, and back.
void LoadCorners(const CoordInfoPoint in[4], _FPOINT out[4]);
void StoreCorners(const _FPOINT in[4], CoordInfoPoint out[4]);
static_assert(offsetof(_COORDINFO, RectQP) == 8);
static_assert(offsetof(_COORDINFO, RectKei) == 120);
static_assert(offsetof(_COORDINFO, DegRotated) == 136);
static_assert(offsetof(_COORDINFO, DegQP) == 140);
static_assert(offsetof(_COORDINFO, DegPixelsPerDegree) == 236);
static_assert(offsetof(_COORDINFO, DegScaleDenomi) == 284);
static_assert(offsetof(_COORDINFO, Center) == 292);
static_assert(offsetof(_COORDINFO, UtmOrigin) == 316);
static_assert(offsetof(_COORDINFO, PaperSize) == 356);
static_assert(offsetof(_COORDINFO, PaperOrigin) == 396);
static_assert(offsetof(_COORDINFO, Offset) == 420);
static_assert(offsetof(_COORDINFO, Epsilon) == 436);
static_assert(offsetof(_COORDINFO, WebMercator) == 452);

// A zeroed block (every field 0).
_COORDINFO ZeroCoordInfo();
// The process-wide default block; a constructor copies it when its CoordType is 1..3.
// Set and read by value under a lock: any thread may do either at any time.
void SetDefaultCoordInfo(const _COORDINFO& block);
void GetDefaultCoordInfo(_COORDINFO& out);

class CFile;
class COXParserElement;
class HxXmlWriter;
class TmParams;

class CoordInfo {
public:
  CoordInfo();
  CoordInfo(const CoordInfo& other);
  CoordInfo& operator=(const CoordInfo& other);
  virtual ~CoordInfo();

  // Stored forms. Read refuses a short or malformed image, and a block whose
  // values are not finite or whose extent is degenerate (error 102 for a short
  // read, 1003 otherwise); the frame is unchanged then.
  virtual int Read(CFile* file, int* errorCode = nullptr);
  virtual int Write(CFile* file) const;
  // A <CoordInfo> element; values that make no usable frame are refused (0, frame unchanged).
  int ReadXml(const COXParserElement* element);
  int WriteXml(HxXmlWriter& writer, int depth) const;
  static int IsSameData(const _COORDINFO& a, const _COORDINFO& b, int flags);
  // 1 when the values a stored block carries can make a usable frame.
  static int IsSaneBlock(const _COORDINFO& block);
  // 1 when the block's UTM zone is 0 (none) or 1..60: a frame read from a
  // file must pass before it is set.
  static int IsZoneInRange(const _COORDINFO& block) { return block.UtmZone <= 60 ? 1 : 0; }

  void Assign(const CoordInfo& other);
  void SetData(const _COORDINFO& block);
  _COORDINFO GetCoordInfo() const { return *m_pInfo; }
  void CopyCoordInfo(_COORDINFO& out) const { out = *m_pInfo; }
  const _COORDINFO& Info() const { return *m_pInfo; }
  // The block to write into: a block shared with other frames is copied
  // first. A reference from Info() taken before may then see the old block.
  _COORDINFO& InfoForEdit();
  void SetCoordType(int type);
  void SetJgd(int datum) { InfoForEdit().JGD = static_cast<uint8_t>(datum); }
  int GetType() const { return Info().CoordType; }
  int IsType(int type) const { return Info().CoordType == type ? 1 : 0; }
  int GetDatum() const { return Info().JGD; }
  int IsJgd() const { return (Info().JGD == 1 || Info().JGD == 2) ? 1 : 0; }
  int IsJgd2011() const { return Info().JGD == 2 ? 1 : 0; }
  int GetRectKei() const { return static_cast<int>(Info().RectKei); }
  int GetUtmZone() const { return static_cast<int>(Info().UtmZone); }
  int IsWebMercator() const { return Info().WebMercator; }
  double GetEpsilon() const { return Info().Epsilon; }
  int GetUnitMeters(double* x, double* y) const;
  TmParams& GetTmParams();
  void Update();

  int IsRect(int needZone = 0) const;
  int IsDeg() const { return Info().CoordType == 2 ? 1 : 0; }
  int IsPaper() const { return Info().CoordType == 3 ? 1 : 0; }
  int IsRectNoKei() const { return (Info().CoordType == 1 && Info().RectKei == 0) ? 1 : 0; }
  int GetCoordKind() const;
  int IsCoordKind(int kind) const { return GetCoordKind() == kind ? 1 : 0; }
  int IsSamePoint(const _FPOINT& p, const _FPOINT& q) const { return HxPointNear(p, q, Info().Epsilon); }

  void SetEpsilon(double e);
  int IsEpsilonFixed() const { return Info().EpsilonFixed; }
  void RoundExtent(int decimals);
  void SnapExtentToGrid(double gx, double gy);

  // ---- extent ----
  int GetCorners(_FPOINT out[4]) const;
  int GetBounds(_FRECT& out) const;
  int GetRotRect(HxRotRect& out) const;
  int SetCorners(const _FPOINT in[4]);
  int SetRotRect(const HxRotRect& rr);
  double GetScaleDenomi() const;
  void SetScaleDenomi(double scale);
  int GetStepExtent(_FRECT& out) const;
  int GetStepRect(_LRECT* out) const;
  int GetDegCorners(_FPOINT out[4]) const;
  int GetPlaneRectCorners(int& zone, _FPOINT out[4]) const;
  int GetUtmCorners(int zone, _FPOINT out[4]) const;

  // ---- steps, world, sheet millimetres ----
  // The stored integer steps per unit of the frame along x and y.
  const _FPOINT2D& GetStepsPerUnit() const { return m_StepsPerUnit; }
  int LPointToFPoint(const _LPOINT& in, _FPOINT& out) const;
  int StepsToWorld(double x, double y, double z, _FPOINT& out) const;
  int WorldToSteps(const _FPOINT& in, double* x, double* y, double* z) const;
  int LRectToFRect(const _LRECT& in, _FRECT& out) const;
  int WorldToLPoint(const _FPOINT& in, _LPOINT& out) const;
  int FRectToLRect(const _FRECT& in, _LRECT& out) const;
  int MmToWorld(const _FPOINT& mm, _FPOINT& out) const;
  int WorldToMm(const _FPOINT& world, _FPOINT& out) const;
  int MmRectToWorldRect(double x1, double y1, double x2, double y2, _FRECT& out) const;
  int MmToWorldLength(double mm, int alongX, double& out) const;
  int WorldLengthToMmXY(double length, double* x, double* y, const _FPOINT* reference) const;
  int WorldLengthToMm(double length, int alongX, double& out) const;
  void MmToDegLength(double mm, double* x, double* y, const _FPOINT* reference) const;
  int MmToMetersXY(double mm, double* x, double* y, const _FPOINT* reference) const;
  int MetersToMmXY(double meters, double* x, double* y, const _FPOINT* reference) const;

  // ---- degree lengths and ground distances ----
  int DegLengthToMeters(double length, double* x, double* y, const _FPOINT* reference) const;
  int MetersToDegLength(double meters, double* x, double* y, const _FPOINT* reference) const;
  int Distance(const _FPOINT& p, const _FPOINT& q, double* out, int ellipsoid) const;
  int PointDistance(const _FPOINT& p, const _FPOINT& q, double& out) const;
  int GroundDistance(const _FPOINT& p, const _FPOINT& q, double& out) const;
  int DegToMetersAtCentre(double length, int alongX, double& out) const;
  int MetersToDegAtCentre(double meters, int alongX, double& out) const;
  int DegLengthToPlaneAtCentre(double length, int alongX, double& out) const;
  int PlaneLengthToDegAtCentre(double length, int alongX, double& out) const;

  // ---- points between the frame and other systems ----
  int RectToLonLat(const _FPOINT& plane, _FPOINT& geo, double* convergence) const;
  void LonLatToRect(const _FPOINT& geo, _FPOINT& plane) const;
  int RectToRect(const _FPOINT& plane, int zone, _FPOINT& out) const;
  int LonLatToUtm(const _FPOINT& geo, _FPOINT& utm, double* convergence) const;
  int UtmToLonLat(const _FPOINT& utm, _FPOINT& geo) const;
  double ConvergenceAt(const _FPOINT& plane) const;
  int ToLonLat(const _FPOINT& world, _FPOINT& geo) const;
  int FromLonLat(const _FPOINT& geo, int& zone, _FPOINT& world) const;
  int ToPlaneRectPoint(const _FPOINT& in, _FPOINT& out) const;
  int ToPlaneRectKei(const _FPOINT& in, _FPOINT& out, int& zone) const;
  int FromPlaneRectPoint(const _FPOINT& in, _FPOINT& out, int zone) const;
  int DegToUtm(const _FPOINT& in, _FPOINT& out, int centralLon) const;
  int UtmToDeg(const _FPOINT& in, _FPOINT& out, int zone) const;
  int DegToMetric(const _FPOINT& in, _FPOINT& out, const double* referenceLon) const;
  int MetricToDeg(const _FPOINT& in, _FPOINT& out, const double* referenceLon) const;

  // ---- texts ----
  int FormatPoint(const _FPOINT& p, std::u16string& out, const char16_t* format = nullptr) const;
  int FormatPointParts(const _FPOINT& p, std::u16string& a, std::u16string& b, const char16_t* format = nullptr) const;
  int ParsePointParts(const char16_t* a, const char16_t* b, _FPOINT& out) const;
  int ParsePoint(const char16_t* text, _FPOINT& out) const;
  int FormatMmPoint(const _FPOINT& p, std::u16string& out, const char16_t* format = nullptr) const;
  int FormatLength(double length, std::u16string& out, const char16_t* format = nullptr) const;
  int ParseLength(const char16_t* text, double& out) const;
  int FormatPointPlain(const _FPOINT& p, std::u16string& out, const char16_t* format = nullptr) const;
  int FormatPointPartsPlain(const _FPOINT& p, std::u16string& a, std::u16string& b) const;

  // ---- re-framing ----
  int ConvertToRect(int zone);
  int ConvertToDeg();
  int ConvertToPaper();
  int ConvertToUtm(int zone);
  int Rotate90(int direction);
  int SetBounds(const _FRECT& r);
  int CropFraction(double s0, double t0, double s1, double t1);
  int GetSubFrame(const HxRotRect& rr, _COORDINFO& out) const;
  int GetTileFrame(int column, int row, int columns, int rows, _COORDINFO& out) const;
  int UnionExtent(const _COORDINFO& other);
  int FitResolution(int width, int height);
  int SetFromSheetName(const char16_t* text);
  int IsSameFrame(const _COORDINFO& other, int flags) const { return IsSameData(other, Info(), flags); }
  int GetAdjacentSide(const _COORDINFO& other) const;
  int WorldRectToMm(const _FRECT& world, _FRECT& out) const;
  int WorldToSheetPoint(const _FPOINT& p, _FPOINT& out) const;
  int FormatSheetPoint(const _FPOINT& p, std::u16string& out) const;
  // The table form (one record of an attribute table) is the table
  // library's: CoordInfoWriteTable and CoordInfoReadTable, db/CoordInfoTable.h.

  // The EPSG code of a block, 0 when it has none.
  static int GetEpsgCode(const _COORDINFO& block);

protected:
  // The block, shared with the frames it was copied from or found equal to
  // (the default frame, the last frame read) until it is written.
  std::shared_ptr<_COORDINFO> m_pInfo;
  std::unique_ptr<TmParams> m_pTmParams;
  _FPOINT2D m_UnitMeters;
  _FPOINT2D m_StepsPerUnit;
  _FPOINT2D m_Origin;
  double m_RotSin = 0.0;
  double m_RotCos = 0.0;
  int m_Rotated = 0;
  int m_Valid = 0;

private:
  struct BuildTag {};
  // The default frame as the process-wide default block makes it.
  CoordInfo(const _COORDINFO& defaultBlock, BuildTag);
  static std::shared_ptr<const CoordInfo> DefaultFrame();
  void UpdateOwn();
  // Takes the block of the last frame read when it is equal to this one's.
  void ShareIfEqual();
  void SetDefaults();
  void UpdateDegree();
  void CornersFromRect(CoordInfoPoint qp[4], int rotated);
  // The plane frame of the same ground as a paper frame.
  CoordInfo PaperAsPlane() const;
  int ConvertDegToRect(int zone);
  void ProjectedResolution(const _FPOINT plane[4]);
};

// A heap copy of the frame (the caller owns it).
CoordInfo* NewCoordInfo(const CoordInfo& frame);

// The bilinear point at fractions (s, t) of the corners (s along 0->3, t along 0->1).
_FPOINT QuadBilinear(const _FPOINT c[4], double s, double t);
// Corners replaced by their bounding box, in corner order.
void QuadToBoundingBox(_FPOINT c[4]);
int GetTileFrameOfBlock(int column, int row, int columns, int rows, const _COORDINFO& block, _COORDINFO& out);

// The layer code's ring mode: 0 from start-up on.
void ResetLayerGeometryMode();
int GetLayerGeometryMode();
