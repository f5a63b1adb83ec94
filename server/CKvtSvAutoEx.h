// CKvtSvAutoEx: the automation class pages create as "KvtSv1.AutoEx". A page
// names a project (and a quick-shape file) per LoadKvtMgrEx, sets a view and
// an output size, and asks for pictures written to a handle the page host
// opened for it, for layer lists and switches, searches, marks, routes and
// tours, a kernel-density overlay and a fertiliser calculation. The project
// lives in the started project cache; the object holds a session on it keyed
// by its serial number. No member raises an error to the page except a put
// of a read-only property.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "geom/HxAffine.h"
#include "layer/LayerRecords.h"
#include "platform/com/OleDispatch.h"
#include "platform/win/WinTypes.h"
#include "render/paint/PaintSession.h"
#include "server/AutoExButtons.h"
#include "server/MgrCacheServ.h"
#include "server/QShapeMethods.h"
#include "server/ServerPicture.h"
#include "util/HxRecords.h"

class BtnShade;
class KvtDispMode;
class KvtImage;
class KvtLayer;
class KvtMgr;
class KvtPaint;
class NetRoute;
class PaintCanvas;
struct PictureEncoding;
struct AttrQuery;

// The hide-flag bytes of a field: hidden from the window, from inquiries.
inline constexpr int kAutoExHideWin = 0;
inline constexpr int kAutoExHideInq = 1;

// The member table of IKvtSvAutoEx (109 members).
const DispTable& KvtSvAutoExTable();

// The held project's entry lock as one object takes it: the first take
// locks, takes nested inside it own nothing (an object serves one thread at
// a time), and the lock is let go when the outermost take ends.
class AutoExLock {
public:
  AutoExLock() = default;
  AutoExLock(MgrProjectLock lock, int* depth) : m_lock(std::move(lock)), m_depth(depth) { ++*m_depth; }
  AutoExLock(AutoExLock&& other) noexcept : m_lock(std::move(other.m_lock)), m_depth(other.m_depth) {
    other.m_depth = nullptr;
  }
  AutoExLock& operator=(AutoExLock&& other) noexcept {
    if (this != &other) {
      Reset();
      m_lock = std::move(other.m_lock);
      m_depth = other.m_depth;
      other.m_depth = nullptr;
    }
    return *this;
  }
  AutoExLock(const AutoExLock&) = delete;
  AutoExLock& operator=(const AutoExLock&) = delete;
  ~AutoExLock() { Reset(); }
  void Reset() {
    if (m_depth) --*m_depth;
    m_depth = nullptr;
    if (m_lock.owns_lock()) m_lock.unlock();
  }

private:
  MgrProjectLock m_lock;
  int* m_depth = nullptr;
};

class CKvtSvAutoEx : public DispatchObject {
public:
  static constexpr const char16_t* kProgId = u"KvtSv1.AutoEx";
  static void Register();
  static IDispatch* Create();
  static int SessionCount();

  // ---- the object's data -----------------------------------------------------------------
  uint32_t m_nSerial = 0;
  int m_nMgrId = 0;
  int m_nColorMode = 0;
  HxRotRect m_View;
  double m_fRot = 0.0;
  _FRECT m_rcOut{0, 0, 400.0, 300.0};
  std::unique_ptr<HxAffine> m_pAffine;
  double m_fScaleDenomi = 0.0;
  std::map<int, int> m_LayerShow;
  std::map<unsigned, int> m_SlotShow;
  std::map<int, int> m_LevelShow;
  std::map<std::u16string, std::u16string> m_KeyStr;
  double m_fMarkerRefScale = 0.0;
  double m_fMarkerMin = 1.0;
  double m_fMarkerMax = 1.0;
  std::vector<_FPOINT> m_Markers;
  std::u16string m_strMarkerRenderName;
  std::u16string m_strTempFolder;
  std::vector<std::u16string> m_TempFiles;
  std::vector<_ITEMID> m_SearchResults;
  std::vector<_FPOINT> m_ArrayPos;
  std::vector<_ITEMID> m_FindResults;
  int m_nAreaScan = 0;
  std::vector<_FLAGMARK> m_FlagMarks;
  std::unique_ptr<NetRoute> m_pRoute;
  std::unique_ptr<KvtImage> m_pAuxImage;
  QShapeHolder m_QShape;

