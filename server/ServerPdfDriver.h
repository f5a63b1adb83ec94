// The PDF printer driver interface: a shared object named in the settings
// (section "AMYUNI", key "DLL"), loaded with dlopen only when a printer is
// configured ("PrinterName"). It exports
//   void* PDFDriverInit(const char* printerName);  // null: not initialised
//   void DriverEnd(void* driver);
// None ships with the server.
#pragma once

class ServerPdfDriver {
public:
  // Loads and initialises the driver as the settings say; logs the outcome.
  static void Load();
  // Ends the driver and unloads it; nothing when it is not loaded.
  static void Unload();
  static bool IsLoaded();
  // The handle PDFDriverInit returned; null when not initialised.
  static void* Handle();
};
