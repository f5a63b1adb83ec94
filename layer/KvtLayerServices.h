// What a layer asks of the libraries above it: its owner project (access
// checks, modified mark, path, number formats, change log) and the raster
// image class that holds background images. The project library provides an
// implementation that start-up sets on the service record
// (EngineServices::Layer, util/EngineServices.h); the members it does not
// override keep the defaults of this base class: projects allow everything, have no
// path and no formats of their own, and no image can be loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layer/search/LayerSearch.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class CFile;
class COXParserElement;
class HxXmlWriter;
class KvtBaseParser;
class KvtLayer;
class KvtMgr;
class RenderParams;
struct _COORDINFO;

// Kinds of the access checks handed to KvtLayerServices::ProjectCheck.
enum KvtLayerCheck : int {
  kLayerCheckEditable = 0,
  kLayerCheckEditable2 = 1,
  kLayerCheckView = 2,
  kLayerCheckEdit = 3,
  kLayerCheckEdit2 = 4,
  kLayerCheckAdmin = 5,
};

// The background image of a layer: a raster image document made by the
// image library. The layer owns it. The forms the layer files store it in
// answer 0 unless the object has them.
class LayerBkImageObject {
public:
  virtual ~LayerBkImageObject() = default;
  // Loads the image file; 1 or 0.
  virtual int LoadFile(const std::u16string& path) = 0;
  // 1 when the object holds pixels.
  virtual int HasPixels() const = 0;
  // Gives the image the layer's coordinate frame, keeping its modified flag.
  virtual void SetFrame(const _COORDINFO& frame) = 0;
  virtual void ClearModified() = 0;
  virtual int IsModified() const { return 0; }
  // The pixels as a packed DIB, null without them.
  virtual const BITMAPINFOHEADER* GetDib() const { return nullptr; }
  // Saves the image to a file in the format of the path's extension; 1 or 0.
  virtual int Save(const std::u16string& /*path*/) { return 0; }
  // The image's own stored form at the file position; 1 or 0. A failed read
  // leaves the object without pixels.
  virtual int ReadBinary(CFile* /*file*/) { return 0; }
  virtual int WriteBinary(CFile* /*file*/) { return 0; }
  // The image's own XML element at the given depth, and reading it back from
  // a finished element; 1 or 0.
  virtual int WriteXml(HxXmlWriter* /*writer*/, int /*depth*/) { return 0; }
  virtual int ReadXml(COXParserElement* /*element*/, KvtBaseParser* /*parser*/) { return 0; }
  // Gives an image that has no file path at all this one, marked untitled.
  virtual void AdoptPath(const std::u16string& /*path*/) {}
};

// The layer-server client (EngineServices::LayerServer), served by the net
// library (net/layerserver/LayerServerClient.h). A null member: no server is
// asked and the defaults of KvtLayerServices answer.
struct KvtLayerServerHooks {
  int (*Load)(KvtLayer& layer) = nullptr;
  int (*Commit)(KvtLayer& layer, int flags) = nullptr;
  void (*Release)(KvtLayer& layer) = nullptr;
  // A fresh copy of a bound layer takes its place in its project (only when
  // the server's copy is newer, with onlyWhenNewer): the new layer, or null.
  KvtLayer* (*Reload)(KvtLayer& layer, int value, int onlyWhenNewer) = nullptr;
};

// Makes the background image objects of every layer whose services do not
// make their own (KvtLayerServices::NewBkImage): the service record's
// EngineServices::BkImageFactory, served by the library that knows the image
// class (layer/LayerBkImageKvt.h). A factory may make none (null).
using LayerBkImageFactory = std::unique_ptr<LayerBkImageObject> (*)();

class KvtLayerServices {
public:
  virtual ~KvtLayerServices() = default;

