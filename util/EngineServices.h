// The one record of services that a lower library asks of a higher one at run
// time (in the manner of PROJ's context: file access, network and logging on
// one object). Each library declares the small interface it calls in its own
// header; this record only holds pointers to them, so a library still sees
// just the interface it may call. The record is assembled at the top - once
// by the server module's start-up (server/ServerStartupHooks.cpp), once by
// the tests' global environment - and handed down with EngineSetServices
// before any document is made. From then on it is read-only and every thread
// reads it without a lock; only single-threaded test code swaps a member, and
// only through EngineServicesScope.
//
// A service that is used while unset is a failure, not a fallback: the
// library's accessor calls EngineServiceMissing, which writes a line to the
// log and calls the failure handler (the tests make it a test failure).
//
// Adding a service: declare its interface (or function type) in the library
// that calls it, add a pointer member here (forward declarations only), read
// it through an accessor of that library that reports a missing one, and set
// it where the record is assembled.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class CFile;
class KvtBase;
class KvtDbServices;
class KvtEShapeServices;
class KvtImage;
class KvtLayerServices;
class KvtMgr;
class KvtPaintServices;
class KvtPictureServices;
class KvtQShape;
struct KvtQShapeServices;
struct ControlPair;
class LayerBkImageObject;
class MemoImageReader;
class MemoTableReader;
class PrintFrameRecord;
class RenderParams;
struct HxWicCodecs;
struct KvtArchiveHooks;
struct KvtImagePdfHooks;
struct KvtLayerServerHooks;
struct KvtPictureHooks;
struct KvtProtectHooks;
struct WvecProjectHooks;
struct _COORDINFO;
struct _FPOINT;

