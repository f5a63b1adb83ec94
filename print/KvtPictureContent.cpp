// Loading the content of a picture: by the path's extension, through the
// project's network source when its data lie behind one, from a web address
// (print/KvtPictureWeb.h) or from a local file; finding the palette of a
// palette slave and the table of a DB2 picture among the loaded projects;
// saving a held content.
#include <memory>

#include "db/KvtDb.h"
#include "doc/KvtLoadBeneath.h"
#include "doc/KvtMetafile.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/KvtPictureFiles.h"
#include "print/KvtPictureServices.h"
#include "print/KvtPictureWeb.h"
#include "style/RenderParams.h"
#include "util/HxFileBase.h"
#include "util/HxFileOps.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

// The kinds of document a file can be loaded as. NewOfClass and AttachLoaded both switch over
// these values, so a new kind needs a case in each.
enum class ContentClass { palette, metafile, project, table, image };

// Expects the extension with its dot and compares without case, so ".KVT" gives project. An empty
// or unlisted extension counts as an image.
ContentClass ClassOfExtension(const std::u16string& ext) {
  if (HxEqualsNoCase(ext, u".kvp")) return ContentClass::palette;
  if (HxEqualsNoCase(ext, u".emf") || HxEqualsNoCase(ext, u".wmf")) return ContentClass::metafile;
  if (HxEqualsNoCase(ext, u".kvt")) return ContentClass::project;
  if (HxEqualsNoCase(ext, u".ndv")) return ContentClass::table;
  return ContentClass::image;
}

std::unique_ptr<KvtBase> NewOfClass(ContentClass cls) {
  switch (cls) {
    case ContentClass::palette: return std::make_unique<RenderParams>();
    case ContentClass::metafile: return std::make_unique<KvtMetafile>();
    case ContentClass::table: return std::make_unique<KvtDb>();
    case ContentClass::project:
      // Without the project library there is no object to load into; LoadContentFile then returns
      // 0 and does not go on to its image try.
      if (KvtPictureServices* services = KvtGetPictureServices()) return services->NewProject();
      return nullptr;
    case ContentClass::image: return std::make_unique<KvtImage>();
  }
  return nullptr;
}

template <class T>
std::unique_ptr<T> Downcast(std::unique_ptr<KvtBase> document) {
  // The cast is unchecked: the document must come from NewOfClass with the ContentClass that
  // belongs to T.
  return std::unique_ptr<T>(static_cast<T*>(document.release()));
}

// Attaches a loaded document of the class with the caller's flags.
void AttachLoaded(KvtPicture& picture, ContentClass cls, std::unique_ptr<KvtBase> document, int flags) {
  switch (cls) {
    case ContentClass::palette: picture.SetRenderParams(Downcast<RenderParams>(std::move(document)), flags); break;
    case ContentClass::metafile: picture.SetMetafile(Downcast<KvtMetafile>(std::move(document)), flags); break;
    case ContentClass::project: picture.SetProject(std::move(document), flags); break;
    case ContentClass::table: picture.SetDb(Downcast<KvtDb>(std::move(document)), flags); break;
    case ContentClass::image: picture.SetImage(Downcast<KvtImage>(std::move(document)), flags); break;
  }
}

}  // namespace

