#include "platform/text/TextFace.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "platform/gdi/GdiDc.h"
#include "platform/text/TextFontBytes.h"
#include "platform/text/TextFontMap.h"

// One FreeType face of a font file, drawn through one cairo face, shared by
// the faces of every size made from the same bytes, font index and
// made-up styles: opening a large font (a CJK file above all) costs about
// a tenth of a millisecond, and cairo sets the size of its FreeType face
// for each of its scaled fonts in turn under a lock of its own. (Styles
// made up differ in the cairo face, which cairo would share between them
// for one FreeType face.)
struct TextFtFace {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;  // owns ft (with the bytes) once made
  TextFtFace() = default;
  TextFtFace(const TextFtFace&) = delete;
  TextFtFace& operator=(const TextFtFace&) = delete;
  ~TextFtFace() {
    if (cairo) cairo_font_face_destroy(cairo);
  }
};

namespace {

std::mutex& FtLock() {
  static std::mutex m;
  return m;
}

FT_Library FtLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

const cairo_user_data_key_t kFtFaceKey{};

// A FreeType face with the file bytes it reads from, which stay while cairo
// keeps the face.
struct FtFace {
  FT_Face face = nullptr;
  std::shared_ptr<const TextFontBytes> bytes;
};

void DoneFtFace(void* p) {
  std::unique_ptr<FtFace> ft(static_cast<FtFace*>(p));
  std::lock_guard<std::mutex> lock(FtLock());
  FT_Done_Face(ft->face);
}

// The FreeType face of font `index` of `bytes` with the styles `synth`
// made up, shared while a face holds it; null when FreeType cannot open it.
std::shared_ptr<const TextFtFace> TextFtFaceOf(const std::shared_ptr<const TextFontBytes>& bytes, int index,
                                               unsigned synth) {
  struct Key {
    const TextFontBytes* bytes;
    int index;
    unsigned synth;
    bool operator<(const Key& o) const {
      return std::tie(bytes, index, synth) < std::tie(o.bytes, o.index, o.synth);
    }
  };
  static std::mutex lock;
  static std::map<Key, std::weak_ptr<const TextFtFace>> faces;
  const Key key{bytes.get(), index, synth};
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = faces.find(key); it != faces.end())
    if (std::shared_ptr<const TextFtFace> found = it->second.lock()) return found;
  FT_Face ft = nullptr;
  {
    std::lock_guard<std::mutex> ftLock(FtLock());
    if (!FtLibrary() ||
        FT_New_Memory_Face(FtLibrary(), bytes->Data(), static_cast<FT_Long>(bytes->Size()), index, &ft) != 0)
      return nullptr;
  }
  auto shared = std::make_shared<TextFtFace>();
  shared->ft = ft;
  shared->cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_DEFAULT);
  auto held = std::make_unique<FtFace>(FtFace{ft, bytes});
  if (cairo_font_face_set_user_data(shared->cairo, &kFtFaceKey, held.get(), DoneFtFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(shared->cairo);
    shared->cairo = nullptr;
    DoneFtFace(held.release());
    return nullptr;
  }
  held.release();  // cairo owns it now
  if (synth) cairo_ft_font_face_set_synthesize(shared->cairo, synth);
  for (auto it = faces.begin(); it != faces.end();) it = it->second.expired() ? faces.erase(it) : std::next(it);
  faces[key] = shared;
  return shared;
}

// Faces by the bytes of their logical font and the font map in force; kept for the life of the process
// up to a bound, then started afresh. Every text call of every paint looks its face up here: lookups
// share the lock.
struct FaceCache {
  std::shared_mutex m;
  std::map<std::string, std::shared_ptr<const TextFace>> faces;
};
FaceCache& Cache() {
  static FaceCache c;
  return c;
}

std::string KeyOf(const LOGFONTW& lf) {
  LOGFONTW k = lf;
  size_t n = 0;
  while (n < LF_FACESIZE && k.lfFaceName[n]) ++n;
  for (size_t i = n; i < LF_FACESIZE; ++i) k.lfFaceName[i] = 0;
  const unsigned generation = TextFontMapGeneration();
  return std::string(reinterpret_cast<const char*>(&k), sizeof k) +
         std::string(reinterpret_cast<const char*>(&generation), sizeof generation);
}

}  // namespace

TextFace::~TextFace() {
  if (m_hb) hb_font_destroy(m_hb);
}

bool TextAdvances::Find(std::u16string_view text, long& advance) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto it = m_advances.find(text);
  if (it == m_advances.end()) return false;
  advance = it->second;
  return true;
}

void TextAdvances::Keep(std::u16string_view text, long advance) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_advances.size() >= kMost) m_advances.clear();
  m_advances.emplace(std::u16string(text), advance);
}

std::shared_ptr<const TextFace> TextFace::FromLogFont(const LOGFONTW& lf) {
  const std::string key = KeyOf(lf);
  FaceCache& c = Cache();
  {
    std::shared_lock<std::shared_mutex> lock(c.m);
    auto it = c.faces.find(key);
    if (it != c.faces.end()) return it->second;
  }
  std::shared_ptr<TextFace> face(new TextFace());
  if (!face->Open(lf)) return nullptr;
  std::unique_lock<std::shared_mutex> lock(c.m);
  if (c.faces.size() >= 256) c.faces.clear();
  auto [it, added] = c.faces.emplace(key, face);
  return it->second;
}

