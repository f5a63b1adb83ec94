// The project's elevation meshes behind the map (draw code 31): the part of
// the elevation project in view rendered in the project's colour map into a
// bitmap and drawn with the project's transparency and alpha settings.
#pragma once

class PaintDrawers;
struct PaintDrawArgs;

// Draws nothing when the project has no elevation project, its display is
// switched off, it holds nothing or the view misses it.
void DrawHeightMesh(const PaintDrawArgs& a);
void RegisterHeightMeshDrawers(PaintDrawers& table);
