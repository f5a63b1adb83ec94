/*
 * Gives a picture its content and keeps title, path, untitled and modified state in step between
 * the two. The attaching methods that take flags first empty m_pContent through TakeOld, then
 * store what they own and, without kPicKeepFrame, take over things such as kind, frame, title or
 * font. m_nType decides whether a held content is asked or told anything: calls are forwarded for
 * content kinds and, in a few methods, for kPicDb2. A registry shared by the pictures finds them
 * by id from constructor to destructor. Duplicate copies a picture by writing its block to memory
 * and reading it back.
 */
#include "print/KvtPicture.h"

#include <cstring>

#include "db/KvtDb.h"
#include "doc/KvtIdRegistry.h"
#include "doc/KvtMetafile.h"
#include "image/KvtImage.h"
#include "print/KvtPictureServices.h"
#include "style/RenderParams.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxSysInfo.h"
#include "util/HxXmlValues.h"

KVT_IMPLEMENT_DYNCREATE(KvtPicture, KvtBase)

namespace {

// The registry is built on first use, so a picture created during static initialisation finds it
// ready.
KvtIdRegistry<KvtPicture>& Registry() {
  static KvtIdRegistry<KvtPicture> registry;
  return registry;
}

constexpr const char16_t* kProfile = u"KvtPicture";

// Whether a frame block's extent is turned already.
bool IsRotatedFrame(const _COORDINFO& c) {
  // Each coordinate type has its own flag, so one left over from the other type does not count.
  // Free corners count as turned whatever the type.
  const int rotated = c.CoordType == 1 ? c.RectRotated : (c.CoordType == 2 ? c.DegRotated : 0);
  return rotated != 0 || c.CornersFree != 0;
}

// Kinds that never hold content and need no title of their own.
bool IsUntitledKind(int type) {
  return type == kPicScaleBar || type == kPicCompass || type == kPicDb2 || type == kPicViewport;
}

}  // namespace

// The result can be null, and the callers here test it before use.
KvtPictureServices* KvtGetPictureServices() {
  KvtPictureServices* services = EngineGetServices().PictureDocs;
  if (!services) EngineServiceMissing("PictureDocs");
  return services;
}

// Registration comes first because the id it gives becomes part of the default title. The picture
// starts as kPicNone without content, its drawing defaults read from the "KvtPicture" settings.
KvtPicture::KvtPicture() {
  m_nId = Registry().Register(this);
  m_strTitle = HxFormat(u"%s-%d", HxIsJapanese() ? u"背景ピクチャー" : u"BkPicture", m_nId);
  m_Font = HxXmlDefaultGuiFont();
  m_bFrame = HxConfGetInt(kProfile, u"Frame", 0);
  m_bLine = HxConfGetInt(kProfile, u"Line", 0);
  m_bFill = HxConfGetInt(kProfile, u"Fill", 0);
  m_bTransparent = HxConfGetInt(kProfile, u"TP", 0);
  m_bSuspendRotation = HxConfGetInt(kProfile, u"SuspendRot", 0);
  m_bNoGdiPlus = HxConfGetInt(kProfile, u"NoGDIPlus", 0);
  m_nTransparentEx = static_cast<unsigned>(HxConfGetInt(kProfile, u"TPEx", 0));
  m_ImageColor = HxConfGetColor(kProfile, u"Color", 0x808080);
  m_TpColor = HxConfGetColor(kProfile, u"ColorTP", 0xFFFFFF);
  m_bAlphaFlag = HxConfGetInt(kProfile, u"AlphaFlag", 0);
  m_nAlpha = HxConfGetInt(kProfile, u"Alpha", 128);
  m_bClearBackground = HxConfGetInt(kProfile, u"BkClearFlag", 0);
}

// The picture leaves the registry before its content goes, so no lookup finds it half destroyed.
// ReleaseContent is virtual, but from a destructor this class's own version runs, not an override.
KvtPicture::~KvtPicture() {
  Registry().Remove(this);
  ReleaseContent();
}

int KvtPicture::IsValid(const KvtPicture* picture) { return Registry().IsRegistered(picture) ? 1 : 0; }
int KvtPicture::GetCount() { return Registry().GetCount(); }
int KvtPicture::GetAll(std::vector<KvtPicture*>& out) { return Registry().GetAll(out); }
KvtPicture* KvtPicture::FromId(int id) { return Registry().Find(id); }

// ---- attaching content -----------------------------------------------------------------------

std::unique_ptr<KvtBase> KvtPicture::TakeOld(int flags) {
  if (flags & kPicReleaseOld) {
    ReleaseContent();
    return nullptr;
  }
  // Moving out leaves m_pContent null, so methods that store nothing new, such as SetKind and
  // SetDb2, leave the picture without content.
  return std::move(m_pContent);
}

