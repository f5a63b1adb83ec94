// CKvtSvAuto: the map automation class pages create as "KvtSv1.Auto". A page
// hands it its scripting context (OnStartPage), names a project (DataPath,
// DataFileName), sets the view and picture size, makes a PNG or JPEG picture
// and writes it to its response, takes it as bytes or saves it under a new
// name. Members are called by name or id through the table of IKvtSvAuto;
// no member raises an error to the page except a put of a read-only property.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "layer/LayerRecords.h"
#include "layer/search/HitList.h"
#include "platform/com/OleDispatch.h"
#include "platform/win/WinTypes.h"
#include "server/ServerPicture.h"
#include "server/UShapeOverlay.h"

class KvtDb;
class KvtDispMode;
class KvtImage;
class KvtLayer;
class KvtMgr;
struct IAspResponse;
struct PictureEncoding;
struct IAspScriptingContext;

// The member table of IKvtSvAuto (104 members).
const DispTable& KvtSvAutoTable();
// How many calls so far reached no member group (they answer their failure
// value): none should, and the member tests count them.
int KvtSvAutoUnhandledCalls();

// Member ids of IKvtSvAuto used by name in the code.
enum KvtSvAutoId : DISPID {
  kAutoCx = 1, kAutoCy, kAutoDx, kAutoDy, kAutoRot, kAutoWidth, kAutoHeight, kAutoBits, kAutoDataPath,
  kAutoDataFileName, kAutoScaleDenomi, kAutoPngInterlace, kAutoPngFilterMode, kAutoKvtRx0, kAutoKvtRy0,
  kAutoKvtRx1, kAutoKvtRy1, kAutoKvtCx, kAutoKvtCy, kAutoKvtDx, kAutoKvtDy, kAutoNumOfLayer, kAutoCurrentLayer,
  kAutoJpegQ = 27, kAutoJpegMode, kAutoTempFolder, kAutoSysPrintFlag, kAutoID, kAutoRemoteAddr, kAutoRemoteHost,
  kAutoKvtResoMeterX, kAutoKvtResoMeterY, kAutoKvtCoordType, kAutoOnStartPage = 39, kAutoOnEndPage,
  kAutoSetViewRect, kAutoPictToRealX = 46, kAutoPictToRealY, kAutoSetStatus, kAutoMakePicture, kAutoGetImage,
  kAutoGetMessage, kAutoGetStatus, kAutoPutImage = 54, kAutoPutScaleBar = 61, kAutoGetRand = 64,
  kAutoMakePictureJpeg, kAutoPutImageJpeg, kAutoSavePicturePng = 74, kAutoSavePictureJpeg, kAutoSysPrint = 82,
  kAutoPutImageEx = 103,
};

class CKvtSvAuto : public DispatchObject {
public:
  static constexpr const char16_t* kProgId = u"KvtSv1.Auto";
  // Registers the class factory under kProgId.
  static void Register();
  // A new object with one reference (the class factory).
  static IDispatch* Create();
  // Objects alive in the process.
  static int SessionCount();

  // ---- state pages set and read ---------------------------------------------------
  double cx = 1000.0, cy = 750.0, dx = 2000.0, dy = 1500.0, rot = 0.0;
  enum : int { kViewGivenCx = 1, kViewGivenCy = 2, kViewGivenDx = 4, kViewGivenDy = 8, kViewGivenAll = 15 };
  // Notes view parts set by the page, which the project's extent then leaves.
  void NoteViewGiven(int parts) { m_nViewGiven |= parts; }
  int width = 400, height = 300, bits = 8;
  int m_nPngOption = 3;  // bit 0 interlace, bits 1-3 filter mode
  int JpegMode = 1, JpegQ = 90;
  int ID = 0;
  std::u16string RemoteAddr, RemoteHost;

  void SetDataPath(const std::u16string& path);
  void SetDataFileName(const std::u16string& name);
  const std::u16string& GetDataPath() const { return m_strDataPath; }
  const std::u16string& GetDataFileName() const { return m_strDataFileName; }
  void SetWidth(int value);
  void SetHeight(int value);
  void SetBits(int value);
  void SetPngInterlace(int on);
  void SetPngFilterMode(int mode);
  int GetPngFilterMode() const { return m_nPngOption >> 1; }
  void SetTempFolder(const std::u16string& folder);
  const std::u16string& GetTempFolder() const { return m_strTempFolder; }
  void SetCurrentLayer(int index);
  int GetCurrentLayer() const { return m_nCurrentLayer; }
  BOOL SetViewRect(double rx0, double ry0, double rx1, double ry1);
  double PictToRealX(int x) const;
  double PictToRealY(int y) const;
  void SetStatus(int index, int value) { m_status[index] = value; }
  int GetStatus(int index) const;
  int GetRand();
  // Writes a log line with the object's prefix; the text is never a format.
  void SysPrint(const std::u16string& text) const;

