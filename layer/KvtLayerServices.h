// What a layer asks of the libraries above it: its owner project (access
// checks, modified mark, path, number formats, change log) and the raster
// image class that holds background images. The project library installs an
// implementation at start-up (KvtLayerSetServices); until then every layer
// uses the defaults of this base class: projects allow everything, have no
// path and no formats of their own, and no image can be loaded.
#pragma once

#include <string>
#include <vector>

#include "layer/LayerSearch.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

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
// image library. The layer owns it.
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
};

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

  // ---- searches and render parameters ------------------------------------------------
  // The style table named by a folder path or title: the project's, else the
  // system project's; null when neither has it (the default: always null).
  virtual RenderParams* FindRenderParams(KvtMgr* project, const std::u16string& title);
  // The layer's role, the project's default display mode and its aperture
  // mode. The default knows only whether there is a project.
  virtual void GetSearchProject(KvtMgr* project, const KvtLayer& layer, LayerSearchProject& out);

  // ---- images -------------------------------------------------------------------------
  // A new empty background image object, null when images cannot be made.
  virtual LayerBkImageObject* NewBkImage();

  // ---- layer server -------------------------------------------------------------------
  // Fills a server-bound layer (KvtLayer::GetServerLink) from its server; 1 or
  // 0. The default has no server to ask: the layer stays empty and bound, 1.
  virtual int LoadFromServer(KvtLayer& layer);
  // Sends a server-bound layer's changes to its server; 1 or 0. The default
  // cannot keep them anywhere: 0.
  virtual int CommitToServer(KvtLayer& layer, int flags);
};

// Installs the services (start-up only; null restores the defaults). The
// object must outlive every layer.
void KvtLayerSetServices(KvtLayerServices* services);
KvtLayerServices& KvtLayerGetServices();
