// The project's triangulated network (draw codes 32 to 34): its edges, its
// flat triangles and the heights of its points, each as the network's
// display flags ask (bit 1 edges, bit 2 flat triangles, bit 4 heights).
#pragma once

class PaintDrawers;
struct PaintDrawArgs;

// Draws nothing without a network, with display flags 0, with an empty
// extent or when the view misses it.
void DrawTin(const PaintDrawArgs& a);
// The network is read through its feature source (project/TinFeatureSource.h).
// Registers the drawer together with the elevation-mesh drawers.
void RegisterTinDrawer(PaintDrawers& table);