  // ---- the project -------------------------------------------------------------------
  // The project this object holds a session on, obtained on first need; null when none.
  KvtMgr* GetCurrentMgr();
  // The project's name as the cache is asked for it: DataPath and DataFileName joined.
  std::u16string ProjectKey() const;
  void ReleaseCurrentMgr();
  uint32_t SessionKey() const { return m_nSession; }
  // Scale denominator of the view (0 without a project or base layer).
  double CalcScaleDenomi();
  // Sizes the view so that CalcScaleDenomi answers `value` (the centre stays).
  void ApplyScaleDenomi(double value);
  // The project's whole extent: x0, y0, x1, y1, cx, cy, w, h (0 without one).
  double ProjectExtent(int which);
  int CoordType();
  double ResoMeter(int alongX);
  int NumOfLayer();

  // ---- page binding -----------------------------------------------------------------------
  HRESULT OnStartPage(IUnknown* unknown);
  HRESULT OnEndPage();

  // ---- pictures ------------------------------------------------------------------------------
  BOOL MakePicture();
  BOOL MakePictureJpeg();
  const std::vector<BYTE>& GetImageBytes() const { return m_image; }
  BOOL PutImage(int header) { return PutImageBytes(header, u"image/png"); }
  BOOL PutImageJpeg(int header) { return PutImageBytes(header, u"image/jpeg"); }
  int PutImageEx(IDispatch* response, int flag);
  std::u16string SavePicturePng() { return SavePicture(u".png"); }
  std::u16string SavePictureJpeg() { return SavePicture(u".jpg"); }
  BOOL PutScaleBar(int header, int barWidth, int barHeight);

  // The picture of the current view of `project` drawn with `mode` as a new
  // image at `bitCount`, or null (the reasons are logged). What the web map
  // layers could not draw goes to the daily log, one line a client, and to
  // webNotes (one "who: reason" line a client; empty when all drew).
  // With `encoding` and `bytes`, a picture the encoding reads from the
  // canvas is encoded there into `bytes` and not taken (*straight is set).
  ServerPicture RenderPicture(KvtMgr* project, KvtDispMode* mode, int bitCount, std::u16string* webNotes = nullptr,
                              const PictureEncoding* encoding = nullptr, std::vector<BYTE>* bytes = nullptr,
                              bool* straight = nullptr);

  // ---- layers, fields and searches (AutoQuery.cpp, AutoSearch.cpp) ---------------------------
  // Layers by tree index (one out of range stands for CurrentLayer) and their
  // tables by element kind; called while the project is in use.
  KvtLayer* GetLayerByIndex(KvtMgr* project, int index) const;
  KvtDb* GetLayerDb(KvtMgr* project, int index, int kind) const;
  // A pixel of a picture of the object's view on the map (rotation ignored).
  _FPOINT PixelToMap(double px, double py) const;
  std::u16string GetLayerTitle(int index);
  int GetNumOfField(int index, int kind);
  std::u16string GetFieldName(int index, int kind, int field);
  int GetFieldType(int index, int kind, int field);
  std::u16string GetFieldValue(int index, int kind, int field, int record, bool display);
  BOOL GetFieldHideFlag(int index, int kind, int field, int flag);
  int SetFieldValue(int index, int kind, int field, int record, const std::u16string& value);
  int SearchLayer(const std::u16string& title);
  BOOL FindByPos(int kind, int x, int y, int iBk);
  int FindByPosEx(int kind, int x, int y);
  // Tree index of the first layer with that ID; -1 for ID 0, no project or none.
  int LayerIndexOfId(int layerId);
  int FindLayerIndex() { return LayerIndexOfId(m_findItem.LayerID); }
  double FindPos(bool y) const;
  int FindLayerIndexEx(int index);
  int FindItemIDEx(int index) const;
  int FindLayerTypeEx(int index) const;
  int SearchItem(int iLayer, int kind, int field, BOOL bDic, const std::u16string& name, BOOL bMulti);
  int SearchItemEx(int iLayer, int kind, int field, BOOL bDic, const std::u16string& text, int mode);
  std::u16string SearchResultName(int index);
  double SearchResultPos(int index, int pos);
  int SearchResultType(int index) const;
  int SearchResultID(int index) const;
  BOOL CanRelation(int index, int kind, int record, int field) { return Relation(index, kind, record, field, false); }
  BOOL PutRelation(int index, int kind, int record, int field) { return Relation(index, kind, record, field, true); }
  const _ITEMID& GetFindResult() const { return m_findItem; }
  const std::vector<_ITEMID>& GetSearchResults() const { return m_searchResults; }
  const HitList& GetHitList() const { return m_hits; }

  // Sends a page's mail (AutoMail.cpp); refusals and failures are logged.
  BOOL SendMailEx(const std::u16string& from, const std::u16string& to, const std::u16string& subject,
                  const std::u16string& body, const std::u16string& server, const std::u16string& contentType);

