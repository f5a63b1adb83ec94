#include "server/ServerStartupHooks.h"

#include "image/KvtImageHooks.h"
#include "image/RasterPictureHooks.h"
#include "image/RasterWicBridge.h"
#include "image/TiffCodec.h"
#include "layer/LayerBkImageKvt.h"
#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "util/EngineServices.h"
#include "util/HxOsPath.h"

void ServerProvideServices(EngineServices& services) {
  KvtProjectProvideServices(services);
  // No library of the server adds page keywords, screen overlays, wide-area
  // slots or line symbols yet: those draw nothing.
  services.Paint = &KvtPaintDefaultServices();
}

void ServerInstallStartupHooks() {
  HxOsLoadDriveMap();
  RasterInstallWicCodecs();
  RasterInstallPictureHooks();
  // The record is set here, before any document is made, and only read afterwards.
  EngineServices services;
  ServerProvideServices(services);
  EngineSetServices(services);
  KvtImageInstallHooks();
  // Background images of layers are image documents.
  KvtLayerInstallImageHooks();
  // Pictures named ".tif" and ".tiff" load through the codec library's own reader.
  TiffRegisterDecoder();
  // Marks, markers, highlights, circle fields, normal points and the scale bar.
  RegisterFurnitureDefaults();
  // Archive members (KvtSetArchiveHooks) and print frames (SetPrintFrameMaker)
  // are installed here by their libraries' start-up calls once they exist.
}
