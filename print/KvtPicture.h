// KvtPicture: an element placed on a map or a page by a coordinate frame of
// its own: a raster image, an enhanced metafile, the legend of a palette, a
// scale bar, a compass, a view of another project or a table. The content
// kinds (image, metafile, palette, project, table) own a content document,
// either held inside the picture's block or referenced by its path and loaded
// on first use. The block form is in KvtPictureBlock.cpp, the XML form in
// KvtPictureXml.cpp, the loading of referenced contents in
// KvtPictureContent.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/Block180Record.h"
#include "doc/KvtBase.h"
#include "style/ScaleDispControl.h"
#include "util/HxRecords.h"

class CFile;
class KvtDb;
class KvtImage;
class KvtMetafile;
class RenderParams;

// The kinds of picture (the `Type` field).
enum KvtPictureKind : int {
  kPicNone = 0,
  kPicImage = 1,
  kPicMetafile = 2,
  kPicPalette = 3,
  kPicScaleBar = 11,
  kPicCompass = 12,
  kPicPaletteSlave = 13,
  kPicProject = 101,
  kPicDb = 102,
  kPicDb2 = 103,
  kPicViewport = 201,
};

// Flags of the attaching operations.
enum : int {
  kPicReleaseOld = 0x1,   // the content held before is deleted, none is handed back
  kPicKeepFrame = 0x2,    // type, frame, title and transparency stay as they are
  kPicWholeArea = 0x4,    // SetProject: the view becomes the project's whole area
  kPicPaletteSlaveOf = 0x1000,  // SetRenderParams: a palette slave of that palette
};

class KvtPicture : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtPicture)

