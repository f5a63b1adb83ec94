// The device strokes of pen entries: what a pen entry at a resolution draws
// with on a canvas (CanvasStroke), resolved once here above the canvases.
#pragma once

#include <cstdint>

#include "draw/Canvas.h"

struct _ARCPEN;

// The stroke of a pen entry at dpi (96 when not positive): the device's pen
// of the entry for the aliased line (a wide line when it is geometric or
// dashed wider than a pixel), the unrounded one for the smoothed line, drawn
// as smoothing says, at the entry's opacity when useAlpha is set (else
// opaque).
CanvasStroke ArcPenStroke(const _ARCPEN& pen, int dpi, CanvasStroke::Smoothing smoothing, bool useAlpha);
// The same with a fitted user dash list: n device lengths of which the first
// m (one copy) are the pattern, scale their stretch. The aliased line is a
// wide solid line in the pen's colour dashed by all n lengths; the smoothed
// one takes the copy, stretched, as its dash lengths in widths.
CanvasStroke ArcPenFittedStroke(const _ARCPEN& pen, int dpi, const int* style, int n, int m, double scale);
// The two-point sample of a pen entry in a legend box: the aliased line at
// 96 dpi, the smoothed one at dpi, always smoothed where the canvas smooths,
// at the entry's own opacity.
CanvasStroke ArcPenSampleStroke(const _ARCPEN& pen, int dpi);
// The pen of a symbol's white knock-out silhouette: solid, three pixels wide at dpi.
_ARCPEN SilhouettePen(int dpi);
// How an entry's lines are smoothed where the settings smooth lines: never
// for an entry that asks for plain GDI drawing, else while the line switch is on.
CanvasStroke::Smoothing ArcPenSmoothing(const _ARCPEN& pen);
// The pen the painter's device polylines are held in (HoldLinePen): smoothed
// whatever the settings on a canvas with a drawing object when
// onDrawingObject is set, else as the settings and the entry ask; at the
// entry's opacity.
CanvasStroke ArcPenHeldStroke(const _ARCPEN& pen, int dpi, bool onDrawingObject);

// The pen-style word (dash kind, end cap, join and the geometric bit, as
// _ARCPEN::Style has them) of a line's dash and form.
uint32_t StrokeStyleWord(CanvasStroke::Dash dash, const CanvasStroke::Form& form);
// A solid line width pixels wide (at least one) in a colour (its top byte
// left out) with the dash kind, end caps and joins of a pen-style word, as
// the device's extended pen of the word draws it: a wide line when the word
// is geometric, else a one-pixel one; drawn as smoothing says. The aliased
// line draws nothing where that pen takes no such word (a user dash without
// lengths, an unknown dash kind or pen type, a cosmetic pen wider than a
// pixel); the smoothed one takes the word as it is.
CanvasStroke PenWordStroke(COLORREF colour, int width, uint32_t word, CanvasStroke::Smoothing smoothing);
