// Playing enhanced metafiles onto a device context of platform/gdi: the
// records a map picture uses (page and world transforms, pens, brushes and
// fonts, lines, polygons, Béziers, rectangles, ellipses, text, DIB blits,
// colours and modes, clip rectangles). Records outside that list are
// skipped and counted; EMF+ comments are skipped, so a dual metafile plays
// its EMF part and an EMF+-only one draws nothing.
#pragma once

#include "platform/emf/EmfTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinEnhMetaFile.h"

// Maps the metafile's frame onto the rectangle (logical units of the device
// context, its world transform applying) and plays every record; the device
// context is left as it was. TRUE when the metafile was walked to its end.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);
BOOL PlayEnhMetaFileStats(HDC dc, HENHMETAFILE metafile, const RECT* rect, EmfPlayStats* stats);
