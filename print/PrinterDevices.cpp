/*
 * Looks printers up by name in the current backend's list, builds their DEVNAMES and DEVMODE
 * blocks, and creates device contexts from them. The creating functions form a chain: one takes
 * the names out of a DEVNAMES block, the next checks the DEVMODE block, and HxCreatePrinterDC does
 * the work. The backend pointer and the two sets of names are shared by the process under one
 * mutex. A name in the bad set is refused until ResetPrinterNameSets, and changing the backend
 * does not clear it.
 */
#include "print/PrinterDevices.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "print/PdfPrintDevice.h"
#include "util/HxLog.h"
#include "util/HxSysInfo.h"
#include "util/HxWideText.h"

namespace {

class PdfPrinterBackend final : public PrinterBackend {
public:
  std::vector<PrinterEntry> List() const override {
    PrinterEntry e;
    e.name = kKvtPdfPrinterName;
    e.driver = kKvtPdfPrinterName;
    e.port = u"FILE:";
    DEVMODEW& m = e.devMode;
    const std::u16string name = kKvtPdfPrinterName;
    // The record starts zeroed, so the name keeps its terminator as long as it is shorter than the
    // field's 32 units.
    std::copy(name.begin(), name.end(), m.dmDeviceName);
    m.dmSpecVersion = 0x0401;
    m.dmSize = sizeof(DEVMODEW);
    m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    m.dmOrientation = DMORIENT_PORTRAIT;
    m.dmPaperSize = DMPAPER_A4;
    m.dmCopies = 1;
    m.dmPrintQuality = 300;
    m.dmYResolution = 300;
    const std::u16string form = u"A4";
    std::copy(form.begin(), form.end(), m.dmFormName);
    return {e};
  }
  // The PDF device: pages drawn on it are written by the PDF writer.
  HDC CreateDC(const std::u16string&, const std::u16string&, const DEVMODEW* mode) const override {
    return PdfPrintCreateDC(mode);
  }
};

std::mutex g_printerLock;
const PrinterBackend* g_backend = nullptr;
std::set<std::u16string>& GoodPrinterNames() {
  static std::set<std::u16string> names;
  return names;
}
std::set<std::u16string>& BadPrinterNames() {
  static std::set<std::u16string> names;
  return names;
}

const PrinterBackend& Backend() {
  // The lock covers reading the pointer, not using the backend, so a backend must outlive the
  // calls still running on it.
  std::lock_guard<std::mutex> lock(g_printerLock);
  return g_backend ? *g_backend : KvtPdfPrinterBackend();
}

bool FindPrinter(const std::u16string& name, PrinterEntry& out) {
  // The match is exact, case included. The list is a temporary of this loop, so the entry found
  // can be moved out of it.
  for (PrinterEntry& e : Backend().List())
    if (e.name == name) {
      out = std::move(e);
      return true;
    }
  return false;
}

bool IsValidBlock(HGLOBAL h) { return h && !(GlobalFlags(h) & GMEM_INVALID_HANDLE) && GlobalSize(h) != 0; }

// The NUL-terminated text at a unit offset inside the block, when it ends inside it.
bool TextAt(const char16_t* units, size_t count, size_t offset, std::u16string& out) {
  if (offset >= count) return false;
  // The search stops at the end of the block, and a text with no NUL before that point is refused.
  const char16_t* end = std::find(units + offset, units + count, u'\0');
  if (end == units + count) return false;
  out.assign(units + offset, end);
  return true;
}

// The driver and device names of a DEVNAMES block; false when they do not lie inside it.
bool NamesOf(HGLOBAL devNames, std::u16string* driver, std::u16string& device) {
  if (!IsValidBlock(devNames)) return false;
  const size_t bytes = GlobalSize(devNames);
  if (bytes < sizeof(DEVNAMES)) return false;
  const auto* data = static_cast<const char16_t*>(GlobalLock(devNames));
  if (!data) return false;
  DEVNAMES head;
  std::memcpy(&head, data, sizeof head);
  const size_t units = bytes / sizeof(char16_t);
  // Both offsets must lie inside the block even when the caller wants the device name alone.
  // Failures from here on go into `ok`, so the unlock below is reached either way.
  bool ok = head.wDriverOffset < units && head.wDeviceOffset < units && TextAt(data, units, head.wDeviceOffset, device);
  std::u16string d;
  if (ok && driver) ok = TextAt(data, units, head.wDriverOffset, d), *driver = d;
  GlobalUnlock(devNames);
  return ok;
}

}  // namespace