// Returns 1 once a document is attached; on 0 nothing has been attached. A non-image extension is
// first tried as its own class, locally and then from the network source. What remains unloaded
// falls through to the image part, which tries a network copy, the web address or the local file.
int KvtPicture::LoadContentFile(const std::u16string& path, int* error, HxProgress* progress, int flags) {
  if (path.empty()) return 0;
  const std::u16string ext = KvtPictureExtension(path);
  const ContentClass cls = ClassOfExtension(ext);
  KvtPictureServices* services = nullptr;
  KvtMgr* project = GetMgr();
  // A true netLinked implies that services is set, so the network branches below use it without
  // another test. For a picture without a project it stays null here.
  const bool netLinked = project && (services = KvtGetPictureServices()) && services->IsNetLinked(project);
  const bool web = HxUrlScheme(path.c_str()) == 2;
  // A stored name checked below an allowed folder is opened beneath that
  // folder: the loaders read the road's name of the very file checked, and a
  // project held as a picture finds its members beneath that folder too.
  HxRoadFile checked;
  std::u16string local = path;
  if (!web && !m_strCheckedFolder.empty() && path == m_strCheckedPath) {
    checked = HxRoadOpenInside(HxOsPath(path), m_strCheckedFolder, HxRoadPurpose::kReadPicture);
    // Going on with the plain name would bypass the folder check, so a failed opening ends the
    // load.
    if (!checked) return 0;
    local = checked.WidePath();
  }

  if (cls != ContentClass::image) {
    std::unique_ptr<KvtBase> document = NewOfClass(cls);
    if (!document) return 0;
    BOOL loaded = FALSE;
    if (checked && cls == ContentClass::project) {
      if (!services) services = KvtGetPictureServices();
      loaded = services && services->LoadProjectBeneath(document.get(), checked, path, error, progress);
    } else if (checked) {
      loaded = KvtLoadBeneath(*document, checked, path, error, progress);
    } else if (!web) {
      // A web address is not given to the document loaders: loaded stays FALSE and the address can
      // still reach the web branch below.
      loaded = document->LoadFile(local, error, progress);
    }
    if (loaded) {
      AttachLoaded(*this, cls, std::move(document), flags);
      return 1;
    }
    if (netLinked) {
      const int openFlags = cls == ContentClass::palette ? 0 : 1;
      if (std::unique_ptr<CFile> remote = services->OpenNetFile(project, path, openFlags)) {
        // Read into a new object, because the failed first try may have left the other one partly
        // filled.
        std::unique_ptr<KvtBase> fresh = NewOfClass(cls);
        remote->SeekToBegin();
        if (fresh && fresh->ReadBinary(remote.get(), error, progress)) {
          AttachLoaded(*this, cls, std::move(fresh), flags);
          return 1;
        }
        // A remote file that opens but cannot be read ends the load; the image try is reached when
        // no remote file was opened.
        return 0;
      }
    }
    // Tried once more as an image.
  }

  auto image = std::make_unique<KvtImage>();
  if (netLinked && !web) {
    const std::u16string copy = services->DownloadNetFile(project, path);
    if (!copy.empty()) {
      // No error pointer is passed, since a failure here is followed by the local try, which
      // reports its own.
      const BOOL loaded = image->LoadFile(copy, nullptr, nullptr);
      // Deleted before the result is looked at, so the copy goes on success and failure alike.
      HxDeleteFile(copy.c_str(), 0);
      if (loaded) {
        SetImage(std::move(image), flags);
        return 1;
      }
      image = std::make_unique<KvtImage>();
    }
  }
  if (web) {
    KvtPictureWebResult fetched;
    if (!KvtPictureFetchWebImage(path, ext, *image, fetched)) return 0;
    // The pixels came from a temporary file, so the address is set as the name before the image is
    // attached.
    image->SetPathName(path);
    SetImage(std::move(image), flags);
    // Read from fetched, since image has already been moved into the picture.
    if (fetched.transparentKnown) {
      m_bTransparent = fetched.transparent;
      m_TpColor = fetched.transparentColor;
      if (fetched.secondRoad) m_nTransparentEx = 0;
    }
    return 1;
  }
  if (!image->LoadFile(local, error, progress)) return 0;
  // local is the name of the opened file; the image is to carry the stored path instead.
  if (checked) image->SetPathName(path);
  SetImage(std::move(image), flags);
  return 1;
}

// Asks through the getters, so the question itself can load a file or search the loaded projects.
// A kind without a case, such as kPicPaletteSlave, gives 0.
int KvtPicture::HasContent() {
  switch (m_nType) {
    case kPicImage: return GetImage() ? 1 : 0;
    case kPicMetafile: return GetMetafile() ? 1 : 0;
    case kPicPalette: return GetRenderParams() ? 1 : 0;
    case kPicProject: return GetProject() ? 1 : 0;
    case kPicDb: return GetDb() ? 1 : 0;
    case kPicDb2: return GetDb2() ? 1 : 0;
    default: return 0;
  }
}

KvtImage* KvtPicture::GetImage() {
  if (m_nType != kPicImage) return nullptr;
  // Loaded on first use. A failed load attaches nothing, so the next call tries the file again.
  if (!m_pContent && !m_strPathName.empty()) LoadContentFile(m_strPathName, nullptr, nullptr, kPicReleaseOld | kPicKeepFrame);
  auto* image = dynamic_cast<KvtImage*>(m_pContent.get());
  if (image) {
    // Applied on every call, not just after loading, so a changed m_dAngle reaches an image
    // already held.
    image->SetRotation(m_dAngle);
    image->SetData(Info());
  }
  return image;
}

KvtMetafile* KvtPicture::GetMetafile() {
  if (m_nType != kPicMetafile) return nullptr;
  if (!m_pContent && !m_strPathName.empty()) LoadContentFile(m_strPathName, nullptr, nullptr, kPicReleaseOld | kPicKeepFrame);
  // The last try of LoadContentFile can attach an image instead, so the class is tested and a
  // mismatch gives null.
  return dynamic_cast<KvtMetafile*>(m_pContent.get());
}

