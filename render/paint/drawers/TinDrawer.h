// The project's triangulated network (draw codes 32 to 34): its edges, its
// flat triangles and the heights of its points, each as the network's
// display flags ask (bit 1 edges, bit 2 flat triangles, bit 4 heights).
#pragma once

class PaintDrawers;
struct PaintDrawArgs;
struct _TINTRI;
struct _FPOINT;
struct _FRECT;

// Draws nothing without a network, with display flags 0, with an empty
// extent or when the view misses it.
void DrawTin(const PaintDrawArgs& a);
// 1 when the heights of the three corners differ by less than 1e-10 from
// one corner to the next (allowing for the rounding of the stored heights).
int TinTriangleIsFlat(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2);
// 1 when the triangle is live (its key not negative) and its box is not
// wholly to one side of the clip rectangle.
int TinTriangleInClip(const _TINTRI& t, const _FRECT& clip);
// Registers the drawer together with the elevation-mesh drawers.
void RegisterTinDrawer(PaintDrawers& table);