const PrinterBackend& KvtPdfPrinterBackend() {
  static const PdfPrinterBackend backend;
  return backend;
}

const PrinterBackend* SetPrinterBackend(const PrinterBackend* backend) {
  std::lock_guard<std::mutex> lock(g_printerLock);
  const PrinterBackend* old = g_backend;
  g_backend = backend;
  return old;
}

void ResetPrinterNameSets() {
  std::lock_guard<std::mutex> lock(g_printerLock);
  GoodPrinterNames().clear();
  BadPrinterNames().clear();
}

int HxEnumPrinters(std::vector<std::u16string>& names) {
  names.clear();
  for (const PrinterEntry& e : Backend().List()) names.push_back(e.name);
  return static_cast<int>(names.size());
}

int HxIsPrinterAvailable(const std::u16string& printer) {
  PrinterEntry e;
  return FindPrinter(printer, e) ? 1 : 0;
}

int HxIsDevNamesPrinterAvailable(HGLOBAL devNames) {
  std::u16string device;
  return NamesOf(devNames, nullptr, device) ? HxIsPrinterAvailable(device) : 0;
}

int HxGetPrinterDevice(const std::u16string& printer, HGLOBAL* devNames, HGLOBAL* devMode) {
  if (!devNames || !devMode) return 0;
  PrinterEntry e;
  if (!FindPrinter(printer, e)) return 0;
  const size_t modeBytes = static_cast<size_t>(e.devMode.dmSize) + e.devMode.dmDriverExtra;
  // The copy below writes sizeof(DEVMODEW) bytes, so a smaller declared size is refused. Driver
  // bytes beyond the record stay zero, as GHND clears the block.
  if (modeBytes < sizeof(DEVMODEW)) return 0;
  HGLOBAL mode = GlobalAlloc(GHND, modeBytes);
  const size_t l1 = e.driver.size() + 1, l2 = e.name.size() + 1, l3 = e.port.size() + 1;
  // Two bytes for each unit and 8 for the head. For the built-in printer the lengths with
  // terminators are 8, 8 and 6, which makes 22 * 2 + 8 = 52 bytes and the offsets 4, 12 and 20.
  HGLOBAL names = GlobalAlloc(GHND, (l1 + l2 + l3) * 2 + 8);
  if (!mode || !names) {
    GlobalFree(mode);
    GlobalFree(names);
    return 0;
  }
  if (void* m = GlobalLock(mode)) {
    std::memcpy(m, &e.devMode, sizeof e.devMode);
    GlobalUnlock(mode);
  }
  if (auto* n = static_cast<char16_t*>(GlobalLock(names))) {
    const DEVNAMES head{4, static_cast<WORD>(4 + l1), static_cast<WORD>(4 + l1 + l2), 0};
    std::memcpy(n, &head, sizeof head);
    std::copy(e.driver.begin(), e.driver.end(), n + 4);
    std::copy(e.name.begin(), e.name.end(), n + 4 + l1);
    std::copy(e.port.begin(), e.port.end(), n + 4 + l1 + l2);
    GlobalUnlock(names);
  }
  *devNames = names;
  *devMode = mode;
  return 1;
}

