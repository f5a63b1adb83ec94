#include "doc/PrintFrameRecord.h"

#include <atomic>

#include "doc/KvtRawBlock.h"

namespace {
std::atomic<PrintFrameMaker> g_maker{nullptr};
}  // namespace

void SetPrintFrameMaker(PrintFrameMaker maker) { g_maker.store(maker); }

std::unique_ptr<KvtBlockData> NewPrintFrameRecord() {
  if (PrintFrameMaker maker = g_maker.load()) return maker();
  return std::make_unique<KvtRawBlock>();
}
