#include "server/ServerStartupHooks.h"

#include "image/KvtImageHooks.h"
#include "image/RasterPictureHooks.h"
#include "image/RasterWicBridge.h"
#include "image/TiffCodec.h"
#include "layer/LayerBkImageKvt.h"
#include "project/KvtProjectServices.h"
#include "util/HxOsPath.h"

void ServerInstallStartupHooks() {
  HxOsLoadDriveMap();
  RasterInstallWicCodecs();
  RasterInstallPictureHooks();
  KvtProjectInstallServices();
  KvtImageInstallHooks();
  // Background images of layers are image documents.
  KvtLayerInstallImageHooks();
  // Pictures named ".tif" and ".tiff" load through the codec library's own reader.
  TiffRegisterDecoder();
  // Archive members (KvtSetArchiveHooks) and print frames (SetPrintFrameMaker)
  // are installed here by their libraries' start-up calls once they exist.
}
