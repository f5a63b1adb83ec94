// Printers: the installed printers by name, whether one can be used, the
// DEVNAMES and DEVMODE blocks of a named printer, and printer device
// contexts made from them, with a process-wide memory of the names that
// worked and the names that failed.
//
// There is no print spooler here: the printer list is a PrinterBackend, by
// default one built-in virtual printer "KVT PDF" (driver "KVT PDF", port
// "FILE:", A4 at 300 dpi) that writes PDF: its device contexts come from
// the PDF device (print/PdfPrintDevice.h) and are freed with PdfPrintDeleteDC.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinGlobal.h"
#include "platform/win/WinTypes.h"

#pragma pack(push, 2)
// The device settings record of a printer, as Windows stores it; the narrow
// form of older records holds its names in the narrow code page (CP932).
template <class Char>
struct DevModeOf {
  Char dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;
  int16_t dmPaperWidth;
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  Char dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
using DEVMODEW = DevModeOf<char16_t>;
using DEVMODEA = DevModeOf<char>;

// The head of a DEVNAMES block; offsets count UTF-16 units from its start.
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};
#pragma pack(pop)

static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is stored as 220 bytes");
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is stored as 156 bytes");
static_assert(sizeof(DEVNAMES) == 8);

constexpr DWORD DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PRINTQUALITY = 0x400, DM_YRESOLUTION = 0x2000;
constexpr int16_t DMPAPER_A4 = 9;
constexpr int16_t DMORIENT_PORTRAIT = 1;

// One printer as the printer list knows it.
struct PrinterEntry {
  std::u16string name;
  std::u16string driver;
  std::u16string port;
  DEVMODEW devMode{};
};

// Where the printers come from.
class PrinterBackend {
public:
  virtual ~PrinterBackend() = default;
  virtual std::vector<PrinterEntry> List() const = 0;
  // A device context of the printer (the caller deletes it), or null.
  virtual HDC CreateDC(const std::u16string& driver, const std::u16string& printer, const DEVMODEW* devMode) const = 0;
};

// The built-in list: the one virtual PDF printer.
const PrinterBackend& KvtPdfPrinterBackend();
// Replaces the backend (null: the built-in one); for tests. Answers the one before.
const PrinterBackend* SetPrinterBackend(const PrinterBackend* backend);
// Forgets the printers that worked and that failed; for tests.
void ResetPrinterNameSets();

constexpr const char16_t* kKvtPdfPrinterName = u"KVT PDF";

int HxEnumPrinters(std::vector<std::u16string>& names);
int HxIsPrinterAvailable(const std::u16string& printer);
int HxIsDevNamesPrinterAvailable(HGLOBAL devNames);
// New DEVNAMES and DEVMODE blocks of the printer (the caller frees them); 0 when none.
int HxGetPrinterDevice(const std::u16string& printer, HGLOBAL* devNames, HGLOBAL* devMode);
HDC HxCreatePrinterDC(const char16_t* driver, const std::u16string& printer, const DEVMODEW* devMode);
HDC HxCreatePrinterDCFromDevMode(const char16_t* driver, const std::u16string& printer, HGLOBAL devMode);
HDC HxCreatePrinterDCFromDevNames(HGLOBAL devNames, HGLOBAL devMode);

// The print dialog: there is no window to show, so it picks a usable
// printer when the blocks name none, logs, and answers 2 (cancel).
class HxPrintDialog {
public:
  HxPrintDialog() = default;
  ~HxPrintDialog();
  HxPrintDialog(const HxPrintDialog&) = delete;
  HxPrintDialog& operator=(const HxPrintDialog&) = delete;
  int DoModal();
  HGLOBAL m_hDevNames = nullptr;
  HGLOBAL m_hDevMode = nullptr;
};
