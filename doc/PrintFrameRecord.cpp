#include "doc/PrintFrameRecord.h"

#include <atomic>

namespace {
std::atomic<PrintFrameMaker> g_maker{nullptr};
}  // namespace

void SetPrintFrameMaker(PrintFrameMaker maker) { g_maker.store(maker); }

std::unique_ptr<PrintFrameRecord> NewPrintFrameRecord() {
  if (PrintFrameMaker maker = g_maker.load()) return maker();
  return std::make_unique<RawPrintFrame>();
}
