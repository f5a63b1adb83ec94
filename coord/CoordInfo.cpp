/*
 * Holds a frame's settings block and keeps the values worked out from it in step. Copied frames
 * share one block through m_pInfo; InfoForEdit gives a frame a block of its own before it is
 * changed. Update recomputes by CoordType both the derived fields inside the block, such as
 * Epsilon and MetersPerDegree, and the members beside it, such as the steps per unit and the
 * origin. New frames start as copies of a process-wide default frame, which is built on first
 * demand and dropped when the default block is replaced.
 */
#include "coord/CoordInfo.h"

#include "coord/Geodesic.h"
#include "coord/ProjectionEntry.h"
#include "coord/TmParams.h"
#include "coord/UtmZones.h"
#include "util/HxFileBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

// The block is cleared, compared and stored as raw bytes, which is valid only while it stays
// trivially copyable.
static_assert(std::is_trivially_copyable_v<_COORDINFO>);

_COORDINFO ZeroCoordInfo() {
  _COORDINFO block;
  // Clears the reserved bytes too; SameBlock compares them and Write stores them.
  std::memset(static_cast<void*>(&block), 0, sizeof(block));
  return block;
}

namespace {

// The default block, copied in and out under its lock only, and the frame
// made from it (made when first asked for after the block was set).
std::mutex g_defaultLock;
_COORDINFO g_defaultCoordInfo = ZeroCoordInfo();
std::shared_ptr<const CoordInfo> g_defaultFrame;

bool HasMode(const _COORDINFO& block) { return block.CoordType >= 1 && block.CoordType <= 3; }

// Stricter than comparing numbers: 0.0 and -0.0 count as different. Where it decides on sharing, a
// false difference costs only an extra copy.
bool SameBlock(const _COORDINFO& a, const _COORDINFO& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr int kHeaderSize = 96;
// Must stay equal to sizeof(_COORDINFO), since Read and Write move this many bytes straight to and
// from a block.
constexpr int kBlockSize = 692;

}  // namespace

void SetDefaultCoordInfo(const _COORDINFO& block) {
  std::lock_guard<std::mutex> guard(g_defaultLock);
  g_defaultCoordInfo = block;
  // Frames made earlier hold their own pointers and keep the old settings; only the next call of
  // DefaultFrame sees the new block.
  g_defaultFrame.reset();
}

void GetDefaultCoordInfo(_COORDINFO& out) {
  std::lock_guard<std::mutex> guard(g_defaultLock);
  out = g_defaultCoordInfo;
}

// Runs while DefaultFrame holds g_defaultLock, so nothing called from here may take that lock
// again. Creating a frame with the default constructor here would do so and block.
CoordInfo::CoordInfo(const _COORDINFO& defaultBlock, BuildTag) : m_pInfo(std::make_shared<_COORDINFO>()) {
  if (HasMode(defaultBlock)) *m_pInfo = defaultBlock;
  else SetDefaults();
  Update();
}

std::shared_ptr<const CoordInfo> CoordInfo::DefaultFrame() {
  std::lock_guard<std::mutex> guard(g_defaultLock);
  if (!g_defaultFrame) g_defaultFrame.reset(new CoordInfo(g_defaultCoordInfo, BuildTag{}));
  return g_defaultFrame;
}

// A new frame is the default frame: the block (shared) and what was worked
// out from it.
CoordInfo::CoordInfo() { Assign(*DefaultFrame()); }

CoordInfo::CoordInfo(const CoordInfo& other) { Assign(other); }

CoordInfo& CoordInfo::operator=(const CoordInfo& other) {
  if (this != &other) Assign(other);
  return *this;
}

// The reference is good for writing only until this frame is next copied. The copy shares the
// block, and a write through the old reference would then change both frames.
_COORDINFO& CoordInfo::InfoForEdit() {
  if (m_pInfo.use_count() != 1) m_pInfo = std::make_shared<_COORDINFO>(*m_pInfo);
  return *m_pInfo;
}

void CoordInfo::ShareIfEqual() {
  static std::mutex lock;
  static std::shared_ptr<_COORDINFO> last;
  std::lock_guard<std::mutex> guard(lock);
  // Only the latest block is remembered, so equal blocks are joined only when they come one after
  // the other. As last holds a reference too, the block counts as shared from here on and the next
  // edit copies it.
  if (last && last != m_pInfo && SameBlock(*last, *m_pInfo)) m_pInfo = last;
  else last = m_pInfo;
}

CoordInfo::~CoordInfo() = default;

void CoordInfo::SetDefaults() {
  _COORDINFO& c = InfoForEdit();
  c = ZeroCoordInfo();
  c.CoordType = 3;
  // 800 x 600 mm at 1:2500 covers 2000 x 1500 m, the same ground size as RectQP below. Values for
  // all three modes are filled in, not just for the paper mode chosen here.
  c.PaperSize = _FPOINT2D(800.0, 600.0);
  c.PaperResolution = _FPOINT2D(250.0, 250.0);
  c.PaperScaleDenomi = 2500.0;
  c.RectQP[0] = _FPOINT(0, 0);
  c.RectQP[1] = _FPOINT(0, 1500);
  c.RectQP[2] = _FPOINT(2000, 1500);
  c.RectQP[3] = _FPOINT(2000, 0);
  c.RectResolution = _FPOINT2D(1000.0, 1000.0);
  c.RectKei = 9;
  c.RectScaleDenomi = 2500.0;
  c.DegQP[0] = _FPOINT(139.0, 35.0 + 1.0 / 3.0);
  c.DegQP[1] = _FPOINT(139.0, 35.0 + 5.0 / 12.0);
  c.DegQP[2] = _FPOINT(139.125, 35.0 + 5.0 / 12.0);
  c.DegQP[3] = _FPOINT(139.125, 35.0 + 1.0 / 3.0);
  c.Center = _FPOINT((c.DegQP[0].x + c.DegQP[2].x) / 2.0, (c.DegQP[0].y + c.DegQP[2].y) / 2.0);
  c.HorizontalUnit = 0.125;
  c.VerticalUnit = 1.0 / 12.0;
  c.HorizontalPixel = 10000.0;
  c.VerticalPixel = 10000.0;
  c.DegScaleDenomi = 25000.0;
  // 10000 / 0.125 gives 80000 pixels per degree across, and 10000 / (1/12) gives 120000 upwards.
  c.DegPixelsPerDegree = _FPOINT2D(c.HorizontalPixel / c.HorizontalUnit, c.VerticalPixel / c.VerticalUnit);
  c.Offset = 0.0;
  c.Factor = 0.001;
  c.Epsilon = 1e-10;
  m_Valid = 0;
  m_pTmParams.reset();
  m_RotSin = 0.0;
  m_RotCos = 0.0;
}

void CoordInfo::Assign(const CoordInfo& other) {
  m_pInfo = other.m_pInfo;
  m_UnitMeters = other.m_UnitMeters;
  m_StepsPerUnit = other.m_StepsPerUnit;
  m_Origin = other.m_Origin;
  m_RotSin = other.m_RotSin;
  m_RotCos = other.m_RotCos;
  m_Rotated = other.m_Rotated;
  m_Valid = other.m_Valid;
  // The projection record is copied, not shared, because GetTmParams hands it out for changing.
  m_pTmParams = other.m_pTmParams ? std::make_unique<TmParams>(*other.m_pTmParams) : nullptr;
}

void CoordInfo::SetData(const _COORDINFO& block) {
  // Skipping an equal block keeps it shared with other frames; assigning it would force a copy.
  if (!SameBlock(block, Info())) InfoForEdit() = block;
  Update();
}

void CoordInfo::SetCoordType(int type) {
  InfoForEdit().CoordType = static_cast<uint8_t>(type);
  Update();
}

int CoordInfo::GetUnitMeters(double* x, double* y) const {
  if (x) *x = m_UnitMeters.x;
  if (y) *y = m_UnitMeters.y;
  return m_Valid;
}

TmParams& CoordInfo::GetTmParams() {
  if (!m_pTmParams) m_pTmParams = std::make_unique<TmParams>();
  return *m_pTmParams;
}

int CoordInfo::IsRect(int needZone) const {
  if (Info().CoordType != 1) return 0;
  // With needZone set, a plane frame in a UTM zone but without a RectKei is refused as well.
  return (needZone && Info().RectKei == 0) ? 0 : 1;
}

int CoordInfo::GetCoordKind() const {
  switch (Info().CoordType) {
    case 1:
      // RectKei takes precedence when both zones are set. Kind 0 stands both for a plane frame
      // without a zone and for a block without a mode.
      if (Info().RectKei) return 1;
      return Info().UtmZone ? 4 : 0;
    case 2: return 2;
    case 3: return 3;
    default: return 0;
  }
}

void CoordInfo::CornersFromRect(CoordInfoPoint qp[4], int rotated) {
  // Free corners are kept as given, and the rotation sine and cosine are then not updated either.
  if (Info().CornersFree == 1) return;
  if (rotated == 0) {
    // Corners 0 and 2 are the diagonal that counts; 1 and 3 are rebuilt from it. (0,0) and
    // (2000,1500) give (0,1500) and (2000,0).
    qp[1].x = qp[0].x;
    qp[1].y = qp[2].y;
    qp[3].x = qp[2].x;
    qp[3].y = qp[0].y;
  } else if (rotated == 1) {
    // The rotation is the direction of the edge from corner 0 to corner 3; a level edge pointing
    // right gives cosine 1 and sine 0.
    const double angle = std::atan2(qp[3].y - qp[0].y, qp[3].x - qp[0].x);
    m_RotCos = std::cos(angle);
    m_RotSin = std::sin(angle);
  }
}

void CoordInfo::Update() {
  if (m_pInfo.use_count() == 1) return UpdateOwn();
  // A shared block is worked on as a copy, and stays shared when the copy
  // comes out equal.
  std::shared_ptr<_COORDINFO> shared = m_pInfo;
  m_pInfo = std::make_shared<_COORDINFO>(*shared);
  UpdateOwn();
  if (SameBlock(*m_pInfo, *shared)) m_pInfo = std::move(shared);
}

void CoordInfo::UpdateOwn() {
  m_Valid = 0;
  // The block must have no other owner here, as Update ensures. UpdateDegree calls InfoForEdit
  // again, and a copy made there would leave c pointing at the old block.
  _COORDINFO& c = InfoForEdit();
  switch (c.CoordType) {
    case 1:
      // Steps are square in this mode: x decides and the y given is overwritten.
      c.RectResolution.y = c.RectResolution.x;
      m_StepsPerUnit = _FPOINT2D(c.RectResolution.x, c.RectResolution.x);
      m_Origin = _FPOINT2D(c.RectQP[0].x, c.RectQP[0].y);
      m_Rotated = c.RectRotated;
      CornersFromRect(c.RectQP, c.RectRotated);
      m_UnitMeters = _FPOINT2D(1.0, 1.0);
      if (!c.EpsilonFixed) {
        _FPOINT q[4];
        LoadCorners(c.RectQP, q);
        c.Epsilon = PointSetEpsilon(q, 4);
      }
      if (c.UtmZone != 0) {
        // In a UTM frame Center.x holds the zone's meridian, not the middle of the extent.
        c.Center.x = UtmCentralMeridian(static_cast<int>(c.UtmZone));
        GetTmParams().SetZoneFromLon(c.Center.x);
        GetSharedTmParams().SetZoneFromLon(c.Center.x);
      }
      break;
    case 3: {
      c.PaperResolution.y = c.PaperResolution.x;
      m_StepsPerUnit = _FPOINT2D(c.PaperResolution.x, c.PaperResolution.x);
      m_Origin = _FPOINT2D(0.0, 0.0);
      m_Rotated = 0;
      m_UnitMeters = _FPOINT2D(1.0, 1.0);
      if (!c.EpsilonFixed) {
        // Sheet millimetres become metres on the ground: 800 mm at 1:2500 is 800 * 2500 / 1000 =
        // 2000 m. The tolerance is taken from the two opposite corners of that area.
        const _FPOINT pts[2] = {c.PaperOrigin,
                                _FPOINT(c.PaperOrigin.x + c.PaperSize.x * c.PaperScaleDenomi / 1000.0,
                                        c.PaperOrigin.y + c.PaperSize.y * c.PaperScaleDenomi / 1000.0)};
        c.Epsilon = PointSetEpsilon(pts, 2);
      }
      break;
    }
    case 2: UpdateDegree(); break;
    default: break;
  }
  // World z is stored * Factor + Offset, so a zero factor would flatten every height to Offset.
  if (c.Factor == 0.0) c.Factor = 1.0;
  if (c.Epsilon <= 0.0) c.Epsilon = 1e-15;
  // Says that an update has run, not that a mode is set: CoordType 0 gets here too, with the step
  // and origin members left as they were.
  m_Valid = 1;
}

void CoordInfo::UpdateDegree() {
  _COORDINFO& c = InfoForEdit();
  // Both units must be non-zero; IsSaneBlock requires them to be positive in a stored degree
  // block.
  c.DegPixelsPerDegree = _FPOINT2D(c.HorizontalPixel / c.HorizontalUnit, c.VerticalPixel / c.VerticalUnit);
  m_StepsPerUnit = c.DegPixelsPerDegree;
  m_Origin = _FPOINT2D(c.DegQP[0].x, c.DegQP[0].y);
  m_Rotated = c.DegRotated;
  CornersFromRect(c.DegQP, c.DegRotated);
  c.Center.x = (c.DegQP[0].x + c.DegQP[2].x) / 2.0;
  c.Center.y = (c.DegQP[0].y + c.DegQP[2].y) / 2.0;
  const int datum = IsJgd();

  TmParams tm;
  tm.SetZoneFromLon(c.Center.x);
  // The frame's own projection record follows the zone of the centre.
  GetTmParams().SetZoneFromLon(c.Center.x);
  // The old origin is the starting value and is replaced only when the projection succeeds.
  double e = c.UtmOrigin.x, n = c.UtmOrigin.y;
  if (TmForward(tm, c.DegQP[0].x, c.DegQP[0].y, &e, &n, 0, datum)) {
    c.UtmOrigin.x = e;
    c.UtmOrigin.y = n;
  }
  double de = 0.0, dn = 0.0;
  // Measures a step of one arc second at the centre and scales it by 3600 to a degree. This
  // estimate stands when the refinement below is skipped or fails.
  UtmDeltaAt(tm, c.Center.x, c.Center.y, 1.0 / 3600.0, &de, &dn, nullptr);
  c.MetersPerDegree = _FPOINT2D(3600.0 * de, 3600.0 * dn);

  const double w = c.DegQP[2].x - c.DegQP[0].x, h = c.DegQP[2].y - c.DegQP[0].y;
  // The corner refinement needs a real extent; a zero width or height keeps the centre step.
  if (std::fabs(w) < 30.0 && std::fabs(h) < 30.0 && w != 0.0 && h != 0.0) {
    tm.SetZoneFromLon(c.Center.x);
    _FPOINT p[4];
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
      double pe = 0.0, pn = 0.0;
      ok = ok && TmForward(tm, c.DegQP[i].x, c.DegQP[i].y, &pe, &pn, 0, datum);
      p[i] = _FPOINT(pe, pn);
    }
    if (ok) {
      // Angle of the projected bottom edge, from corner 0 to corner 3. Level corners take 0
      // directly, which also avoids 0/0 when the two points coincide.
      const double a = (p[0].y - p[3].y == 0.0) ? 0.0 : std::atan((p[0].y - p[3].y) / (p[0].x - p[3].x));
      const double ca = std::cos(a), sa = std::sin(a);
      // Turns the other corners about corner 0 until the bottom edge is level, so that the x and y
      // differences below measure width and height. Corner 0 is the pivot and needs no change.
      for (int i = 1; i < 4; ++i) {
        const double dx = p[i].x - p[0].x, dy = p[i].y - p[0].y;
        p[i] = _FPOINT(dx * ca + dy * sa + p[0].x, -dx * sa + dy * ca + p[0].y);
      }
      // Distance between the middles of the left and right edges, divided by the width in degrees.
      // The absolute value keeps it positive when the corners run the other way.
      c.MetersPerDegree.x = std::fabs(((p[2].x + p[3].x) / 2.0 - (p[0].x + p[1].x) / 2.0) / w);
      c.MetersPerDegree.y = std::fabs(((p[1].y + p[2].y) / 2.0 - (p[0].y + p[3].y) / 2.0) / h);
    }
  }
  const double cx = c.Center.x, cy = c.Center.y;
  // One degree measured as half a degree to either side of the centre. These are ground lengths,
  // while MetersPerDegree above comes from projected coordinates.
  m_UnitMeters.x = GeodesicDistance(cy, cx - 0.5, cy, cx + 0.5, 0);
  m_UnitMeters.y = GeodesicDistance(cy - 0.5, cx, cy + 0.5, cx, 0);
  if (!c.EpsilonFixed) {
    _FPOINT q[4];
    LoadCorners(c.DegQP, q);
    // The tolerance is capped at 1e-9 degree, roughly 0.1 mm on the ground.
    c.Epsilon = std::min(1e-9, PointSetEpsilon(q, 4));
  }
}

