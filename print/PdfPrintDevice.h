// The device of the virtual "KVT PDF" printer: a memory device context the
// size of the paper at the printer's resolution, which answers
// GetDeviceCaps as a printer does; bands drawn on it (StretchDIBits) land in
// one page image; each finished page goes to KvtPdfWriter, and the end of
// the document writes the file named when it started (replaced only when
// complete). Aborting a document leaves no file.
//
// Resolution: the DEVMODE's print quality when 72 to 1200, else 300 dpi.
// Paper: dmPaperSize by the Windows paper codes (256 = dmPaperWidth x
// dmPaperLength in tenths of a millimetre), turned for orientation 2. A page
// beyond "Print" "MaxPageMB" (default 1024) megabytes of 24-bit pixels, or a
// side beyond 2000 mm, makes no device.
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "print/PrinterDevices.h"

class CoordInfo;

// The paper of a DEVMODE in millimetres (width, height, turned by orientation); 0 for an unknown code.
int PdfPrintPaperMm(const DEVMODEW& mode, double* width, double* height);
// The device's resolution from a DEVMODE.
int PdfPrintDpi(const DEVMODEW& mode);

// A new device context (free it with PdfPrintDeleteDC), null when the page is too large.
HDC PdfPrintCreateDC(const DEVMODEW* mode);
// 1 when the context is one of this device's.
int PdfPrintIsDevice(HDC dc);
// Releases a device context of this device (a job still open is aborted); other contexts are deleted as they are.
BOOL PdfPrintDeleteDC(HDC dc);

// The print job, as the spooler's calls: above 0 on success; the spooler's
// codes on failure (-1 general, -4 no disk space, -5 no memory).
int PdfPrintStartDoc(HDC dc, const std::u16string& documentName, const std::u16string& output);
int PdfPrintStartPage(HDC dc);
// The page's georeference, taken by the next EndPage (paper: none).
void PdfPrintSetPageFrame(HDC dc, const CoordInfo& frame);
int PdfPrintEndPage(HDC dc);
int PdfPrintEndDoc(HDC dc);
int PdfPrintAbortDoc(HDC dc);
