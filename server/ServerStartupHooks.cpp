#include "server/ServerStartupHooks.h"

#include "server/AttrAnswers.h"
#include "shape/QShape.h"

#include "net/layerserver/LayerServerClient.h"
#include "print/PrintFrameInfo.h"
#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/MapLinkDrawer.h"
#include "render/paint/drawers/WaiLevelDrawer.h"
#include "render/paint/drawers/WvecSlotDrawer.h"
#include "render/sym/SymPaintServices.h"
#include "util/EngineServices.h"
#include "util/HxOsPath.h"
#include "wide/WidePathGuard.h"

void ServerProvideOwnServices(EngineServices& services) {
  // The quick-shape sets the cache loads from ".qshp" files.
  services.QShapeSets = []() -> KvtQShape* { return new KvtQShape; };
  // The wide-area vector slots, drawn slot by slot.
  RegisterWideAreaDefaults();
}

void ServerProvideServices(EngineServices& services) {
  KvtProjectProvideServices(services);
  ServerProvideOwnServices(services);
  // The print records carry the print layouts' frames.
  services.PrintFrames = &MakePrintFrameInfo;
  // The painter's services: line symbols from the line-symbol library (which
  // draws nothing until a library file is loaded) and page keywords; screen
  // overlays and wide-area slots draw nothing yet.
  services.Paint = &SymGetPaintServices();
  // Layers bound to a layer server fetch, save and release their content there.
  services.LayerServer = &LayerServerClientHooks();
}

void ServerInstallStartupHooks() {
  HxOsLoadDriveMap();
  // The record is set here, before any document is made, and only read afterwards.
  EngineServices services;
  ServerProvideServices(services);
  EngineSetServices(services);
  // Marks, markers, highlights, circle fields, normal points, the scale bar and pictures.
  RegisterFurnitureDefaults();
  RegisterWaiLevelDefaults();
  RegisterMapLinkDefaults();
  // Catalogue and slot entries open files only inside the project's folder tree and the data folders.
  SetWidePathGuard(&IsRelatedFileAllowed);
  // The stores and TIFFs they keep open are opened by the road beneath the folder it checked.
  SetWideFileOpener(&OpenRelatedFile);
  // Archive members (EngineServices::Archive) are served here by their library once it exists.
}
