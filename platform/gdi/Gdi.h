// The device-context drawing layer in one include: objects, contexts,
// shapes, regions, bitmaps and blits.
#pragma once

#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/gdi/GdiPen.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiShapes.h"
#include "platform/gdi/GdiTypes.h"