  // ---- the project (CKvtSvAutoEx.cpp) ----------------------------------------------------
  KvtMgr* GetCurrentMgr() const { return m_pMgr; }
  KvtLayer* GetBaseLayer() const;
  KvtLayer* FindLayer(const std::u16string& pathOrTitle) const;
  // The held project's entry lock; owns nothing without a project or inside
  // another take. Every read of the shared project runs under it shared
  // (pictures, searches, tips, inquiries side by side), every change alone
  // (kChange); a change is never taken inside a read.
  AutoExLock LockMgr(MgrUse use = MgrUse::kRead) const;
  int LoadKvtMgrEx(const std::u16string& path, const std::u16string& qshapeFile);
  BOOL ReleaseAll();
  void ObjectLog(int level, const std::u16string& text) const;
  KvtDispMode* DispMode() const { return m_pDispMode.get(); }

  // ---- the view ---------------------------------------------------------------------------
  int GetWidth() const;
  int GetHeight() const;
  // Sizes outside 33..16000 pixels are ignored, as the first class does.
  static constexpr int kMinSide = 33, kMaxSide = 16000;
  void SetWidth(int value) {
    if (value >= kMinSide && value <= kMaxSide) m_rcOut.x2 = value;
  }
  void SetHeight(int value) {
    if (value >= kMinSide && value <= kMaxSide) m_rcOut.y2 = value;
  }
  BOOL ViewFix();
  BOOL ViewFit();
  BOOL UpdateTransform();
  BOOL UpdateScaleDenomi();
  double GetViewScaleDenomi();
  void PutViewScaleDenomi(double value);
  // Metres of one unit along x and y at the view centre (1, 1 outside degree frames).
  bool UnitMeters(const KvtLayer& base, double& mx, double& my) const;

  // ---- pictures (AutoExPicture.cpp) ----------------------------------------------------------
  // The picture of the view with the object's switches, quick shapes, highlights and markers.
  // With `encoding` and `bytes`, a picture the encoding reads from the
  // canvas is encoded there into `bytes` and not taken (*straight is set).
  ServerPicture Render(const PictureEncoding* encoding = nullptr, std::vector<BYTE>* bytes = nullptr,
                       bool* straight = nullptr);
  int64_t WriteImage(int64_t handle);
  int64_t WriteImageBytes(int64_t handle, const KvtImage* image, const PictureEncoding& encoding,
                          const char16_t* logPrefix);
  // The markers of SetMarkers at their point patterns, drawn on `canvas` over the map.
  void DrawMarkers(PaintCanvas& canvas) const;
  int SetMarkers(const std::u16string& text);
  double MarkerFactor() const;
  // The highlights of the positions, their scan and the route (pictures and
  // printed pages alike).
  struct AutoExHighlights Highlights() const;
  void AddMarker(double x, double y, int key) { m_Markers.push_back(_FPOINT(x, y, key)); }

  // ---- scale bar and index map (AutoExFurniture.cpp) ------------------------------------------
  int64_t GetScalebarImage(int64_t handle, double scale, int width, int height);
  int GetScalebarImage2(const std::u16string& path, double scale, int width, int height);
  int64_t GetIndexmapImage(int64_t handle, int width, int height);
  std::u16string GetIndexmapRect(int width, int height);

  // ---- button images (AutoExButtons.cpp) ------------------------------------------------------
  int64_t MakeButtonImage(int64_t handle, const std::u16string& picture, int width, int height,
                          const std::u16string& caption, int states, int options);
  int64_t MakeButtonImage2(int64_t handle, const std::u16string& picture, int width, int height,
                           const std::u16string& caption, const ButtonShaderSettings& settings, int states);
  int64_t MakeQShapePatButtonImage(int64_t handle, int renderKey, int width, int height, int states);
  ButtonPictures LoadButtonPictures(const std::u16string& picture);
  int64_t WriteButtonStrip(int64_t handle, BtnShade& shade, const ButtonPictures& pictures, int width, int height,
                           const std::u16string& caption, int states, COLORREF key, const char16_t* logName);

  // ---- layer lists and switches (AutoExLayers.cpp) -------------------------------------------
  void ApplyLayerStatus();
  std::u16string GetDispModeList();
  int SetDispModeByName(const std::u16string& name);
  int GetDispModeLong(int code) const;
  void SetDispModeLong(int code, int value);
  double GetDispModeDouble(int code) const;
  void SetDispModeDouble(int code, double value);
  int GetLayerDispModeLong(const std::u16string& title, int kind, BOOL bk, int code);
  void SetLayerDispModeLong(const std::u16string& title, int kind, BOOL bk, int code, int value);
  std::u16string GetLayerDispModeStr(const std::u16string& title, int kind, BOOL bk, int code);
  void SetLayerDispModeStr(const std::u16string& title, int kind, BOOL bk, int code, const std::u16string& value);
  std::u16string GetLayerDispRenderName(const std::u16string& title, int kind);
  void SetLayerDispRenderName(const std::u16string& title, int kind, const std::u16string& value);
  int GetLayerFieldFlag(const std::u16string& title, int kind, const std::u16string& field, int code);
  void SetLayerFieldFlag(const std::u16string& title, int kind, const std::u16string& field, int code, int value);
  int GetLayerDispFlag(const std::u16string& title);
  void SetLayerDispFlag(const std::u16string& title, int value);
  int GetWvecSlotDispFlag(int index);
  void SetWvecSlotDispFlag(int index, int value);
  int GetWaiLevelDispFlag(int index);
  void SetWaiLevelDispFlag(int index, int value);
  int GetBkMgrDispFlag(const std::u16string& title);
  void SetBkMgrDispFlag(const std::u16string& title, int value);
  std::u16string GetLayerList(int flags);
  std::u16string GetLayerFieldList(const std::u16string& title, int kind, int flags);
  std::u16string GetWaiLevelList();
  std::u16string GetWecSlotList();
  std::u16string GetBkMgrList();