  // ---- display modes of this object (AutoDispMode.cpp) ------------------------------------------
  void SetDispMode(int key, int flag) { m_dispOverrides[key] = flag; }
  int GetDispMode(int key) const;
  void SetDispMode2(int key, double value) { m_dispValueOverrides[key] = value; }
  double GetDispMode2(int key) const;
  void ResetDispMode();
  int GetNumOfDispMode();
  BOOL SetCurDispMode(const std::u16string& title);
  std::u16string GetDispModeName(int index);
  BOOL LayerSetDispMode(const std::u16string& title, int kind, BOOL bBack, int index, int value);
  BOOL LayerSetDispRender(const std::u16string& title, int kind, const std::u16string& name);
  BOOL LayerSetDispField(const std::u16string& title, int kind, const std::u16string& name, int index, int value);
  BOOL SetLayerDispFlag(int index, int flag);
  int GetLayerDispFlag(int index);
  BOOL SetWvecSlotDispFlag(int index, int flag);
  int GetWvecSlotDispFlag(int index);
  BOOL SetWaiLevelDispFlag(int index, int flag);
  int GetWaiLevelDispFlag(int index);
  const KvtDispMode* GetObjectDispMode() const { return m_pDispMode.get(); }
  // Sets the overridden switches and values on a Mode record of 520 bytes.
  static void ApplyDispOverrides(uint8_t* modeRecord, const std::map<int, int>& overrides,
                                 const std::map<int, double>& values);

protected:
  CKvtSvAuto();
  ~CKvtSvAuto() override;
  void OnFinalRelease() override;
  HRESULT CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result) override;

private:
  HRESULT CallViewMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result,
                         bool* handled);
  HRESULT CallPictureMember(const DispMember& member, std::vector<VARIANT>& args, VARIANT* result,
                            bool* handled);
  HRESULT CallQueryMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result,
                          bool* handled);
  HRESULT CallDispModeMember(const DispMember& member, std::vector<VARIANT>& args, VARIANT* result,
                             bool* handled);
  // The overlay shapes (AddLines ... AddRect, CKvtSvAutoUShape.cpp).
  HRESULT CallOverlayMember(const DispMember& member, std::vector<VARIANT>& args, VARIANT* result, bool* handled);

  BOOL MakeEncodedPicture(bool jpeg);
  BOOL PutImageBytes(int header, const char16_t* contentType);
  BOOL WriteToResponse(IAspResponse* response, const std::vector<BYTE>& bytes, int header,
                       const char16_t* contentType);
  std::u16string SavePicture(const char16_t* extension);
  std::u16string SaveImage(KvtImage* image, const std::u16string& folder, const char16_t* extension);
  // Whether the page (when a page host runs one) and the folder may keep
  // one more saved picture; false with m_strMessage saying why.
  bool SavedPicturesAllow(const std::string& folder);
  // Renames the finished file `temp` to a new "<folder>/<date>-<time>-<nnnn><extension>"
  // that did not exist (into `path`); 0, or the errno of the failure.
  int PublishNewFile(const std::string& temp, const std::u16string& folder, const char16_t* extension,
                     std::u16string& path);
  // Searches the shown layers at a picture point into the hit list; every
  // layer (`all`) or the base layer and layer 0 alone, stopping at the first
  // polygon hit (`stopAtPolygon`). False without a project.
  bool SearchAtPixel(int kind, int x, int y, bool all, bool stopAtPolygon);
  bool IsLayerShown(const KvtLayer& layer) const;
  // Whether the project has vector slot (`slot`) or image-catalogue level `index`.
  bool HasShowTarget(bool slot, int index);
  // Tree index of the first layer passing the test; -1 without a project or none.
  int FirstLayerIndex(const std::function<bool(const KvtLayer&)>& test);
  // Appends a search result of the layer's element `record` when it is live.
  bool AddSearchResult(const KvtLayer& layer, int kind, int record, int field);
  BOOL Relation(int index, int kind, int record, int field, bool write);
  // The working display mode of one picture: a copy of the object's with its overrides.
  std::unique_ptr<KvtDispMode> MakeWorkingDispMode();
  void StartViewFromExtent();

  std::u16string m_strDataPath;
  std::u16string m_strDataFileName;
  KvtMgr* m_pMgr = nullptr;
  std::u16string m_strMgrKey;
  uint32_t m_nSession = 0;
  std::unique_ptr<KvtDispMode> m_pDispMode;
  std::map<int, int> m_status;
  std::map<int, int> m_dispOverrides;
  std::map<int, double> m_dispValueOverrides;
  std::map<int, int> m_layerDispFlags;
  std::map<unsigned, int> m_slotDispFlags;
  std::map<int, int> m_levelDispFlags;
  _ITEMID m_findItem;
  HitList m_hits;
  std::vector<_ITEMID> m_posResults;
  std::vector<_ITEMID> m_searchResults;
  std::vector<BYTE> m_image;
  UShapeOverlay m_overlay;
  std::u16string m_strMessage;
  // What the cache said about the project held: it is the one loaded before
  // its file changed, or a table of it did not refresh (empty: nothing).
  std::u16string m_strReloadNote;
  std::u16string m_pictureRefused;  // why the picture memory budget refused the last picture
  std::u16string m_strTempFolder;
  int m_nCurrentLayer = 0;
  IAspScriptingContext* m_pContext = nullptr;
  IAspResponse* m_pResponse = nullptr;
  std::minstd_rand m_rand;
  // The view parts the page has given (kViewGiven*): the others start as the
  // project's extent once the project is obtained.
  int m_nViewGiven = 0;
};