std::shared_ptr<const TextFace> TextFace::ForDc(GdiDc& dc) {
  GdiFont* font = dc.State().font.get();
  if (!font) return FromLogFont(GdiFont::DefaultLogFont(0, u""));
  if (auto p = font->GetFace()) return std::static_pointer_cast<const TextFace>(p);
  auto face = FromLogFont(font->GetLogFont());
  if (face) font->SetFace(std::const_pointer_cast<TextFace>(face));
  return face;
}

bool TextFace::Open(const LOGFONTW& lf) {
  m_lf = lf;
  m_bVertical = lf.lfFaceName[0] == u'@';
  if (!TextFindFontFile(lf, m_file)) return false;

  m_bytes = TextFontBytes::Of(m_file.path);
  if (!m_bytes) return false;
  unsigned synth = 0;
  if (m_file.bSynthBold) synth |= CAIRO_FT_SYNTHESIZE_BOLD;
  if (m_file.bSynthItalic) synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
  m_ft = TextFtFaceOf(m_bytes, m_file.index, synth);
  if (!m_ft) return false;
  m_cairo = m_ft->cairo;
  // Only what the file gives, the same at every size, is read from the
  // shared face.
  const FT_Face ft = m_ft->ft;
  if (m_file.family.empty() && ft->family_name) m_file.family = ft->family_name;
  m_upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
  if (ft->units_per_EM != 0) {
    const double advance = double(ft->max_advance_width) / ft->units_per_EM, line = double(ft->height) / ft->units_per_EM;
    m_emReach = advance != 0 && line != 0 ? std::max(advance, line) : 0;
  }
  // GDI's cell: the Windows ascent and descent of the OS/2 table.
  double asc = ft->ascender, desc = -ft->descender;
  double avg = 0;
  double ulPos = -ft->underline_position, ulSize = ft->underline_thickness;
  double stPos = 0, stSize = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
    avg = os2->xAvgCharWidth;
    stPos = os2->yStrikeoutPosition;
    stSize = os2->yStrikeoutSize;
  }
  if (asc + desc <= 0) { asc = m_upem * 0.8; desc = m_upem * 0.2; }
  if (avg <= 0) avg = m_upem / 2.0;
  if (stSize <= 0) { stPos = m_upem * 0.25; stSize = m_upem / 20.0; }
  if (ulSize <= 0) { ulPos = m_upem / 10.0; ulSize = m_upem / 20.0; }

  // A negative height is the em size, a positive one the cell height.
  LONG h = lf.lfHeight;
  if (h == 0) h = -16;
  m_em = h < 0 ? -double(h) : double(h) * m_upem / (asc + desc);
  const double s = m_em / m_upem;
  const double natAvg = avg * s;
  if (lf.lfWidth > 0 && natAvg > 0) m_xScale = lf.lfWidth / natAvg;

  m_tm.tmAscent = LONG(std::lround(asc * s));
  m_tm.tmDescent = LONG(std::lround(desc * s));
  m_tm.tmHeight = m_tm.tmAscent + m_tm.tmDescent;
  m_tm.tmInternalLeading = std::max<LONG>(0, m_tm.tmHeight - LONG(std::lround(m_em)));
  m_tm.tmAveCharWidth = LONG(std::lround(natAvg * m_xScale));
  m_tm.tmMaxCharWidth = LONG(std::lround((ft->max_advance_width > 0 ? ft->max_advance_width : m_upem) * s * m_xScale));
  m_tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  m_tm.tmDigitizedAspectX = 96;
  m_tm.tmDigitizedAspectY = 96;
  m_tm.tmFirstChar = 0x20;
  m_tm.tmLastChar = 0xFFFC;
  m_tm.tmDefaultChar = 0x1F;
  m_tm.tmBreakChar = 0x20;
  m_tm.tmItalic = lf.lfItalic;
  m_tm.tmUnderlined = lf.lfUnderline;
  m_tm.tmStruckOut = lf.lfStrikeOut;
  m_tm.tmPitchAndFamily = FT_IS_FIXED_WIDTH(ft) ? 0x06 : 0x07;  // TMPF_VECTOR | TMPF_TRUETYPE, variable pitch bit
  m_tm.tmCharSet = lf.lfCharSet;
  m_ulPos = ulPos * s;
  m_ulSize = std::max(1.0, ulSize * s);
  m_stPos = -stPos * s;
  m_stSize = std::max(1.0, stSize * s);

  m_hb = hb_font_create(m_bytes->HbFace(m_file.index));
  hb_font_set_scale(m_hb, m_upem, m_upem);
  hb_font_make_immutable(m_hb);
  return true;
}

void TextFace::Apply(cairo_t* cr, bool bSideways, bool bAliased) const {
  cairo_matrix_t fm;
  cairo_matrix_init_scale(&fm, m_em * m_xScale, m_em);
  if (bSideways) {
    cairo_matrix_t r;
    cairo_matrix_init_rotate(&r, -M_PI / 2);
    cairo_matrix_multiply(&fm, &fm, &r);
  }
  cairo_set_font_face(cr, m_cairo);
  cairo_set_font_matrix(cr, &fm);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, bAliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, opt);
  cairo_font_options_destroy(opt);
}
