#!/bin/sh
# Lines and files of a folder that call a GDI function themselves (comment
# lines left out): how much drawing still goes around the canvas.
#   scripts/count-gdi-calls.sh render/paint [--lines]
N='SelectObject|DeleteObject|CreatePen|ExtCreatePen|CreatePenIndirect|CreateSolidBrush|CreateHatchBrush|CreatePatternBrush|CreateBrushIndirect|CreateFontIndirectW|GetStockObject|SetBkMode|GetBkMode|SetBkColor|GetBkColor|SetTextColor|GetTextColor|SetTextAlign|GetTextAlign|TextOutW|ExtTextOutW|DrawTextW|GetTextExtentPoint32W|GetTextMetricsW|MoveToEx|LineTo|Polyline|PolylineTo|PolyPolyline|Polygon|PolyPolygon|Rectangle|RoundRect|Ellipse|FillRect|FrameRect|FillRgn|PaintRgn|BitBlt|StretchBlt|PatBlt|PlgBlt|AlphaBlend|TransparentBlt|StretchDIBits|SetDIBitsToDevice|CreateCompatibleDC|CreateCompatibleBitmap|CreateDIBSection|DeleteDC|SaveDC|RestoreDC|SetGraphicsMode|SetWorldTransform|ModifyWorldTransform|IntersectClipRect|ExcludeClipRect|SelectClipRgn|ExtSelectClipRgn|GetClipRgn|CreateRectRgn|CreateRectRgnIndirect|CreatePolygonRgn|CreatePolyPolygonRgn|CombineRgn|OffsetRgn|SetROP2|SetPolyFillMode|SetBrushOrgEx|GetCurrentObject|GetObject|GetDeviceCaps|SetPixel|GetPixel|BeginPath|EndPath|StrokePath|FillPath|StrokeAndFillPath|SelectClipPath|GdiFlush|PlayEnhMetaFile|PlayEnhMetaFileStats|SetStretchBltMode|SetMapMode'
lines=$(grep -rEn "(^|[^A-Za-z_>.:])($N)\s*\(" "${1:?folder}" --include=*.cpp --include=*.h | grep -vE '^[^:]*:[0-9]+:\s*//')
if [ "${2:-}" = --lines ]; then printf '%s\n' "$lines"; exit 0; fi
if [ -z "$lines" ]; then echo "0 lines in 0 files"; exit 0; fi
echo "$(printf '%s\n' "$lines" | wc -l) lines in $(printf '%s\n' "$lines" | cut -d: -f1 | sort -u | wc -l) files"