std::unique_ptr<KvtBase> KvtPicture::SetImage(std::unique_ptr<KvtImage> image, int flags) {
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  // The raw pointer is taken before the move, after which the parameter is null.
  KvtImage* raw = image.get();
  m_pContent = std::move(image);
  // A null image still makes this an image picture, one without content; frame and title then stay
  // as they were.
  if (!(flags & kPicKeepFrame)) {
    m_nType = kPicImage;
    if (raw) {
      SetData(raw->GetCoordInfo());
      m_strTitle = raw->GetTitle();
      m_bTransparent = raw->GetTransparent();
      m_TpColor = raw->GetTransparentColor();
      // The frame just taken over is judged, not the earlier one. A frame that is turned already
      // carries its rotation, and m_dAngle serves only for frames that do not (see
      // GetRotatedCoordBlock).
      if (!IsRotatedFrame(Info())) m_dAngle = raw->GetRotation();
    }
  }
  return old;
}

std::unique_ptr<KvtBase> KvtPicture::SetMetafile(std::unique_ptr<KvtMetafile> metafile, int flags) {
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  KvtMetafile* raw = metafile.get();
  m_pContent = std::move(metafile);
  // With a null metafile the old content still leaves, but kind, frame and title stay.
  if (!(flags & kPicKeepFrame) && raw) {
    m_nType = kPicMetafile;
    SetData(raw->GetCoordInfo());
    m_strTitle = raw->GetTitle();
  }
  return old;
}

std::unique_ptr<KvtBase> KvtPicture::SetRenderParams(std::unique_ptr<RenderParams> palette, int flags) {
  if (flags & kPicPaletteSlaveOf) return SetPaletteSlave(palette.get(), flags);
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  RenderParams* raw = palette.get();
  m_pContent = std::move(palette);
  if (!(flags & kPicKeepFrame) && raw) {
    m_nType = kPicPalette;
    SetData(raw->GetCoordInfo());
    m_strTitle = raw->GetTitle();
  }
  return old;
}

std::unique_ptr<KvtBase> KvtPicture::SetPaletteSlave(const RenderParams* palette, int flags) {
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  if (palette && !(flags & kPicKeepFrame)) {
    SetData(palette->GetCoordInfo());
    m_strTitle = palette->GetTitle();
  }
  // Kind and source id are set even with kPicKeepFrame, which here holds back only frame and
  // title. The palette is remembered by id, 0 for none, and no pointer to it is kept.
  m_nType = kPicPaletteSlave;
  m_nPaletteSourceId = palette ? palette->GetId() : 0;
  return old;
}

std::unique_ptr<KvtBase> KvtPicture::SetProject(std::unique_ptr<KvtBase> project, int flags) {
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  KvtBase* raw = project.get();
  m_pContent = std::move(project);
  // A null project only removes the old content; kind, title and view stay.
  if (!raw) return old;
  KvtPictureServices* services = KvtGetPictureServices();
  if (!(flags & kPicKeepFrame)) {
    m_nType = kPicProject;
    // A project without a base layer keeps the frame the picture has.
    _COORDINFO frame{};
    if (services && services->GetBaseFrame(raw, frame)) SetData(frame);
    m_strTitle = raw->GetTitle();
  }
  if (services) {
    // A view without width or height counts as not set yet and gets the whole area even without
    // the flag. The area is fetched into a local, so a failed call leaves the present view alone.
    if ((flags & kPicWholeArea) || m_ViewRect.width <= 0 || m_ViewRect.height <= 0) {
      HxRotRect area;
      if (services->GetAllArea(raw, area)) m_ViewRect = area;
    }
    services->Refresh(raw);
  }
  return old;
}

// A table brings its title and font but no frame, so the picture stays where it is.
std::unique_ptr<KvtBase> KvtPicture::SetDb(std::unique_ptr<KvtDb> table, int flags) {
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  KvtDb* raw = table.get();
  m_pContent = std::move(table);
  if (!raw) return old;
  if (!(flags & kPicKeepFrame)) {
    m_nType = kPicDb;
    m_strTitle = raw->GetTitle();
    m_Font = raw->GetFont();
  }
  raw->Refresh(0xFFFF);
  return old;
}

std::unique_ptr<KvtBase> KvtPicture::SetDb2(const KvtDb* table, int flags) {
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  // The table's title doubles as the reference to it, since no pointer is kept. With kPicKeepFrame
  // nothing is taken from the table and the call only removes the old content.
  if (!(flags & kPicKeepFrame)) {
    m_nType = kPicDb2;
    if (table) {
      m_strTitle = table->GetTitle();
      m_strDb2Ref = table->GetTitle();
      m_Font = table->GetFont();
    }
  }
  return old;
}

