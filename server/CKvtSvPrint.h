// CKvtSvPrint: one printed page of an automation object's map view. It
// fills a page description from the call's arguments, makes paper size,
// scale and map extent agree (RecalcLayout), and draws the page in bands,
// either to a printer (one whose name holds "AMYUNI", else "PDF") or into an
// image that the caller writes with KvtPdfWriter. Everything it reports goes
// to the daily log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "coord/CoordInfo.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinGlobal.h"
#include "print/PrinterInfo.h"
#include "print/WinPrintInfo.h"
#include "server/ServerLog.h"
#include "util/HxFormat.h"
#include "util/HxRecords.h"

class KvtDb;
class KvtImage;
class KvtLayer;
class KvtMgr;
class PaintCanvas;
class PrintBand;
class PrintRenderHost;

class CKvtSvPrint {
public:
  CKvtSvPrint();
  virtual ~CKvtSvPrint();
  CKvtSvPrint(const CKvtSvPrint&) = delete;
  CKvtSvPrint& operator=(const CKvtSvPrint&) = delete;

  // Flags: bit 0 ImageOut, bits 1-5 the caption switches, bit 15 image mode.
  // Paper: code modulo 10000 (0 = 256, user size), orientation = code / 10000.
  BOOL Init(KvtMgr* project, const std::u16string& path, const HxRotRect& view, double scale, int paper,
            double width, double height, int layout, unsigned flags, const char16_t* caption);
  BOOL RecalcLayout(int mode);
  BOOL GoPrint();
  // A new page image at `dpi` (the caller owns it), null on failure.
  KvtImage* GoPrintImage(int dpi);

  // The print template of the pages (frame mode 4), loaded beside the
  // printed project; it must be a project whose base layer is on paper. An
  // empty path drops it (frame mode 0). 0 when it does not load (nothing changed).
  BOOL SetTempMgr(const char16_t* path);
  // The template's key table, its record `record`, found beside the
  // template first and the printed project second; an empty path drops it.
  // 0 when it does not load (nothing changed).
  BOOL SetTempDb(const char16_t* path, int record);

  // The page of a page description on a canvas: the map placed, painted,
  // masked, and the caption; a band offset `offset` (0 or minus the band's
  // first line). 1 unless the map paint fails.
  BOOL DrawPage(PaintCanvas& canvas, double offset, int width, int height, int dpi, const WinPrintInfo& info);
  // The scale denominator of `view` printed into `rect` at `dpi`.
  BOOL CalcPrintScale(const HxRotRect& view, const _FRECT& rect, double* out, int dpi) const;
  // The same in the frame of a layer; 0 without one.
  BOOL CalcPrintScale(const KvtLayer* layer, const HxRotRect& view, const _FRECT& rect, double* out, int dpi) const;
  // The map rectangle of a page (band offset 0): placed after the spaces of
  // the page's frame (frame mode not 0) or the margins of its template.
  _FRECT MapRect(int width, int height, int dpi, const WinPrintInfo& info, KvtMgr* templ = nullptr) const;
  // The print template a page description names (frame mode 4); null when
  // it names none or it does not load.
  std::unique_ptr<KvtMgr> LoadPageTemplate(const WinPrintInfo& info) const;
  // The georeference of a page of width x height pixels: its corners
  // through the inverse of the page's map transform; paper for a paper frame.
  CoordInfo PageFrame(int width, int height, int dpi, const WinPrintInfo& info) const;
  // The caption text of the switches.
  std::u16string CaptionText(const WinPrintInfo& info) const;

  PrintRenderHost* m_pAuto = nullptr;
  KvtMgr* m_pMgr = nullptr;
  std::unique_ptr<WinPrintInfo> m_pPrintInfo;
  int m_bPrinterReady = 0;
  // What SetTempMgr and SetTempDb loaded: they prove the files load; each
  // page loads its own copies from the page description's names.
  std::unique_ptr<KvtMgr> m_pTempMgr;
  std::unique_ptr<KvtDb> m_pTempDb;
  double m_fRotation = 0.0;
  int m_nCaption = 0;
  std::u16string m_strCaption;
  // The printer of the page description (its DEVNAMES and DEVMODE), and the
  // physical memory the bands are sized by.
  PrinterInfo m_printer;
  uint64_t m_nPhysicalMemory = 0;
  // Where the job's lines go: the daily log (WriteLogText) unless replaced.
  std::function<void(const std::u16string&)> m_log;

private:
  template <class... Args>
  void Log(HxFormatString<Args...> format, Args... args) const {
    const std::u16string line = HxFormat(format, args...);
    if (m_log) m_log(line);
    else WriteLogText(line);
  }
  KvtImage* GetPrintImage(const WinPrintInfo& info);
  BOOL PrintPage(HDC dc, WinPrintInfo& info);
  BOOL PrintPageDirect(HDC dc, WinPrintInfo& info);
  // The page in bands, each put onto the printer stretched back to its resolution.
  BOOL PrintBanded(HDC dc, WinPrintInfo& info);
  // Each band drawn, then handed on (its first line on the page, its lines); 0 when a page drawing fails.
  BOOL DrawBands(PrintBand& band, int width, int height, int dpi, const WinPrintInfo& info,
                 const std::function<void(int y, int count)>& put);
};

// The printer chosen from a list: the first whose name holds "AMYUNI", else
// the first holding "PDF" (both case-sensitive); -1 when none.
int ChoosePdfPrinter(const std::vector<std::u16string>& names);
