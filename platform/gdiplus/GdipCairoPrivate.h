// The few insides of cairo 1.16 that the graphics' own polygon road reads:
// cairo's fixed-point path, its stroke style and its polygon of edges, laid
// out as cairo 1.16.0 lays them out, and the functions that build them.
// The programs link cairo from its archive, where these functions are
// found; a shared object linking the shared cairo (which keeps them to
// itself) finds none of them, and the weak declarations then leave them
// null: GdipCairoInsidesKnown() says whether the road may be taken.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace Gdiplus {

struct GdipCairoPoint {
  int32_t x, y;
};
struct GdipCairoBox {
  GdipCairoPoint p1, p2;
};
struct GdipCairoRect {
  int x, y, width, height;
};

// cairo_stroke_style_t
struct GdipCairoStrokeStyle {
  double lineWidth;
  cairo_line_cap_t lineCap;
  cairo_line_join_t lineJoin;
  double miterLimit;
  double* dash;
  unsigned numDashes;
  double dashOffset;
};

// cairo_edge_t: a line, the part of it between top and bottom, its direction.
struct GdipCairoEdge {
  GdipCairoPoint p1, p2;
  int top, bottom;
  int dir;
};

// cairo_pen_t: the vertices of a round pen, each with the slopes of the
// edges before and after it.
struct GdipCairoPenVertex {
  GdipCairoPoint point;
  GdipCairoPoint slopeCcw, slopeCw;
};
struct GdipCairoPen {
  double radius;
  double tolerance;
  int numVertices;
  GdipCairoPenVertex* vertices;
  GdipCairoPenVertex verticesEmbedded[32];
};

// cairo_line_t
struct GdipCairoLine {
  GdipCairoPoint p1, p2;
};

// cairo_polygon_t
struct GdipCairoPolygon {
  cairo_status_t status;
  GdipCairoBox extents;
  GdipCairoBox limit;
  const GdipCairoBox* limits;
  int numLimits;
  int numEdges;
  int edgesSize;
  GdipCairoEdge* edges;
  GdipCairoEdge edgesEmbedded[32];
};

// cairo_path_fixed_t: its head as cairo keeps it, then its first buffer.
struct GdipCairoPathFixed {
  GdipCairoPoint lastMovePoint;
  GdipCairoPoint currentPoint;
  unsigned flags;  // has_current_point, needs_move_to, has_extents, has_curve_to, stroke_is_rectilinear, ...
  GdipCairoBox extents;
  struct {
    void* next;
    void* prev;
    unsigned numOps, sizeOps, numPoints, sizePoints;
    char* op;
    GdipCairoPoint* points;
  } head;
  char ops[27];
  GdipCairoPoint points[54];
};

enum : unsigned {
  kGdipPathHasCurrentPoint = 1u << 0,
  kGdipPathStrokeRectilinear = 1u << 4,
  kGdipPathFillRectilinear = 1u << 5,
  kGdipPathFillEmpty = 1u << 7,
};

static_assert(sizeof(GdipCairoEdge) == 28);
static_assert(offsetof(GdipCairoPolygon, extents) == 4 && offsetof(GdipCairoPolygon, limits) == 40);
static_assert(offsetof(GdipCairoPolygon, numEdges) == 52 && offsetof(GdipCairoPolygon, edges) == 64);
static_assert(sizeof(GdipCairoPolygon) == 968);
static_assert(sizeof(GdipCairoStrokeStyle) == 48);
static_assert(offsetof(GdipCairoPen, vertices) == 24 && sizeof(GdipCairoPen) == 800);
static_assert(offsetof(GdipCairoPathFixed, extents) == 20 && offsetof(GdipCairoPathFixed, head) == 40);
static_assert(sizeof(GdipCairoPathFixed) == 552);

// The whole pixels below and above a fixed-point coordinate, as cairo
// rounds them.
inline int GdipCairoFixedFloor(int32_t f) { return f >> 8; }
inline int GdipCairoFixedCeil(int32_t f) {
  return f > 0 ? ((f - 1) >> 8) + 1 : -int(int32_t(uint32_t(-uint32_t(f))) >> 8);
}

// Whether the functions below are linked and cairo is the 1.16 these
// layouts describe.
bool GdipCairoInsidesKnown();

}  // namespace Gdiplus

extern "C" {
__attribute__((weak)) void _cairo_path_fixed_init(Gdiplus::GdipCairoPathFixed* path);
__attribute__((weak)) void _cairo_path_fixed_fini(Gdiplus::GdipCairoPathFixed* path);
__attribute__((weak)) cairo_status_t _cairo_path_fixed_move_to(Gdiplus::GdipCairoPathFixed* path, int32_t x, int32_t y);
__attribute__((weak)) cairo_status_t _cairo_path_fixed_line_to(Gdiplus::GdipCairoPathFixed* path, int32_t x, int32_t y);
__attribute__((weak)) cairo_status_t _cairo_path_fixed_close_path(Gdiplus::GdipCairoPathFixed* path);
__attribute__((weak)) void _cairo_path_fixed_approximate_fill_extents(const Gdiplus::GdipCairoPathFixed* path,
                                                                      Gdiplus::GdipCairoRect* extents);
__attribute__((weak)) void _cairo_path_fixed_approximate_stroke_extents(const Gdiplus::GdipCairoPathFixed* path,
                                                                        const Gdiplus::GdipCairoStrokeStyle* style,
                                                                        const cairo_matrix_t* ctm, cairo_bool_t vector,
                                                                        Gdiplus::GdipCairoRect* extents);
__attribute__((weak)) cairo_status_t _cairo_path_fixed_fill_to_polygon(const Gdiplus::GdipCairoPathFixed* path,
                                                                       double tolerance,
                                                                       Gdiplus::GdipCairoPolygon* polygon);
__attribute__((weak)) cairo_status_t _cairo_path_fixed_stroke_to_polygon(
    const Gdiplus::GdipCairoPathFixed* path, const Gdiplus::GdipCairoStrokeStyle* style, const cairo_matrix_t* ctm,
    const cairo_matrix_t* ctmInverse, double tolerance, Gdiplus::GdipCairoPolygon* polygon);
__attribute__((weak)) void _cairo_polygon_init(Gdiplus::GdipCairoPolygon* polygon, const Gdiplus::GdipCairoBox* boxes,
                                               int numBoxes);
__attribute__((weak)) void _cairo_polygon_fini(Gdiplus::GdipCairoPolygon* polygon);
__attribute__((weak)) cairo_status_t _cairo_polygon_add_line(Gdiplus::GdipCairoPolygon* polygon,
                                                             const Gdiplus::GdipCairoLine* line, int top, int bottom,
                                                             int dir);
__attribute__((weak)) cairo_status_t _cairo_pen_init(Gdiplus::GdipCairoPen* pen, double radius, double tolerance,
                                                     const cairo_matrix_t* ctm);
__attribute__((weak)) void _cairo_pen_fini(Gdiplus::GdipCairoPen* pen);
__attribute__((weak)) int _cairo_pen_vertices_needed(double tolerance, double radius, const cairo_matrix_t* matrix);
}