std::unique_ptr<KvtBase> KvtPicture::SetKind(int type, int flags) {
  std::unique_ptr<KvtBase> old = TakeOld(flags);
  if (!(flags & kPicKeepFrame)) m_nType = type;
  return old;
}

KvtPicture* KvtPicture::SetVectorViewport(int projectId, int arg) {
  // The old content is destroyed here, not handed back as in the other attaching methods; call
  // DetachContent first to keep it.
  ReleaseContent();
  m_strTitle = u"ベクタービューポート";
  if (KvtPictureServices* services = KvtGetPictureServices()) {
    std::u16string title;
    if (services->GetProjectTitle(projectId, title)) m_strViewportRef = title;
  }
  m_nViewportProjectId = projectId;
  m_nViewportArg = arg;
  m_nType = kPicViewport;
  return this;
}

void KvtPicture::SetViewportParams(int mode, double value, const HxRotRect* rect) {
  m_nViewportMode = mode;
  m_dViewportValue = value;
  // A null rect keeps the present rectangle, while mode and value are replaced in any case.
  if (rect) m_ViewportRect = *rect;
}

// The kind does not change, so a picture of a content kind is then simply without its content.
std::unique_ptr<KvtBase> KvtPicture::DetachContent() { return std::move(m_pContent); }

void KvtPicture::ReleaseContent() { m_pContent.reset(); }

void KvtPicture::ReleaseCachedContent() {
  // Other non-zero modes keep their content here, although IsLoadOnDemand answers 1 for them too.
  if (m_nMemFixMode == 1) ReleaseContent();
}

// ---- frame --------------------------------------------------------------------------------

_COORDINFO* KvtPicture::GetCoordBlock(_COORDINFO* out) const {
  if (out) *out = Info();
  return out;
}

int KvtPicture::CopyCoordBlock(_COORDINFO* out) const {
  GetCoordBlock(out);
  return 1;
}

int KvtPicture::SetCoordBlock(const _COORDINFO& block) {
  InfoForEdit() = block;
  return 1;
}

// Works on a copy, so the picture's own frame stays unturned. m_dAngle is applied only to a frame
// that is not turned already; if no rectangle can be had from the frame, it is returned as it is.
// A null out is handed straight back.
_COORDINFO* KvtPicture::GetRotatedCoordBlock(_COORDINFO* out) const {
  if (!out) return out;
  CoordInfo frame;
  frame.SetData(Info());
  if (!IsRotatedFrame(frame.Info()) && m_dAngle != 0.0) {
    HxRotRect rect;
    if (frame.GetRotRect(rect)) {
      rect.angle = m_dAngle;
      frame.SetRotRect(rect);
    }
  }
  *out = frame.GetCoordInfo();
  return out;
}

int KvtPicture::SetCoordType(int type) {
  _COORDINFO block = Info();
  // The field is one byte wide, so only the low eight bits of type count: 257 is stored as 1.
  block.CoordType = static_cast<uint8_t>(type);
  CoordInfo frame;
  frame.SetData(block);
  InfoForEdit() = frame.GetCoordInfo();
  return 1;
}

// Palettes and their slaves are always suspended and scale bars never; for the other kinds the
// stored setting decides. A scale bar therefore answers 0 both here and in CanRotate, so neither
// answer can be derived from the other.
int KvtPicture::IsRotationSuspended() const {
  if (m_nType == kPicPalette || m_nType == kPicPaletteSlave) return 1;
  if (m_nType == kPicScaleBar) return 0;
  return m_bSuspendRotation;
}

int KvtPicture::CanRotate() const {
  return (m_nType == kPicPalette || m_nType == kPicScaleBar || m_nType == kPicPaletteSlave) ? 0 : 1;
}

void KvtPicture::SetScaleDispControl(const ScaleDispControl& record) {
  // An unchanged record returns early, because SetModified would mark the content as modified
  // along with the picture.
  if (std::memcmp(&record, &m_ScaleDispControl, sizeof record) == 0) return;
  m_ScaleDispControl = record;
  SetModified(TRUE);
}

void KvtPicture::SetDrawOrder(int order) {
  if (order == m_nDrawOrder) return;
  m_nDrawOrder = order;
  SetModified(TRUE);
}

// ---- KvtBase operations -----------------------------------------------------------------------

void KvtPicture::SetMgr(KvtMgr* mgr) {
  KvtBase::SetMgr(mgr);
  if (m_pContent && IsContentKind(m_nType)) m_pContent->SetMgr(mgr);
}