void CoordInfo::SetEpsilon(double e) {
  if (e > 0.0) {
    InfoForEdit().Epsilon = e;
    InfoForEdit().EpsilonFixed = 1;
  } else {
    // Zero or a negative value returns to the automatic tolerance. The flag must be cleared before
    // Update, which leaves a fixed Epsilon alone.
    InfoForEdit().EpsilonFixed = 0;
    Update();
  }
}

// ---- stored forms ----

int CoordInfo::Write(CFile* file) const {
  uint8_t header[kHeaderSize] = {};
  const int32_t headerSize = kHeaderSize, blockSize = kBlockSize;
  std::memcpy(header, &headerSize, 4);
  // The header holds its own size at byte 0 and the block size at byte 16, with zeros elsewhere.
  // With the block it makes 96 + 692 = 788 bytes.
  std::memcpy(header + 16, &blockSize, 4);
  file->Write(header, kHeaderSize);
  file->Write(&Info(), kBlockSize);
  return 1;
}

int CoordInfo::Read(CFile* file, int* errorCode) {
  uint8_t header[kHeaderSize];
  if (file->Read(header, kHeaderSize) != kHeaderSize) {
    if (errorCode) *errorCode = 102;
    return 0;
  }
  int32_t headerSize = 0, blockSize = 0;
  std::memcpy(&headerSize, header, 4);
  std::memcpy(&blockSize, header + 16, 4);
  if (headerSize != kHeaderSize || blockSize != kBlockSize) {
    if (errorCode) *errorCode = 1003;
    return 0;
  }
  // Read into a local block, so that a short or refused one never reaches the frame. The file
  // position has moved on even so.
  _COORDINFO block;
  if (file->Read(&block, kBlockSize) != kBlockSize) {
    if (errorCode) *errorCode = 102;
    return 0;
  }
  if (!IsSaneBlock(block)) {
    if (errorCode) *errorCode = 1003;
    return 0;
  }
  if (!SameBlock(block, Info())) InfoForEdit() = block;
  return 1;
}