struct EngineServices {
  // What attribute tables ask of their project (db/KvtDbServices.h).
  KvtDbServices* Db = nullptr;
  // What layers ask of their project (layer/KvtLayerServices.h).
  KvtLayerServices* Layer = nullptr;
  // What editing-shape documents ask of their project (shape/EShapeServices.h).
  KvtEShapeServices* EShape = nullptr;
  // What the map painter asks of the member documents (render/paint/KvtPaintServices.h).
  KvtPaintServices* Paint = nullptr;
  // The path that deferred documents of a project resolve against (doc/KvtBaseXml.h).
  std::u16string (*MgrPath)(const KvtMgr* mgr) = nullptr;
  // Whether the project of an id is the system project (style/RenderParams.h).
  int (*IsSystemProject)(int mgrId) = nullptr;
  // The style table whose entries new tables copy (style/SystemPalette.h).
  RenderParams* (*SystemDefaults)() = nullptr;
  // Whether a TIFF image's project is network-linked (image/KvtWTiff.h).
  int (*TiffNetLinked)(const KvtMgr* mgr) = nullptr;
  // How block meshes and tiled images of a network-linked project read their
  // byte ranges (elev/KvtHWMesh.h, image/KvtWImage.h): whether the owner's
  // project is linked, and a new file of the named range (util/HxPath.h
  // HxRangeName) fetched with the data source's flags, or null.
  int (*RangeNetLinked)(KvtBase* owner) = nullptr;
  CFile* (*RangeOpen)(KvtBase* owner, const std::u16string& rangeName, int flags) = nullptr;
  // How "http:", "https:" and "ftp:" names open: a new file the caller
  // deletes, or null (util/HxOpenFile.h; served by util/net/HxOpenUrl.h).
  CFile* (*UrlOpener)(const char16_t* url) = nullptr;
  // The image-file codecs of the utility library (util/HxWicImage.h; served
  // by image/RasterWicBridge.h). Null members: no codec of that direction.
  const HxWicCodecs* WicCodecs = nullptr;
  // How pictures beside XML documents are read and written (doc/XmlPictures.h;
  // served by image/RasterPictureHooks.h). Null members: none is read or written.
  const KvtPictureHooks* Pictures = nullptr;
  // What picture elements ask of the projects (print/KvtPictureServices.h;
  // served by the project library).
  KvtPictureServices* PictureDocs = nullptr;
  // Protected containers and signature stamps of documents (doc/KvtProtectHook.h;
  // served by the container code of doc/KvtProtect.h).
  const KvtProtectHooks* Protect = nullptr;
  // Archive members of documents (doc/KvtArchiveHook.h; KvtNoArchiveHooks
  // while no archive library serves them).
  const KvtArchiveHooks* Archive = nullptr;
  // How image memos of attribute tables are read and written (db/KvtMemoDocs.h;
  // served by image/KvtImageHooks.h).
  MemoImageReader* MemoImages = nullptr;
  // How table memos of attribute tables are read (db/KvtMemoDocs.h; served
  // by the table's own reader, KvtDbMemoTableReader).
  MemoTableReader* MemoTables = nullptr;
  // How images are saved and loaded as ".pdf" (image/KvtImagePdf.h; served
  // by pdf/PdfImageHooks.h). Null members: ".pdf" is an extension nothing
  // reads or writes.
  const KvtImagePdfHooks* PdfImages = nullptr;
  // Makes the background image objects of layers (layer/KvtLayerServices.h;
  // served by layer/LayerBkImageKvt.h).
  std::unique_ptr<LayerBkImageObject> (*BkImageFactory)() = nullptr;
  // The layer-server client of server-bound layers (layer/KvtLayerServices.h;
  // served by net/layerserver/LayerServerClient.h).
  const KvtLayerServerHooks* LayerServer = nullptr;
  // What the wide-area documents ask of their project: its path, password
  // and network data source, the layer loader of the vector slots and the
  // project layers that catalogue levels follow (wide/KvtWaLine.h; served by
  // project/KvtMgrSlotSet.h).
  const WvecProjectHooks* WideSlots = nullptr;
  // What quick-shape sets ask of their project (shape/QShape.h).
  const KvtQShapeServices* QShape = nullptr;
  // Makes the quick-shape sets that the server's project cache loads from
  // ".qshp" files (server/MgrCacheServ.h; served by shape/QShape.h). Null
  // result: no set.
  KvtQShape* (*QShapeSets)() = nullptr;
  // Makes the map-frame records that print image records embed
  // (doc/PrintFrameRecord.h; served by print/PrintFrameInfo.h in the server,
  // by the raw form NewRawPrintFrame where no print layouts are linked).
  std::unique_ptr<PrintFrameRecord> (*PrintFrames)() = nullptr;
  // Triangulates points for the triangle warps of images (image/SheetTriangulation.h;
  // served by elev/TinPointTriangulation.h).
  int (*TriangulatePoints)(const std::vector<_FPOINT>& points, std::vector<int>& corners) = nullptr;
  // Re-projects the background image of a layer going onto a Lambert sheet
  // (layer/ops/WholeLayerOps.h; served by the sheet normaliser's triangle
  // method through RectifyLambertSheetImage). Null result: the image stays.
  std::unique_ptr<KvtImage> (*LambertRectifier)(KvtImage& image, const std::vector<ControlPair>& points,
                                                const _COORDINFO& sheet) = nullptr;
};

// The record that start-up set (all members null before).
const EngineServices& EngineGetServices();
// Replaces the record; start-up calls it once, before any document is made.
void EngineSetServices(const EngineServices& services);

// Reports that the service `name` was used while unset: a log line, then the
// failure handler. The caller then carries on as a program without it would.
void EngineServiceMissing(const char* name);
// The failure handler (null: only the log line); answers the one it replaces.
// The tests' environment sets it.
using EngineMissingServiceHandler = void (*)(const char* name);
EngineMissingServiceHandler EngineSetMissingServiceHandler(EngineMissingServiceHandler handler);

// Replaces members of the record for a scope and puts the whole record back
// at its end. For tests that record what a library asks (single-threaded).
class EngineServicesScope {
public:
  EngineServicesScope() : saved_(EngineGetServices()) {}
  ~EngineServicesScope() { EngineSetServices(saved_); }
  EngineServicesScope(const EngineServicesScope&) = delete;
  EngineServicesScope& operator=(const EngineServicesScope&) = delete;

  template <class T>
  EngineServicesScope& Set(T EngineServices::*member, std::type_identity_t<T> value) {
    EngineServices services = EngineGetServices();
    services.*member = value;
    EngineSetServices(services);
    return *this;
  }

private:
  EngineServices saved_;
};
