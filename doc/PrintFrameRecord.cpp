#include "doc/PrintFrameRecord.h"

#include "util/EngineServices.h"

std::unique_ptr<PrintFrameRecord> NewRawPrintFrame() { return std::make_unique<RawPrintFrame>(); }

std::unique_ptr<PrintFrameRecord> NewPrintFrameRecord() {
  if (const auto maker = EngineGetServices().PrintFrames) return maker();
  EngineServiceMissing("PrintFrames");
  return NewRawPrintFrame();
}