namespace {

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool Finite(const _FPOINT2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

int CoordInfo::IsSaneBlock(const _COORDINFO& c) {
  if (!IsZoneInRange(c)) return 0;
  // Every stored number must be finite.
  for (int i = 0; i < 4; ++i)
    if (!Finite(c.RectQP[i]) || !Finite(c.DegQP[i])) return 0;
  const double scalars[] = {c.RectScaleDenomi, c.HorizontalUnit,   c.VerticalUnit, c.HorizontalPixel,
                            c.VerticalPixel,   c.DegScaleDenomi,   c.PaperScaleDenomi, c.Offset,
                            c.Factor,          c.Epsilon};
  for (double v : scalars)
    if (!std::isfinite(v)) return 0;
  if (!Finite(c.RectResolution) || !Finite(c.DegPixelsPerDegree) || !Finite(c.Center) || !Finite(c.UtmOrigin) ||
      !Finite(c.MetersPerDegree) || !Finite(c.PaperSize) || !Finite(c.PaperResolution) || !Finite(c.PaperOrigin))
    return 0;
  // The current mode's values must make the step and sheet conversions finite.
  switch (c.CoordType) {
    // Only x is tested, because Update copies it over y.
    case 1: return (c.RectResolution.x > 0.0 && c.RectScaleDenomi > 0.0) ? 1 : 0;
    case 2:
      // Corners 0 and 2 must differ in both directions, or the extent would have no width or
      // height.
      return (c.HorizontalUnit > 0.0 && c.VerticalUnit > 0.0 && c.HorizontalPixel > 0.0 && c.VerticalPixel > 0.0 &&
              c.DegScaleDenomi > 0.0 && c.DegQP[2].x != c.DegQP[0].x && c.DegQP[2].y != c.DegQP[0].y)
                 ? 1
                 : 0;
    case 3:
      return (c.PaperResolution.x > 0.0 && c.PaperScaleDenomi > 0.0 && c.PaperSize.x > 0.0 && c.PaperSize.y > 0.0)
                 ? 1
                 : 0;
    // A block without a mode, or with an unknown one, passes once its zone and numbers have been
    // checked.
    default: return 1;
  }
}

namespace {

bool SameCorners(const CoordInfoPoint a[4], const CoordInfoPoint b[4], bool all) {
  if (all) {
    for (int i = 0; i < 4; ++i)
      if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
  }
  // Without rotation or free corners, 1 and 3 follow from the diagonal, so 0 and 2 decide. z is
  // not compared in either case.
  return a[0].x == b[0].x && a[2].x == b[2].x && a[0].y == b[0].y && a[2].y == b[2].y;
}

}  // namespace

int CoordInfo::IsSameData(const _COORDINFO& a, const _COORDINFO& b, int flags) {
  if (a.CoordType != b.CoordType) return 0;
  // The datum counts only with flag 1, and the height factor and offset only with flag 2.
  // Resolutions are not compared in any mode, so frames that differ only there count as the same.
  if ((flags & 1) && a.JGD != b.JGD) return 0;
  if ((flags & 2) && (a.Factor != b.Factor || a.Offset != b.Offset)) return 0;
  if (a.CornersFree != b.CornersFree || a.EpsilonFixed != b.EpsilonFixed || a.Epsilon != b.Epsilon) return 0;
  switch (a.CoordType) {
    case 1:
      if (a.RectKei != b.RectKei || a.UtmZone != b.UtmZone || a.RectRotated != b.RectRotated ||
          a.RectScaleDenomi != b.RectScaleDenomi)
        return 0;
      return SameCorners(a.RectQP, b.RectQP, a.RectRotated != 0 || a.CornersFree != 0) ? 1 : 0;
    case 2:
      if (a.WebMercator != b.WebMercator || a.DegRotated != b.DegRotated || a.DegScaleDenomi != b.DegScaleDenomi)
        return 0;
      return SameCorners(a.DegQP, b.DegQP, a.DegRotated != 0 || a.CornersFree != 0) ? 1 : 0;
    case 3:
      if (a.PaperSize.x != b.PaperSize.x || a.PaperSize.y != b.PaperSize.y || a.PaperScaleDenomi != b.PaperScaleDenomi)
        return 0;
      // The paper origin is the one value compared with a tolerance. Both Epsilons are known to be
      // equal by now, so swapping a and b gives the same answer.
      return (std::fabs(a.PaperOrigin.x - b.PaperOrigin.x) <= a.Epsilon &&
              std::fabs(a.PaperOrigin.y - b.PaperOrigin.y) <= a.Epsilon)
                 ? 1
                 : 0;
    default: return 1;
  }
}

CoordInfo* NewCoordInfo(const CoordInfo& frame) {
  CoordInfo* copy = new CoordInfo;
  // The copy starts as the default frame. SetData then recomputes its derived members from the
  // block instead of copying them as Assign does.
  copy->SetData(frame.Info());
  return copy;
}

void LoadCorners(const CoordInfoPoint in[4], _FPOINT out[4]) {
  // Converts point by point, since the packed corners have an alignment of 4 and cannot simply be
  // passed as an _FPOINT array.
  for (int i = 0; i < 4; ++i) out[i] = in[i];
}

void StoreCorners(const _FPOINT in[4], CoordInfoPoint out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = in[i];
}
