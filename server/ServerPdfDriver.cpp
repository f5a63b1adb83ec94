/*
 * Opens the configured printer library, resolves its two entry points and keeps the module, the
 * functions and the driver handle in file-wide pointers. Load fills them and Unload empties them.
 * When the library opens but its initialisation returns null, the module stays open, so IsLoaded
 * can be true while Handle is null.
 */
#include "server/ServerPdfDriver.h"

#include <dlfcn.h>

#include <string>

#include "server/ServerLog.h"
#include "util/HxEncoding.h"
#include "util/HxConf.h"
#include "util/HxModule.h"
#include "util/HxWideText.h"

namespace {

using DriverInitFn = void* (*)(const char*);
using DriverEndFn = void (*)(void*);

// Set and cleared by start-up and shut-down on one thread; read afterwards.
void* g_module = nullptr;
void* g_driver = nullptr;
DriverInitFn g_init = nullptr;
DriverEndFn g_end = nullptr;

}  // namespace

void ServerPdfDriver::Load() {
  const std::u16string printer = HxConfGetString(u"AMYUNI", u"PrinterName", u"");
  if (printer.empty()) return;
  const std::u16string dll = HxConfGetString(u"AMYUNI", u"DLL", u"CDIntf250.dll");
  g_module = HxOpenModule(dll);
  if (!g_module) {
    WriteLog(u"AMYUNI Printer: DLL loading failed. ");
    return;
  }
  g_init = reinterpret_cast<DriverInitFn>(::dlsym(g_module, "PDFDriverInit"));
  g_end = reinterpret_cast<DriverEndFn>(::dlsym(g_module, "DriverEnd"));
  // Both entry points or neither: with one missing, the library is closed and the pointers
  // cleared, so IsLoaded answers false and Unload has nothing to do.
  if (!g_init || !g_end) {
    ::dlclose(g_module);
    g_module = nullptr;
    g_init = nullptr;
    g_end = nullptr;
    WriteLog(u"AMYUNI Printer: DLL loading failed.<2> ");
    return;
  }
  // The driver takes the name in the narrow code page, at most 255 bytes.
  char narrow[256] = {};
  HxToNarrowZ(printer.c_str(), narrow, sizeof narrow);
  g_driver = g_init(narrow);
  if (g_driver)
    WriteLog(u"AMYUNI Printer: %s initialized. ", printer.c_str());
  else
    WriteLog(u"AMYUNI Printer: %s failed. ", printer.c_str());
}

void ServerPdfDriver::Unload() {
  if (!g_module) return;
  // The driver ends before dlclose, since g_end points into the library's own code.
  if (g_driver && g_end) g_end(g_driver);
  g_driver = nullptr;
  ::dlclose(g_module);
  g_module = nullptr;
  g_init = nullptr;
  g_end = nullptr;
}

bool ServerPdfDriver::IsLoaded() { return g_module != nullptr; }
void* ServerPdfDriver::Handle() { return g_driver; }
