// The glyph images of one face at one device transform, made once and kept
// for every paint, and a shaped run added from them into an 8-bit coverage
// mask. cairo composites the glyphs of every picture under one lock of the
// whole process; text drawn into a mask of its own instead takes only this
// cache's read lock, which many paints hold together.
//
// A glyph's image is all the ink cairo draws for it into a clear alpha
// surface at a whole-pixel origin, with the box of its metrics on the device;
// drawing into a clear mask adds each glyph's coverage to what is there,
// saturating at 255, at the glyph's position rounded to the nearest pixel
// (halves upward), as cairo places them, within the whole-pixel box around
// the run's metric boxes, where cairo clips a run. So the mask is byte for
// byte the one cairo's show_glyphs makes, also for faces emboldened or
// slanted by FreeType, whose ink reaches past their metric boxes. A run
// composited onto a colour surface takes a coverage mask of its own, clipped
// as cairo clips such a run, painted with the run's colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_matrix cairo_matrix_t;
class TextFace;
struct TextRun;

// A whole-pixel rectangle of a mask: left and top in, right and bottom out.
struct TextMaskBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class TextGlyphCache {
 public:
  // The images one face keeps, and all faces together; past either bound a
  // face's images are dropped and made again as they are needed, and a run
  // that finds no room is drawn by cairo.
  static constexpr size_t kMaxFaceBytes = 4u << 20;
  static constexpr size_t kMaxBytes = 64u << 20;
  // Larger glyphs are left to cairo (it fills their outlines instead).
  static constexpr double kMaxScale = 2048;

  TextGlyphCache() = default;
  ~TextGlyphCache();
  TextGlyphCache(const TextGlyphCache&) = delete;
  TextGlyphCache& operator=(const TextGlyphCache&) = delete;

  // Adds the glyphs of a run into a clear 8-bit mask of `width` by `height`
  // pixels, as cairo's show_glyphs draws them onto such a surface with the
  // context's current transform (the run's frame to mask pixels) and a clip
  // of `clip` (within the mask; the whole mask when there is none). False,
  // with the mask untouched, when the run is not one this can draw exactly
  // (glyphs both upright and turned, a transform too large or not finite, no
  // room left): the caller has cairo draw it.
  bool AddRun(const TextFace& face, const TextRun& run, bool bAliased, const cairo_matrix_t& toMask, uint8_t* mask,
              int stride, int width, int height, const TextMaskBox& clip);

  // The coverage with which cairo's show_glyphs composites a run over a
  // colour image surface of `width` by `height` pixels in one colour
  // (`bOpaque`: of full alpha), `toSurface` taking the run's frame to
  // surface pixels, inside a clip of `clipCount` whole-pixel boxes on the
  // surface (`clip` null: no clip; `bExactBoxes`: the very boxes cairo's
  // clip is made of, as where it is one box). Painted through `mask` with no
  // clip, that colour gives cairo's pixels. cairo bounds such a run by the
  // box around its glyphs' metric boxes, within the reach it gives their
  // origins, the surface and the clip. Where the metric boxes overlap it
  // adds the glyphs into a mask of that bound, so that ink past it is lost;
  // else it composites glyph after glyph, clipped to the clip within the
  // bound where the bound is smaller than the box or the clip cuts into it,
  // and not at all (ink past the box shows) where neither is so. False,
  // `mask` empty, when the run is not one this can draw exactly: as AddRun,
  // where cairo composites two glyphs inking one pixel one over the other,
  // and where boxes not cairo's own leave open whether ink past the box shows.
  struct Coverage {
    TextMaskBox box;  // the mask's pixels on the surface; empty when nothing is drawn
    int stride = 0;
    // All the run's ink: neither the surface, the clip nor the run's bound
    // cut any of it away.
    bool bWhole = false;
    std::vector<uint8_t> pixels;
  };
  bool ComposeRun(const TextFace& face, const TextRun& run, bool bAliased, bool bOpaque,
                  const cairo_matrix_t& toSurface, int width, int height, const TextMaskBox* clip, int clipCount,
                  bool bExactBoxes, Coverage& mask);

  // While one lives, AddRun answers false on its thread, so that every run
  // there is drawn by cairo: what the glyph images are compared with.
  class CairoOnly {
   public:
    CairoOnly();
    ~CairoOnly();
    CairoOnly(const CairoOnly&) = delete;
    CairoOnly& operator=(const CairoOnly&) = delete;

   private:
    bool m_before;
  };

  // Bytes of glyph images held by this face and by all faces.
  size_t Bytes() const;
  static size_t AllBytes();

 private:
  struct Key {
    double m[4];
    uint32_t index;
    bool bSideways, bAliased;
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  // Coverage of a glyph: its ink box relative to the rounded origin, and the
  // box of its metrics there as cairo keeps it, in 1/256 pixel.
  struct Image {
    int dx = 0, dy = 0, width = 0, height = 0;
    int32_t box[4] = {0, 0, 0, 0};
    // How far cairo reckons any glyph of the face can reach from its origin
    // at this transform, in pixels; negative where it reckons no bound.
    double reach = -1;
    std::vector<uint8_t> pixels;
  };

  // Draws the glyph through cairo; false when it cannot be drawn whole.
  static bool Render(const TextFace& face, const Key& key, Image& out);
  // The images of `keys`, made for those missing; false when there is no room.
  bool Fill(const TextFace& face, const std::vector<Key>& keys);
  void DropAllLocked();
  // Calls `use` with the images of a run's glyphs, their origins on the
  // target, rounded, and the box around their origins, not rounded, by the
  // reach of the face, under the read lock, and answers what it answers;
  // true without calling it when nothing of the run can show, false when the
  // run is left to cairo.
  using UseImages = std::function<bool(const std::vector<std::pair<int, int>>& at,
                                       const std::vector<const Image*>& images, const TextMaskBox& reach)>;
  bool WithImages(const TextFace& face, const TextRun& run, bool bAliased, const cairo_matrix_t& m,
                  const UseImages& use);
  // Adds the images of a run's glyphs, at their rounded origins on the mask.
  static bool AddImages(const TextRun& run, const std::vector<std::pair<int, int>>& at,
                        const std::vector<const Image*>& images, const TextMaskBox& reach, uint8_t* mask, int stride,
                        int width, int height, const TextMaskBox& clip);

  mutable std::shared_mutex m_lock;
  std::unordered_map<Key, std::unique_ptr<const Image>, KeyHash> m_images;
  size_t m_bytes = 0;
};
