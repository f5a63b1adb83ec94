// A font resolved from a LOGFONTW: the font file, its size in device pixels,
// the width scaling, style and the GDI metrics, with the HarfBuzz font that
// shapes, the cairo face that draws and the images of its glyphs drawn so
// far. A face does not change once made (its glyph images are a cache with a
// lock of its own) and may be shared between threads.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text/TextFaceTable.h"
#include "platform/text/TextFontBytes.h"
#include "platform/text/TextGlyphCache.h"
#include "platform/text/TextTypes.h"

typedef struct hb_font_t hb_font_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo cairo_t;
class GdiDc;
struct TextFtFace;

// The rounded advances of the texts a face has measured (TextRunExtent),
// kept with a lock of their own: a label measured again in the next
// picture is not shaped again. At most kMost texts; the next one past
// that starts afresh.
class TextAdvances {
 public:
  static constexpr size_t kMost = 1024;
  bool Find(std::u16string_view text, long& advance) const;
  void Keep(std::u16string_view text, long advance);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
  };
  mutable std::mutex m_lock;
  std::unordered_map<std::u16string, long, Hash, std::equal_to<>> m_advances;
};

class TextFace {
 public:
  ~TextFace();
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  // The face of a logical font (shared with earlier calls for the same
  // description); null when no font can be found.
  static std::shared_ptr<const TextFace> FromLogFont(const LOGFONTW& lf);
  // The face of the font selected into a device context, kept with the font.
  static std::shared_ptr<const TextFace> ForDc(GdiDc& dc);

  const LOGFONTW& LogFont() const { return m_lf; }
  const TextFontFile& File() const { return m_file; }
  double EmPx() const { return m_em; }
  double WidthScale() const { return m_xScale; }
  // Face names beginning with "@": the vertical forms of the font.
  bool IsVertical() const { return m_bVertical; }
  bool IsAliased() const { return m_lf.lfQuality == NONANTIALIASED_QUALITY; }
  // Escapement in degrees, counter-clockwise.
  double Escapement() const { return m_lf.lfEscapement / 10.0; }
  const TEXTMETRICW& Metrics() const { return m_tm; }
  // Underline and strike-out: offset below the baseline (negative: above) and thickness, pixels.
  double UnderlinePos() const { return m_ulPos; }
  double UnderlineSize() const { return m_ulSize; }
  double StrikePos() const { return m_stPos; }
  double StrikeSize() const { return m_stSize; }
  int UnitsPerEm() const { return m_upem; }
  // The larger of the face's widest advance and its line height, in ems, as
  // the font file gives them (read once, when the face is made): what cairo
  // widens a run's glyph origins by. 0 when the file gives either as 0, -1
  // when it gives no units per em.
  double EmReach() const { return m_emReach; }

  hb_font_t* HbFont() const { return m_hb; }
  cairo_font_face_t* CairoFace() const { return m_cairo; }
  // Makes this the font of a cairo context: em size and width scaling, turned
  // sideways (90 degrees counter-clockwise) when asked.
  void Apply(cairo_t* cr, bool bSideways, bool bAliased) const;
  // The images of this face's glyphs, shared by every paint.
  TextGlyphCache& Glyphs() const { return m_glyphs; }
  // The advances of the texts measured in this face so far.
  TextAdvances& Advances() const { return m_advances; }

 private:
  TextFace() = default;
  bool Open(const LOGFONTW& lf);
  LOGFONTW m_lf{};
  TextFontFile m_file;
  double m_em = 16;
  double m_xScale = 1;
  bool m_bVertical = false;
  TEXTMETRICW m_tm{};
  double m_ulPos = 1, m_ulSize = 1, m_stPos = -4, m_stSize = 1;
  int m_upem = 1000;
  double m_emReach = -1;
  std::shared_ptr<const TextFontBytes> m_bytes;  // what m_hb and the FreeType face of m_cairo read
  hb_font_t* m_hb = nullptr;
  std::shared_ptr<const TextFtFace> m_ft;  // the FreeType and cairo faces, shared by every size
  cairo_font_face_t* m_cairo = nullptr;    // m_ft's
  mutable TextGlyphCache m_glyphs;
  mutable TextAdvances m_advances;
};