// The registry and m_nId must change together: FromId searches the one and GetId answers the
// other.
void KvtPicture::SetId(int id) {
  if (id != m_nId) {
    Registry().ChangeId(this, id);
    Registry().KeepAbove(id);
  }
  m_nId = id;
}

int KvtPicture::GetId() const { return m_nId; }

// A held content answers with its own path, and a kind that owns none gives an empty string. Only
// without content does the picture's own path count.
std::u16string KvtPicture::GetPathName() const {
  if (!m_pContent) return KvtBase::GetPathName();
  return IsContentKind(m_nType) ? m_pContent->GetPathName() : std::u16string();
}

void KvtPicture::SetPathName(const std::u16string& path) { SetPathNameAndContent(path); }

int KvtPicture::SetPathNameAndContent(const std::u16string& path) {
  // The picture stores the path as well, so GetPathName can still answer it after the content is
  // released.
  KvtBase::SetPathName(path);
  if (m_pContent && IsContentKind(m_nType)) {
    m_pContent->SetPathName(path);
    return 1;
  }
  return 0;
}

std::u16string KvtPicture::GetPathNameRaw() const {
  if (!m_pContent) return KvtBase::GetPathNameRaw();
  return (IsContentKind(m_nType) || m_nType == kPicDb2) ? m_pContent->GetPathNameRaw() : std::u16string();
}

void KvtPicture::SetTitle(const std::u16string& title) {
  KvtBase::SetTitle(title);
  // The content receives m_strTitle, the title as the base class left it, not the argument.
  if (m_pContent && (IsContentKind(m_nType) || m_nType == kPicDb2)) m_pContent->SetTitle(m_strTitle);
}

BOOL KvtPicture::IsUntitled() const {
  // Once a content is held it alone decides; the picture's own flag is not consulted.
  if (m_pContent) return IsContentKind(m_nType) ? m_pContent->IsUntitled() : 0;
  if (IsUntitledKind(m_nType)) return 1;
  return KvtBase::IsUntitled();
}

void KvtPicture::SetUntitled(BOOL untitled) { SetUntitledAndContent(untitled); }

int KvtPicture::SetUntitledAndContent(BOOL untitled) {
  if (!m_pContent) {
    // Kinds that are always untitled ignore the value, yet the answer is still 1.
    if (!IsUntitledKind(m_nType)) KvtBase::SetUntitled(untitled);
    return 1;
  }
  KvtBase::SetUntitled(untitled);
  if (!IsContentKind(m_nType)) return 0;
  m_pContent->SetUntitled(untitled);
  return 1;
}

BOOL KvtPicture::IsModified() const {
  if (!m_pContent) return KvtBase::IsModified();
  // With content held, the picture's own flag is not asked. Changes to the picture's settings
  // still show because SetModified passes the mark on to the content.
  return IsContentKind(m_nType) ? m_pContent->IsModified() : 0;
}

void KvtPicture::SetModified(BOOL modified) {
  KvtBase::SetModified(modified);
  if (!m_pContent) return;
  // Only clearing a project goes through ClearModified; marking one as modified takes the general
  // branch below.
  if (m_nType == kPicProject && !modified) {
    m_pContent->ClearModified();
  } else if (IsContentKind(m_nType)) {
    m_pContent->SetModified(modified);
  }
}

BOOL KvtPicture::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  // The file's own path becomes the base path for reading the block; it is empty when there is no
  // file.
  return ReadBlock(file, error, progress, file ? file->GetFilePath() : std::u16string());
}

BOOL KvtPicture::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return WriteBlock(file, error, progress);
}

BOOL KvtPicture::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  return LoadContentFile(path, error, progress, kPicReleaseOld);
}

std::unique_ptr<KvtPicture> KvtPicture::Duplicate() {
  // This comes first because it may load the content, and IsUntitled and SetUntitled act on the
  // content once one is held.
  HasContent();
  const BOOL untitled = IsUntitled();
  SetUntitled(TRUE);
  HxMemFile image(1024);
  int error = 0;
  int written = 0;
  try {
    written = WriteBinary(&image, &error, nullptr);
  } catch (const CMemoryException&) {
    written = 0;
  }
  // The flag is put back before the failure return, so the original keeps its state whether or not
  // the write succeeded.
  SetUntitled(untitled);
  if (!written) return nullptr;
  auto copy = std::make_unique<KvtPicture>();
  // Writing leaves the position at the end of the block, so it must be rewound before the copy can
  // read it.
  image.SeekToBegin();
  copy->ReadBinary(&image, &error, nullptr);
  return copy;
}