  // ---- owner project ---------------------------------------------------------------
  virtual BOOL ProjectCheck(KvtMgr* project, int check, int level);
  virtual void MarkProjectModified(KvtMgr* project);
  virtual std::u16string GetProjectPath(KvtMgr* project);
  // The project's length decimals (coordinates use them too).
  virtual int GetLengthDecimals(KvtMgr* project);
  virtual std::u16string FormatArea(KvtMgr* project, double area, int flags);
  virtual std::u16string FormatLength(KvtMgr* project, double length, int flags);
  virtual std::u16string FormatCoord(KvtMgr* project, const _FPOINT& p, int type, int decimals, int unit,
                                     int fixed);
  virtual std::u16string FormatHeight(KvtMgr* project, double value, int flags);
  // Hands (layer, polygon) to the project's change log before the polygon changes.
  virtual int LogPolChange(KvtMgr* project, int layerId, int polygon);
  // Hands a new union, or one about to change, to the project's change log.
  virtual int LogUnionAdd(KvtMgr* project, int layerId, int kind, int id);
  virtual int LogUnionChange(KvtMgr* project, int layerId, int kind, int id);
  virtual int LogCellChange(KvtMgr* project, int layerId, int cell);
  // The other element hooks: each hands (layer, element) to the project's
  // undo store before the element changes, or once it has been added.
  virtual int LogNodeChange(KvtMgr* project, int layerId, int node);
  virtual int LogArcChange(KvtMgr* project, int layerId, int arc);
  virtual int LogPntChange(KvtMgr* project, int layerId, int pnt);
  virtual int LogNrmPntChange(KvtMgr* project, int layerId, int nrmPnt);
  // Table kind 1-5 and row; fields null: the whole record.
  virtual int LogAttrChange(KvtMgr* project, int layerId, int kind, int row, const std::vector<int>* fields);
  virtual int LogReorder(KvtMgr* project, int layerId, int kind, int id, int newPosition);
  virtual int LogNodeAdd(KvtMgr* project, int layerId, int node);
  virtual int LogArcAdd(KvtMgr* project, int layerId, int arc);
  virtual int LogPolAdd(KvtMgr* project, int layerId, int polygon);
  virtual int LogPntAdd(KvtMgr* project, int layerId, int pnt);
  virtual int LogCellAdd(KvtMgr* project, int layerId, int cell);
  virtual int LogNrmPntAdd(KvtMgr* project, int layerId, int nrmPnt);
  // Empties the project's undo history (recording stays as it was).
  virtual void ResetProjectUndo(KvtMgr* project);
  // Whether the project records undo, and switching it (whole-layer
  // operations that keep no undo history switch it off around their work).
  // The defaults: off, and nothing to switch.
  virtual int IsProjectUndoEnabled(KvtMgr* project);
  // The project's base layer, whose frame points given by the project's
  // views are in; the default: none.
  virtual KvtLayer* GetProjectBaseLayer(KvtMgr* project);
  // The project takes its layer list again from its folder (a layer there
  // has a new ID), then makes the layer `layerId` its base layer (0: the base
  // layer stays). 1 done; the default has no project: 0.
  virtual int SetProjectBaseLayer(KvtMgr* project, int layerId);
  virtual void EnableProjectUndo(KvtMgr* project, int on);
  // Puts `layer` in the place of the project's layer `layerId` (the project
  // takes it over; swapIds as the project's replace defines it). 1 when
  // replaced; the default has no project: 0, the caller keeps the layer.
  virtual int ReplaceLayerInProject(KvtMgr* project, int layerId, KvtLayer* layer, int swapIds);
  // Adds a new layer to the project, which takes it over. 1 when added; the
  // default: 0, the caller keeps the layer.
  virtual int AddLayerToProject(KvtMgr* project, KvtLayer* layer);

  // ---- searches and render parameters ------------------------------------------------
  // The style table named by a folder path or title: the project's, else the
  // system project's; null when neither has it (the default: always null).
  virtual RenderParams* FindRenderParams(KvtMgr* project, const std::u16string& title);
  // The project's default style table (the default: none).
  virtual RenderParams* GetProjectRenderParams(KvtMgr* project);
  // The layer's role, the project's default display mode and its aperture
  // mode. The default knows only whether there is a project.
  virtual void GetSearchProject(KvtMgr* project, const KvtLayer& layer, LayerSearchProject& out);

  // ---- images -------------------------------------------------------------------------
  // A new empty background image object, null when images cannot be made.
  // The default asks the service record's factory (null, and reported, without one).
  virtual std::unique_ptr<LayerBkImageObject> NewBkImage();

  // ---- layer server -------------------------------------------------------------------
  // Fills a server-bound layer (KvtLayer::GetServerLink) from its server; 1 or
  // 0. Without a layer-server client there is no server to ask: the layer
  // stays empty and bound, 1.
  virtual int LoadFromServer(KvtLayer& layer);
  // Sends a server-bound layer's changes to its server; 1 or 0. Without a
  // client they cannot be kept anywhere: 0.
  virtual int CommitToServer(KvtLayer& layer, int flags);
  // A bound layer goes away: its server may let its copy go (nothing without a client).
  virtual void ReleaseFromServer(KvtLayer& layer);
};

// The services of the service record (EngineServices::Layer); used unset, a
// failure is reported and the defaults of this base class answer.
KvtLayerServices& KvtLayerGetServices();
