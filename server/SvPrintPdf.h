// printPDF of "KvtSv1.AutoEx": the object's current view on one page, made a
// PDF file either through the PDF printer (flag bit 15 clear) or by drawing
// the page into an image that KvtPdfWriter writes (bit 15 set, bits 16-27
// the resolution, 300 when 0). The arguments are bounded before anything is
// drawn: 1 to 1200 dpi, 1 to 2000 mm a side, a page image of at most
// "Print" "MaxPageMB" (default 1024) megabytes of 24-bit pixels.
#pragma once

#include <string>

class PrintRenderHost;

// The writer's or the printer's result; 0 on every failure.
long SvPrintPdf(PrintRenderHost& host, const std::u16string& path, double scale, long paper, double width,
                double height, long layout, long flags, const std::u16string& caption);
// The resolution of the image road from the flags.
int SvPrintPdfResolution(long flags);