RenderParams* KvtPicture::GetRenderParams() {
  if (m_nType != kPicPalette) return nullptr;
  if (!m_pContent && !m_strPathName.empty()) LoadFile(m_strPathName, nullptr, nullptr);
  return dynamic_cast<RenderParams*>(m_pContent.get());
}

KvtBase* KvtPicture::GetProject() {
  if (m_nType != kPicProject) return nullptr;
  if (!m_pContent && !m_strPathName.empty()) LoadContentFile(m_strPathName, nullptr, nullptr, kPicReleaseOld | kPicKeepFrame);
  // Services are requested only when there is content, because requesting them while unset reports
  // them missing.
  KvtPictureServices* services = m_pContent ? KvtGetPictureServices() : nullptr;
  return services && services->IsProject(m_pContent.get()) ? m_pContent.get() : nullptr;
}

KvtDb* KvtPicture::GetDb() {
  if (m_nType != kPicDb) return nullptr;
  if (!m_pContent && !m_strPathName.empty()) LoadContentFile(m_strPathName, nullptr, nullptr, kPicReleaseOld | kPicKeepFrame);
  return dynamic_cast<KvtDb*>(m_pContent.get());
}

RenderParams* KvtPicture::GetPaletteSource() {
  if (m_nType != kPicPaletteSlave) return nullptr;
  KvtPictureServices* services = KvtGetPictureServices();
  // The remembered ID is tried first. While it still finds the palette, the text reference is
  // renewed, so that a later search by text starts from the current title and path.
  if (m_nPaletteSourceId != 0) {
    if (RenderParams* palette = RenderParams::FindById(m_nPaletteSourceId)) {
      std::u16string ref;
      if (services && services->GetPaletteRef(palette, ref)) m_strPaletteSourceRef = ref;
      return palette;
    }
  }
  if (!services) return nullptr;
  const std::u16string& ref = m_strPaletteSourceRef;
  std::u16string title;
  std::u16string itemPath;
  // The reference "\\Map\Colors\Red" gives title "Map" and item path "\Colors\Red". Without a
  // further backslash after the first two characters, the whole text is the item path and the
  // title stays empty.
  if (ref.size() > 2) {
    const size_t slash = ref.find(u'\\', 2);
    if (slash == std::u16string::npos) {
      itemPath = ref;
    } else {
      title = ref.substr(2, slash - 2);
      itemPath = ref.substr(slash);
    }
  } else {
    itemPath = ref;
  }
  RenderParams* found = services->FindPalette(GetMgr(), title, itemPath);
  // The owning project goes first; a null project widens the search to the other loaded ones.
  if (!found && GetMgr()) found = services->FindPalette(nullptr, title, itemPath);
  if (found) m_nPaletteSourceId = found->GetId();
  return found;
}

KvtDb* KvtPicture::GetDb2() {
  if (m_nType != kPicDb2) return nullptr;
  KvtPictureServices* services = KvtGetPictureServices();
  if (!services) return nullptr;
  // With an owning project its answer is final, even when null; the search below serves pictures
  // without one.
  if (KvtMgr* project = GetMgr()) return services->FindDb(project, m_strDb2Ref);
  std::vector<KvtDb*> tables;
  KvtDb::GetAllTables(tables);
  // Titles are compared over the whole list before item paths, so a matching title wins over an
  // earlier table whose path matches.
  for (KvtDb* table : tables)
    if (table && table->GetTitle() == m_strDb2Ref) return table;
  for (KvtDb* table : tables) {
    if (!table) continue;
    std::u16string layerRef;
    std::u16string folderRef;
    services->GetDbRefs(table, layerRef, folderRef);
    // An empty path means that it does not apply, and must not match an empty m_strDb2Ref.
    if (!layerRef.empty() && layerRef == m_strDb2Ref) return table;
    if (!folderRef.empty() && folderRef == m_strDb2Ref) return table;
  }
  return nullptr;
}

BOOL KvtPicture::Save(const std::u16string& path, int* error, HxProgress* progress) {
  // Saves what is already held; unlike the getters it does not load the file first.
  if (!m_pContent) return 0;
  switch (m_nType) {
    case kPicImage: {
      auto* image = dynamic_cast<KvtImage*>(m_pContent.get());
      if (!image) return 0;
      HxRotRect rect;
      GetRotRect(rect);
      // The image receives the picture's own angle and placement before it is written.
      rect.angle = m_dAngle;
      image->SetData(Info());
      image->SetRotRect(rect);
      return image->Save(path, error, progress);
    }
    case kPicMetafile: {
      auto* metafile = dynamic_cast<KvtMetafile*>(m_pContent.get());
      return metafile ? metafile->SaveAs(path) : 0;
    }
    case kPicPalette:
    case kPicProject:
    case kPicDb: return m_pContent->Save(path, error, progress);
    default: return 0;
  }
}