  // ---- searches, positions and marks (AutoExSearch.cpp) --------------------------------------
  int SearchLayerItem(const std::u16string* title, int kind, const std::u16string& field, int flags, int mode,
                      const std::u16string* value);
  std::u16string FormatItemText(const std::vector<_ITEMID>& list, int index, int mode);
  std::u16string FormatItemFieldNames(const std::vector<_ITEMID>& list, int index, int field);
  std::u16string FormatItemData(const std::vector<_ITEMID>& list, int index, int field, int flags);
  std::u16string ArrayPosGetStr(int flags) const;
  int FindLayerItemByArea(const std::u16string* title, int kind, int flags);
  int FindLayerItemByCircle(const std::u16string* title, int kind, int flags);
  int SetAreaScan(int type);
  int MarkItems(const std::vector<_ITEMID>& list);
  int MarkAdd(int id, double x, double y);
  int MarkPos(int id, double* x, double* y) const;

  // ---- routes and tours (AutoExRoute.cpp) ------------------------------------------------------
  int PrepareNetRoute();
  void ClearNetRoute();
  int CheckNetRoutePos(double x, double y);
  int SearchNetRoute(double x0, double y0, double x1, double y1, double* length);
  std::u16string TspNet(double x, double y);
  _FPOINT PixelSizeAtPoint(const _FPOINT& p, double pixels) const;

  // ---- small members (AutoExSmall.cpp) -------------------------------------------------------
  int CoordType() const;
  int CoordStd() const;
  int GetCoordKei() const;
  double ResoMeter(bool alongX) const;
  int GetAllArea(double* x1, double* y1, double* x2, double* y2, int mode);
  std::u16string GetBookMarkList();
  BOOL GotoBookMark(int index);
  std::u16string GetKeyStr(const std::u16string& key) const;
  void PutKeyStr(const std::u16string& key, const std::u16string& value);
  // The attribute answers' view of this object (the caller holds the project lock).
  AttrQuery MakeAttrQuery();

  // ---- kernel density, fertiliser and saving (AutoExDensity.cpp, AutoExFertiliser.cpp) ---------
  int DoKernelDensityInterpo(const std::u16string& layer, const std::u16string& field, int nX, int nY, double fR,
                             int iFunc, int ccMin, int ccMax);
  int SehiCalc();
  std::u16string SehiCalcPost();
  int SaveFile(const std::u16string& path);

protected:
  CKvtSvAutoEx();
  ~CKvtSvAutoEx() override;
  void OnFinalRelease() override;
  HRESULT CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result) override;

private:
  MgrCacheServ* m_pCache = nullptr;
  KvtMgr* m_pMgr = nullptr;
  std::u16string m_strMgrPath;
  std::unique_ptr<KvtDispMode> m_pDispMode;
  int m_nGdiRefs = 0;
  mutable int m_nLockDepth = 0;
  mutable bool m_bLockChange = false;  // the outermost take holds the project alone
};

// The largest grid of DoKernelDensityInterpo (cells), setting "SvApp" "MaxDensityCells".
int64_t AutoExMaxDensityCells();

// What a picture hands the painter as highlights: with two positions or
// more, scan 1 the positions as a line, scan 2 as an area, scan 3 the
// bounding square of the circle about the first position through the
// second; then a route of two points or more as the line, in the positions'
// place.
struct AutoExHighlights {
  std::vector<_FPOINT> line, area;
  _FRECT circle;
  bool hasCircle = false;
};
AutoExHighlights AutoExHighlightsOf(const std::vector<_FPOINT>& positions, int areaScan,
                                    const std::vector<_FPOINT>& route);
// Hands them to the painter: the line, the area (both when a route runs
// beside an area) and the circle's square; the painter keeps pointers.
void AutoExHandHighlights(KvtPaint& painter, AutoExHighlights& highlights);
