// The map-frame settings record (PrintFrameInfo) that print image records
// embed. Its class belongs to the print layouts, which install a maker for it
// at start-up; until then a frame is kept as the bytes of its image
// (KvtRawBlock), so that reading and writing a record carries it unchanged.
#pragma once

#include <memory>

#include "doc/KvtBlockData.h"

using PrintFrameMaker = std::unique_ptr<KvtBlockData> (*)();

// Installed once at start-up, before any print record is made; null puts
// back the raw form.
void SetPrintFrameMaker(PrintFrameMaker maker);
// A new frame record with its defaults.
std::unique_ptr<KvtBlockData> NewPrintFrameRecord();