public:
  KvtPicture();
  ~KvtPicture() override;
  KvtPicture(const KvtPicture&) = delete;
  KvtPicture& operator=(const KvtPicture&) = delete;

  // Both bases read XML: the document by path, the frame from its element.
  using KvtBase::ReadXml;
  using CoordInfo::ReadXml;

  static int IsValid(const KvtPicture* picture);
  static int GetCount();
  static int GetAll(std::vector<KvtPicture*>& out);
  static KvtPicture* FromId(int id);

  // ---- attaching content: each answers the content held before (now the
  // caller's), or null with kPicReleaseOld ----
  std::unique_ptr<KvtBase> SetImage(std::unique_ptr<KvtImage> image, int flags);
  std::unique_ptr<KvtBase> SetMetafile(std::unique_ptr<KvtMetafile> metafile, int flags);
  std::unique_ptr<KvtBase> SetRenderParams(std::unique_ptr<RenderParams> palette, int flags);
  // A palette slave of a palette that the picture does not own.
  std::unique_ptr<KvtBase> SetPaletteSlave(const RenderParams* palette, int flags);
  std::unique_ptr<KvtBase> SetProject(std::unique_ptr<KvtBase> project, int flags);
  std::unique_ptr<KvtBase> SetDb(std::unique_ptr<KvtDb> table, int flags);
  // The table is named, never attached.
  std::unique_ptr<KvtBase> SetDb2(const KvtDb* table, int flags);
  std::unique_ptr<KvtBase> SetKind(int type, int flags);

  KvtPicture* SetVectorViewport(int projectId, int arg);
  void SetViewportParams(int mode, double value, const HxRotRect* rect);

  std::unique_ptr<KvtBase> DetachContent();
  // Deletes the content of a content kind; the picture then holds none.
  virtual void ReleaseContent();
  // ReleaseContent when the content is kept only while the project's list of
  // open pictures holds the picture (MemFixMode 1).
  void ReleaseCachedContent();
  // The content as held, without loading.
  virtual KvtBase* GetContent() const { return m_pContent.get(); }
  // Whether the project's list of open pictures keeps this picture's content.
  virtual int IsLoadOnDemand() const { return m_nMemFixMode != 0 ? 1 : 0; }

  // ---- content, loaded on first use (KvtPictureContent.cpp) ----
  virtual int HasContent();
  KvtImage* GetImage();
  KvtMetafile* GetMetafile();
  RenderParams* GetRenderParams();
  RenderParams* GetPaletteSource();
  KvtBase* GetProject();
  KvtDb* GetDb();
  KvtDb* GetDb2();
  int LoadContentFile(const std::u16string& path, int* error, HxProgress* progress, int flags);
  // The allowed folder a stored picture name was checked below
  // (KvtPictureResolvePath): a later load of that path opens the file beneath
  // the folder, never through a link swapped in on the way since the check.
  void SetCheckedFolder(const std::u16string& path, std::string folder) {
    m_strCheckedPath = path;
    m_strCheckedFolder = std::move(folder);
  }

  // ---- frame ----
  _COORDINFO* GetCoordBlock(_COORDINFO* out) const;
  int CopyCoordBlock(_COORDINFO* out) const;
  int SetCoordBlock(const _COORDINFO& block);
  _COORDINFO* GetRotatedCoordBlock(_COORDINFO* out) const;
  int GetCoordType() const { return Info().CoordType; }
  int SetCoordType(int type);
  int IsRotationSuspended() const;
  int CanRotate() const;

  // ---- scale range ----
  const ScaleDispControl& GetScaleDispControl() const { return m_ScaleDispControl; }
  void SetScaleDispControl(const ScaleDispControl& record);
  int IsVisibleAtScale(double denominator) const { return m_ScaleDispControl.IsVisible(denominator); }

  // ---- plain accessors ----
  int GetType() const { return m_nType; }
  int GetStatus() const { return m_nStatus; }
  void SetStatus(int status) { m_nStatus = status; }
  int GetLevel() const { return m_nLevel; }
  void SetLevel(int level) { m_nLevel = level; }
  int GetDrawOrder() const { return m_nDrawOrder; }
  void SetDrawOrder(int order);
  int GetTransparent() const { return m_bTransparent; }
  void SetTransparent(int flag) { m_bTransparent = flag; }
  unsigned GetTransparentEx() const { return m_nTransparentEx; }
  void SetTransparentEx(unsigned value) { m_nTransparentEx = value; }
  uint32_t GetImageColor() const { return m_ImageColor; }
  void SetImageColor(uint32_t colour) { m_ImageColor = colour; }
  COLORREF GetTpColor() const { return m_TpColor; }
  void SetTpColor(COLORREF colour) { m_TpColor = colour; }
  double GetAngle() const { return m_dAngle; }
  void SetAngle(double radians) { m_dAngle = radians; }
  int IsAlphaOn() const { return m_bAlphaFlag; }
  void SetAlphaFlag(int flag) { m_bAlphaFlag = flag; }
  int GetAlpha() const { return m_nAlpha; }
  void SetAlpha(int alpha) { m_nAlpha = alpha; }
  int GetNoGdiPlus() const { return m_bNoGdiPlus; }
  void SetNoGdiPlus(int flag) { m_bNoGdiPlus = flag; }
  int GetClearBackground() const { return m_bClearBackground; }
  void SetClearBackground(int flag) { m_bClearBackground = flag; }
  int GetSuspendRotation() const { return m_bSuspendRotation; }
  void SetSuspendRotation(int flag) { m_bSuspendRotation = flag; }
  int GetMemFixMode() const { return m_nMemFixMode; }
  void SetMemFixMode(int mode) { m_nMemFixMode = mode; }
  int GetBitMask() const { return m_BitMaskRecord.BitMask; }
  void SetBitMask(int mask) { m_BitMaskRecord.BitMask = static_cast<BYTE>(mask & 0xFF); }
  const Block180Record* GetColorBlock() const { return &m_BitMaskRecord; }
  Block180Record& ColorBlock() { return m_BitMaskRecord; }
  int GetLegendFlags() const { return m_nLegendFlags; }
  void SetLegendFlags(int flags) { m_nLegendFlags = flags & 0xFF; }

  // Table pictures.
  const LOGFONTW& GetFont() const { return m_Font; }
  void SetFont(const LOGFONTW& font) { m_Font = font; }
  int GetSizeFix() const { return m_bSizeFix; }
  void SetSizeFix(int flag) { m_bSizeFix = flag; }
  COLORREF GetTextColor() const { return m_TextColor; }
  void SetTextColor(COLORREF colour) { m_TextColor = colour; }
  int GetFrame() const { return m_bFrame; }
  void SetFrame(int flag) { m_bFrame = flag; }
  COLORREF GetFrameColor() const { return m_FrameColor; }
  void SetFrameColor(COLORREF colour) { m_FrameColor = colour; }
  float GetFrameWidth() const { return m_fFrameWidth; }
  void SetFrameWidth(float mm) { m_fFrameWidth = mm; }
  int GetLine() const { return m_bLine; }
  void SetLine(int flag) { m_bLine = flag; }
  COLORREF GetLineColor() const { return m_LineColor; }
  void SetLineColor(COLORREF colour) { m_LineColor = colour; }
  float GetLineWidth() const { return m_fLineWidth; }
  void SetLineWidth(float mm) { m_fLineWidth = mm; }
  int GetFill() const { return m_bFill; }
  void SetFill(int flag) { m_bFill = flag; }
  uint32_t GetFillColor() const { return m_FillColor; }
  void SetFillColor(uint32_t colour) { m_FillColor = colour; }
  int GetFieldName() const { return m_bFieldName; }
  void SetFieldName(int flag) { m_bFieldName = flag; }
  int GetSelectedRec() const { return m_bSelectedRec; }
  void SetSelectedRec(int flag) { m_bSelectedRec = flag; }

  // References and views.
  const std::u16string& GetDb2Ref() const { return m_strDb2Ref; }
  void SetDb2Ref(const std::u16string& ref) { m_strDb2Ref = ref; }
  const HxRotRect& GetViewRect() const { return m_ViewRect; }
  void SetViewRect(const HxRotRect& rect) { m_ViewRect = rect; }
  const std::u16string& GetPaletteSourceRef() const { return m_strPaletteSourceRef; }
  void SetPaletteSourceRef(const std::u16string& ref) { m_strPaletteSourceRef = ref; }
  int GetPaletteSourceId() const { return m_nPaletteSourceId; }
  const std::u16string& GetViewportRef() const { return m_strViewportRef; }
  void SetViewportRef(const std::u16string& ref) { m_strViewportRef = ref; }
  int GetViewportProjectId() const { return m_nViewportProjectId; }
  int GetViewportArg() const { return m_nViewportArg; }
  int GetViewportMode() const { return m_nViewportMode; }
  const HxRotRect& GetViewportRect() const { return m_ViewportRect; }
  double GetViewportValue() const { return m_dViewportValue; }

  // ---- the XML form ----
  static std::u16string KindName(int type);
  static int KindFromName(const std::u16string& name);

  // ---- the block form (KvtPictureBlock.cpp) ----
  int WriteBlock(CFile* file, int* error, HxProgress* progress);
  int ReadBlock(CFile* file, int* error, HxProgress* progress, const std::u16string& basePath);
  int ReadBlockInfo(CFile* file);
  int ReadBlock1140(CFile* file, int* error, HxProgress* progress);
  int ReadBlock740(CFile* file, int* error, HxProgress* progress);
  int ReadBlock96(CFile* file, int* error, HxProgress* progress);

  // A new picture with the same settings and content; null when it cannot
  // be written.
  std::unique_ptr<KvtPicture> Duplicate();

  // ---- KvtBase operations ----
  void SetMgr(KvtMgr* mgr) override;
  void SetId(int id) override;
  int GetId() const override;
  std::u16string GetPathName() const override;
  void SetPathName(const std::u16string& path) override;
  // The answer of SetPathName: 1 when the content took the path too.
  int SetPathNameAndContent(const std::u16string& path);
  std::u16string GetPathNameRaw() const override;
  void SetTitle(const std::u16string& title) override;
  BOOL IsUntitled() const override;
  void SetUntitled(BOOL untitled) override;
  // The answer of SetUntitled: 0 when a content of another kind took nothing.
  int SetUntitledAndContent(BOOL untitled);
  BOOL IsModified() const override;
  void SetModified(BOOL modified) override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;

  // Whether the type owns a content document.
  static bool IsContentKind(int type) {
    return type == kPicImage || type == kPicMetafile || type == kPicPalette || type == kPicProject || type == kPicDb;
  }