HDC HxCreatePrinterDC(const char16_t* driver, const std::u16string& printer, const DEVMODEW* devMode) {
  if (printer.empty()) return nullptr;
  bool good = false;
  {
    // This lock must end before the list is searched: the mutex is not recursive, and
    // HxEnumPrinters locks it again through Backend().
    std::lock_guard<std::mutex> lock(g_printerLock);
    if (BadPrinterNames().count(printer)) return nullptr;
    good = GoodPrinterNames().count(printer) != 0;
  }
  auto markBad = [&] {
    std::lock_guard<std::mutex> lock(g_printerLock);
    BadPrinterNames().insert(printer);
  };
  // A name that worked before skips this search but must still pass the availability check below.
  if (!good) {
    std::vector<std::u16string> names;
    HxEnumPrinters(names);
    if (std::none_of(names.begin(), names.end(), [&](const std::u16string& n) { return HxEqualsNoCase(n, printer); })) {
      markBad();
      return nullptr;
    }
  }
  if (!HxIsPrinterAvailable(printer)) {
    markBad();
    return nullptr;
  }
  HDC dc = Backend().CreateDC(driver ? driver : u"WINSPOOL", printer, devMode);
  // A null context puts the name in neither set, so a later call tries the printer again.
  if (dc) {
    std::lock_guard<std::mutex> lock(g_printerLock);
    GoodPrinterNames().insert(printer);
  }
  return dc;
}

HDC HxCreatePrinterDCFromDevMode(const char16_t* driver, const std::u16string& printer, HGLOBAL devMode) {
  // The size is tested before the record is read. A block that fails here or in the inner test
  // does not stop the call: the context is then made without settings.
  if (IsValidBlock(devMode) && GlobalSize(devMode) >= sizeof(DEVMODEW)) {
    const auto* mode = static_cast<const DEVMODEW*>(GlobalLock(devMode));
    // The record's own length must lie inside the block before it is used.
    if (mode && static_cast<size_t>(mode->dmSize) + mode->dmDriverExtra <= GlobalSize(devMode) &&
        mode->dmSize >= sizeof(DEVMODEW)) {
      // The context is made before the unlock because `mode` points into the block.
      HDC dc = HxCreatePrinterDC(driver, printer, mode);
      GlobalUnlock(devMode);
      return dc;
    }
    if (mode) GlobalUnlock(devMode);
  }
  return HxCreatePrinterDC(driver, printer, nullptr);
}

HDC HxCreatePrinterDCFromDevNames(HGLOBAL devNames, HGLOBAL devMode) {
  std::u16string driver;
  std::u16string device;
  if (!NamesOf(devNames, &driver, device)) return nullptr;
  return HxCreatePrinterDCFromDevMode(driver.c_str(), device, devMode);
}

// The dialog owns whatever handles its two members hold at the end; a caller who wants to keep one
// must take it and clear the member.
HxPrintDialog::~HxPrintDialog() {
  GlobalFree(m_hDevNames);
  GlobalFree(m_hDevMode);
}

int HxPrintDialog::DoModal() {
  // Blocks that already name a listed printer are left as they are. Otherwise the first printer
  // that yields both blocks replaces them, and the caller finds it in the members despite the
  // answer 2.
  if (!HxIsDevNamesPrinterAvailable(m_hDevNames)) {
    std::vector<std::u16string> names;
    HxEnumPrinters(names);
    bool picked = false;
    for (const std::u16string& name : names) {
      HGLOBAL n = nullptr;
      HGLOBAL m = nullptr;
      if (!HxGetPrinterDevice(name, &n, &m)) continue;
      // The old blocks are freed after the new ones exist, so a printer that yields none leaves
      // the members unchanged.
      GlobalFree(m_hDevNames);
      GlobalFree(m_hDevMode);
      m_hDevNames = n;
      m_hDevMode = m;
      picked = true;
      break;
    }
    // The warning the dialog would have shown in its message box.
    if (!picked) {
      HxLogPrintA(HxIsJapanese() ? u"\u4F7F\u7528\u53EF\u80FD\u306A\u30D7\u30EA\u30F3\u30BF\u30FC\u304C\u3042\u308A\u307E\u305B\u3093"
                                 : u"No available Printer!");
      return 2;
    }
  }
  HxLogPrint(u"HxPrintDialog::DoModal: no print dialog can be shown here; cancelled");
  return 2;
}
