// CKvtSvAuto: the map automation class pages create as "KvtSv1.Auto". A page
// hands it its scripting context (OnStartPage), names a project (DataPath,
// DataFileName), sets the view and picture size, makes a PNG or JPEG picture
// and writes it to its response, takes it as bytes or saves it under a new
// name. Members are called by name or id through the table of IKvtSvAuto;
// no member raises an error to the page except a put of a read-only property.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/com/OleDispatch.h"
#include "platform/win/WinTypes.h"
#include "server/UShapeOverlay.h"

class KvtDispMode;
class KvtImage;
class KvtMgr;
struct IAspResponse;
struct IAspScriptingContext;

// The member table of IKvtSvAuto (104 members).
const DispTable& KvtSvAutoTable();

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
  void ReleaseCurrentMgr();
  uint32_t SessionKey() const { return m_nSession; }
  // Scale denominator of the view (0 without a project or base layer).
  double CalcScaleDenomi();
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
  // image at `bitCount`, or null (the reasons are logged).
  KvtImage* RenderPicture(KvtMgr* project, KvtDispMode* mode, int bitCount);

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
  // The overlay shapes (AddLines ... AddRect, CKvtSvAutoUShape.cpp).
  HRESULT CallOverlayMember(const DispMember& member, std::vector<VARIANT>& args, VARIANT* result, bool* handled);
  // Members whose work comes with later libraries: their failure value, logged once per process.
  void CallLaterMember(const DispMember& member, VARIANT* result);

  BOOL MakeEncodedPicture(bool jpeg);
  BOOL PutImageBytes(int header, const char16_t* contentType);
  BOOL WriteToResponse(IAspResponse* response, const std::vector<BYTE>& bytes, int header,
                       const char16_t* contentType);
  std::u16string SavePicture(const char16_t* extension);
  std::u16string SaveImage(KvtImage* image, const std::u16string& folder, const char16_t* extension);
  // Renames the finished file `temp` to a new "<folder>/<date>-<time>-<nnnn><extension>"
  // that did not exist (into `path`); 0, or the errno of the failure.
  int PublishNewFile(const std::string& temp, const std::u16string& folder, const char16_t* extension,
                     std::u16string& path);
  // The working display mode of one picture: a copy of the object's with its overrides.
  std::unique_ptr<KvtDispMode> MakeWorkingDispMode();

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
  std::vector<BYTE> m_image;
  UShapeOverlay m_overlay;
  std::u16string m_strMessage;
  std::u16string m_strTempFolder;
  int m_nCurrentLayer = 0;
  IAspScriptingContext* m_pContext = nullptr;
  IAspResponse* m_pResponse = nullptr;
  std::minstd_rand m_rand;
};
