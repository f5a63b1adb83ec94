// What a print job asks of the automation object whose map it prints: the
// project, the view, the object's log, and the print render that draws the
// map with the object's overlays into a painter already attached to the
// page's device context and map rectangle.
#pragma once

#include <string>

#include "util/HxRecords.h"

class KvtMgr;
class KvtPaint;

class PrintRenderHost {
public:
  virtual ~PrintRenderHost() = default;
  // The project printed; null when the object holds none.
  virtual KvtMgr* GetPrintProject() = 0;
  // Centre viewCx, viewCy, size viewDx, viewDy and the view's angle.
  virtual HxRotRect GetPrintView() const = 0;
  // Draws the map: a copy of the object's display mode, its show maps,
  // marks and quick shapes; no markers and no auxiliary image.
  virtual void PrintRender(KvtPaint* painter) = 0;
  // The object's log, filtered by the debug level.
  virtual void PrintLog(int level, const std::u16string& line) = 0;
};
