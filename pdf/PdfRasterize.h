// PDF files as pixels: a console converter (Ghostscript's "gs", or the
// program the setting "PdfConv" names) renders the first page into a 24-bit
// BMP, which is read with the BMP codec's checks and given the georeference
// the PDF carries (pdf/PdfGeoImport.h).
//
// The converter runs on the road for outside programs (util/HxRoadProgram.h):
// an argument vector, never a shell, in a private folder of its own that is
// its working and temporary folder (TMPDIR, TEMP, TMP) and is removed on
// every road:
//   gs -dSAFER -dBATCH -dNOPAUSE -dFirstPage=1 -dLastPage=1 -sDEVICE=bmp16m
//      -r<dpi> -sOutputFile=<folder>/out.bmp --permit-file-read=<folder>/in.pdf
//      -f <folder>/in.pdf
// Its only input is the private copy in.pdf of an absolute path, made only of
// a regular file that begins "%PDF-" (so PostScript named ".pdf" never runs);
// when the copy cannot be made the call fails and the name given never
// reaches the converter. After "PdfConvWait" seconds its process group is
// stopped (SIGTERM, SIGKILL 2 s later); an output growing past
// "PdfConvMaxOutMB" megabytes (default 1024) stops it at once; an input over
// "PdfConvMaxMB" megabytes is not copied.
//
// Settings, section "PDFImport": "PdfConv", "PdfConvDPI" (300), "PdfConvWait"
// (120), "PdfConvUtm" (0), "PdfConvMaxMB" (256), "PdfConvMaxOutMB" (1024).
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class KvtImage;

// A new image of the first page (the caller owns it), null on any failure.
// dpi 0 and waitSeconds 0 take the settings.
KvtImage* PdfRasterize(const std::u16string& path, int dpi, int waitSeconds);
// The first page as a packed DIB (free it with free()), without georeference.
BITMAPINFOHEADER* PdfRasterizeToDib(const std::u16string& path, int dpi, int waitSeconds);
// Every page into its own BMP file ("page_001.bmp", ...) in a new private
// folder that the caller removes; their full paths sorted by name; the count.
int PdfRasterizePages(const std::u16string& path, std::vector<std::u16string>& names, int dpi, int waitSeconds);
// 1 when the converter is there.
int PdfConverterAvailable();
// The converter's path: "PdfConv", else "gs" on PATH; 0 and empty when none.
int FindGhostscript(std::u16string& path);