private:
  friend struct KvtPictureBlockIo;
  friend struct KvtPictureXmlIo;

  // Replaces the content; answers the old one (null with kPicReleaseOld).
  std::unique_ptr<KvtBase> TakeOld(int flags);
  void ReadOptionsAttributes(const COXParserElement* element);

  LOGFONTW m_Font{};
  int m_bSizeFix = 0;
  COLORREF m_TextColor = 0;
  int m_bFrame = 0;
  COLORREF m_FrameColor = 0;
  float m_fFrameWidth = 0.5f;
  int m_bLine = 0;
  COLORREF m_LineColor = 0;
  float m_fLineWidth = 0.25f;
  int m_bFill = 0;
  uint32_t m_FillColor = 0x80FFFFFF;
  int m_bFieldName = 0;
  int m_bSelectedRec = 0;
  std::u16string m_strDb2Ref;
  HxRotRect m_ViewRect;
  std::u16string m_strViewportRef;
  int m_nViewportProjectId = 0;
  int m_nViewportArg = 0;
  int m_nViewportMode = 0;
  HxRotRect m_ViewportRect;
  double m_dViewportValue = 0.0;
  int m_nLegendFlags = 3;
  int m_nPaletteSourceId = 0;
  std::u16string m_strPaletteSourceRef;
  int m_nStatus = 1;
  int m_nType = kPicNone;
  int m_nLevel = 0;
  int m_bTransparent = 0;
  int m_bSuspendRotation = 0;
  double m_dAngle = 0.0;
  int m_bNoGdiPlus = 0;
  int m_nMemFixMode = 0;
  ScaleDispControl m_ScaleDispControl;
  unsigned m_nTransparentEx = 0;
  uint32_t m_ImageColor = 0x808080;
  COLORREF m_TpColor = 0xFFFFFF;
  Block180Record m_BitMaskRecord;
  int m_bAlphaFlag = 0;
  int m_nAlpha = 128;
  int m_bClearBackground = 0;
  std::unique_ptr<KvtBase> m_pContent;
  int m_nDrawOrder = 0;
  std::u16string m_strCheckedPath;
  std::string m_strCheckedFolder;
};
