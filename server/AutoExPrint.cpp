// printPDF of CKvtSvAutoEx: the arguments a print job takes are checked
// here; the print job itself comes with the print library, so until it is
// joined every call ends as a job that cannot be set up.
#include <cmath>

#include "server/AutoExCall.h"
#include "util/HxFormat.h"

int AutoExPrintPdf(AutoExCall& c) {
  const std::u16string path = c.S(0);
  const double scale = c.D(1), width = c.D(3), height = c.D(4);
  const int flags = c.L(6);
  c.o.ObjectLog(10, HxFormat(u"printPDF start. %X", static_cast<unsigned>(flags)));
  const bool sane = !path.empty() && std::isfinite(scale) && std::isfinite(width) && std::isfinite(height) &&
                    width >= 0 && height >= 0 && width <= 10000 && height <= 10000;
  if (!c.o.GetCurrentMgr() || !sane) {
    c.o.ObjectLog(1, u"svPrint.Init failed.");
    return 0;
  }
  c.o.ObjectLog(1, u"svPrint.Init failed.");
  return 0;
}
