/*
 * Checks how font files are held in memory and shared between faces. Faces made from LOGFONTs are
 * compared with independent readings of the same file: by FreeType and cairo for pixels, by
 * HarfBuzz for glyphs and positions, and by a plain stream for the bytes. Later tests replace, cut
 * or truncate files in a temporary folder and look at what earlier holders still see and which
 * file a face is made from. One test puts its own font map in force for the whole process and has
 * to take it back before it ends.
 */
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text/TextFace.h"
#include "platform/text/TextFontBytes.h"
#include "platform/text/TextFontMap.h"
#include "platform/text/TextTestFont.h"

namespace {

// How many mappings of /proc/self/maps name `path`.
int MappingsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  // The path is the last field of a maps line, so comparing the end of the line is enough. A file
  // mapped twice appears on two lines and counts twice.
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) ++n;
  return n;
}

// An unset or empty KVT_TEST_TMP falls back to /tmp. An empty name gives the folder itself, which
// one test uses as a path that is no font file.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("KVT_TEST_TMP");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// The coverage cairo draws of `text` in `face` (its own FreeType face of the
// file when `own`, else the face's) on a clear 8-bit surface, with the
// face's size and the options text is drawn with.
std::vector<uint8_t> Drawn(const TextFace& face, const char* text, cairo_font_face_t* own = nullptr) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 160, 64);
  cairo_t* cr = cairo_create(s);
  face.Apply(cr, false, false);
  // This has to follow Apply, which sets the face along with its size and options. Replacing just
  // the face afterwards leaves both drawings with the same size and options.
  if (own) cairo_set_font_face(cr, own);
  cairo_move_to(cr, 4, 48);
  cairo_show_text(cr, text);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels of a surface are read directly.
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  // Rows are stride bytes apart, which may be more than the 160 pixels. The bytes are copied
  // because they go away with the surface.
  std::vector<uint8_t> out(data, data + size_t(cairo_image_surface_get_stride(s)) * 64);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace

TEST(TextFontBytes, SizesOfOneStyleShareOneFreeTypeFaceAndDrawAsFacesOfTheirOwn) {
  LOGFONTW boldFont = TextTestFont(u"MS Gothic", -40);
  boldFont.lfWeight = FW_BOLD;
  const std::shared_ptr<const TextFace> faces[] = {TextFace::FromLogFont(TextTestFont(u"MS Gothic", -12)),
                                                   TextFace::FromLogFont(TextTestFont(u"MS Gothic", -40)),
                                                   TextFace::FromLogFont(boldFont)};
  for (const auto& f : faces) ASSERT_TRUE(f);
  // The size belongs to the drawing context and not to the cairo face, so 12 and 40 pixels can use
  // the same one.
  EXPECT_EQ(faces[0]->CairoFace(), faces[1]->CairoFace());
  // A style made up by FreeType is a face of its own.
  ASSERT_TRUE(faces[2]->File().bSynthBold);
  EXPECT_NE(faces[2]->CairoFace(), faces[1]->CairoFace());
  // What each draws is what a FreeType face of the file for it alone draws,
  // one face after another and on several threads at once.
  static FT_Library lib = nullptr;  // kept: cairo may hold the faces made below a while
  if (!lib) ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const char* text = "Ag\xe6\x9d\xb1\xe4\xba\xac";  // "Ag" and two kanji
  std::vector<std::vector<uint8_t>> want;
  std::vector<cairo_font_face_t*> own;
  for (const auto& f : faces) {
    // Read into memory of the test's own (kept past it: cairo may hold the
    // face a while), so that no other mapping of the file is made.
    static std::vector<std::unique_ptr<std::string>> bytes;
    std::ifstream in(f->File().path, std::ios::binary);
    // FreeType reads from this memory for as long as the face lives and makes no copy. Holding
    // each string through a pointer keeps its bytes in place while the vector grows.
    bytes.push_back(std::make_unique<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.back()->data()),
                                 FT_Long(bytes.back()->size()), f->File().index, &ft),
              0);
    cairo_font_face_t* c = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_DEFAULT);
    static const cairo_user_data_key_t kOwnFace{};
    // Cairo does not take over the FT_Face it is given. Tying FT_Done_Face to the cairo face
    // closes it when the last reference goes, which may be later than the end of this test.
    cairo_font_face_set_user_data(c, &kOwnFace, ft, [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); });
    // The reference needs the same made-up weight as the face under test, or the bold pictures
    // could not match.
    if (f->File().bSynthBold) cairo_ft_font_face_set_synthesize(c, CAIRO_FT_SYNTHESIZE_BOLD);
    own.push_back(c);
    want.push_back(Drawn(*f, text, c));
    // A reference without ink would match any other blank picture, so at least one byte has to
    // differ from zero.
    EXPECT_NE(std::count(want.back().begin(), want.back().end(), 0), ptrdiff_t(want.back().size()));
  }
  // Same size, different weight: equal pictures would mean that the emboldening had no effect.
  EXPECT_NE(want[1], want[2]);
  // Two rounds draw 0, 1, 2, 0, 1, 2, so each face also draws after another has used the shared
  // FreeType face at its own size or style.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Drawn(*faces[i], text), want[i]) << i;
  std::vector<std::thread> threads;
  // One counter for each thread: no two threads write the same element, and the counts are read
  // after the joins.
  std::vector<int> wrong(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 40; ++k) {
        // Neighbouring threads start on different faces (0, 1, 2, 0, 1, 2 for k = 0), so sizes and
        // styles are mixed at the same moment.
        const size_t i = size_t(t + k) % 3;
        if (Drawn(*faces[i], text) != want[i]) ++wrong[size_t(t)];
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(6, 0));
  for (cairo_font_face_t* c : own) cairo_font_face_destroy(c);
}

TEST(TextFontBytes, FacesOfOneFileAtEverySizeShareOneMappingOfIt) {
  auto small = TextFace::FromLogFont(TextTestFont(u"MS Gothic", -12));
  auto large = TextFace::FromLogFont(TextTestFont(u"MS Gothic", -40, 0, 900));
  ASSERT_TRUE(small && large);
  ASSERT_EQ(small->File().path, large->File().path);
  // Counted while both faces are alive. Two would mean that each size mapped the file for itself,
  // none that the file is not mapped at all.
  EXPECT_EQ(MappingsOf(small->File().path), 1);
}

TEST(TextFontBytes, ShapesAsHarfBuzzReadingTheFileItself) {
  const std::u16string text = u"Tokyo \u6771\u4EAC Osaka \u5927\u962A 0123";
  for (const char16_t* name : {u"MS Gothic", u"MS Mincho", u"Arial"}) {
    for (LONG height : {-11, -27}) {
      auto face = TextFace::FromLogFont(TextTestFont(name, height));
      ASSERT_TRUE(face);
      hb_blob_t* blob = hb_blob_create_from_file(face->File().path.c_str());
      hb_face_t* own = hb_face_create(blob, unsigned(face->File().index));
      hb_font_t* judge = hb_font_create(own);
      // With the scale set to the units of the em, the judge answers in font units. The face's own
      // font has to do the same at both heights for the strings to match.
      hb_font_set_scale(judge, face->UnitsPerEm(), face->UnitsPerEm());
      auto shape = [&](hb_font_t* font) {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, -1);
        // Sets direction, script and language from the text. Both fonts go through the same guess,
        // so a difference can come only from the fonts.
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        // After shaping, codepoint holds a glyph index. Each glyph is spelled as index:advance,x
        // offset,y offset, so a failure shows where the two differ.
        std::string out;
        for (unsigned i = 0; i < n; ++i)
          out += std::to_string(info[i].codepoint) + ":" + std::to_string(pos[i].x_advance) + "," +
                 std::to_string(pos[i].x_offset) + "," + std::to_string(pos[i].y_offset) + " ";
        hb_buffer_destroy(buf);
        return out;
      };
      const std::string ours = shape(face->HbFont()), theirs = shape(judge);
      // Keeps two empty results from counting as agreement.
      EXPECT_FALSE(ours.empty());
      EXPECT_EQ(ours, theirs) << face->File().path << " at " << height;
      hb_font_destroy(judge);
      hb_face_destroy(own);
      hb_blob_destroy(blob);
    }
  }
}

TEST(TextFontBytes, HoldsTheFileAsItIsOnDiskAndNothingForWhatIsNoFile) {
  auto face = TextFace::FromLogFont(TextTestFont(u"MS Gothic", -16));
  ASSERT_TRUE(face);
  auto bytes = TextFontBytes::Of(face->File().path);
  ASSERT_TRUE(bytes);
  std::ifstream in(face->File().path, std::ios::binary);
  const std::string disk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes->Size(), disk.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->Data()), bytes->Size()), disk);
  EXPECT_EQ(TextFontBytes::Of(face->File().path), bytes);  // one copy for every holder

  // A file rewritten on disk is read afresh; the bytes held before stay as they were.
  const std::string copy = TempPath("text-font-bytes-copy.ttf");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read back.
  std::ofstream(copy, std::ios::binary) << disk;
  auto first = TextFontBytes::Of(copy);
  ASSERT_TRUE(first);
  const std::string shorter = disk.substr(0, disk.size() / 2);
  std::ofstream(copy + ".new", std::ios::binary) << shorter;
  // The new file is written beside the old one and moved over its name. The old file's contents
  // are not touched, which lets the first holder keep its bytes while the path now leads to the
  // shorter file.
  std::rename((copy + ".new").c_str(), copy.c_str());
  auto second = TextFontBytes::Of(copy);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Size(), shorter.size());
  EXPECT_EQ(first->Size(), disk.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->Data()), first->Size()), disk);
  std::remove(copy.c_str());

  const std::string empty = TempPath("text-font-bytes-empty.ttf");
  std::ofstream(empty).close();
  const std::string folder = TempPath("");
  for (const std::string& none : {std::string("/nonexistent/font.ttf"), empty, folder})
    EXPECT_FALSE(TextFontBytes::Of(none)) << none;
  std::remove(empty.c_str());
}

TEST(TextFontBytes, FontFilesCutShortOrNoFontsMakeNoFace) {
  namespace fs = std::filesystem;
  const fs::path folder = TempPath("text-font-bytes-cut");
  fs::create_directories(folder);
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  const std::string font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Also stops the test when the font is not installed, as the cuts below need a real file to cut.
  ASSERT_GT(font.size(), 4096u);
  struct Case { const char* file; std::string bytes; };
  // The cuts leave nothing, the 12-byte header alone, and 300 bytes of a much longer file. The
  // whole font is the counterpart that shows the same route works when the file is good.
  const Case cases[] = {{"empty.ttf", ""}, {"header.ttf", font.substr(0, 12)}, {"tables.ttf", font.substr(0, 300)},
                        {"text.ttf", "not a font at all\n"}, {"whole.ttf", font}};
  std::string mapText;
  for (const Case& c : cases) {
    std::ofstream(folder / c.file, std::ios::binary) << c.bytes;
    // Gives lines such as "Cut text.ttf = text.ttf"; the bare file name is looked up in the folder
    // passed to Parse.
    mapText += std::string("Cut ") + c.file + " = " + c.file + "\n";
  }
  auto map = std::make_shared<TextFontMap>();
  std::string error;
  ASSERT_TRUE(TextFontMap::Parse(mapText, folder.string(), *map, error)) << error;
  TextSetFontMap(map);
  for (const Case& c : cases) {
    const std::string name = std::string("Cut ") + c.file;
    const std::u16string face(name.begin(), name.end());
    auto made = TextFace::FromLogFont(TextTestFont(face.c_str(), -16));
    if (c.bytes == font)
      EXPECT_TRUE(made && made->File().path == (folder / c.file).string()) << c.file;
    else if (made)
      EXPECT_NE(made->File().path, (folder / c.file).string()) << c.file;  // only a stand-in, never the cut file
  }
  // The map is in force for the whole process, so it is withdrawn before its files are removed.
  TextSetFontMap(nullptr);
  fs::remove_all(folder);
}

// Another program may cut a font file short where it stands while its bytes
// are held: the lost part reads as zeros, and the process goes on.
TEST(TextFontBytes, AFileCutShortWhileHeldReadsAsZerosPastItsNewEnd) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  const std::string font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Over 64 KiB, so that cutting the file in half removes whole pages. Touching a mapped page that
  // lies wholly past the end of its file raises a bus error, which a cut within one page would not
  // show.
  ASSERT_GT(font.size(), size_t{1} << 16);
  const std::string copy = TempPath("text-font-bytes-cut-while-held.ttf");
  std::ofstream(copy, std::ios::binary) << font;
  auto held = TextFontBytes::Of(copy);
  ASSERT_TRUE(held);
  ASSERT_EQ(held->Size(), font.size());
  const size_t kept = font.size() / 2;
  ASSERT_EQ(::truncate(copy.c_str(), static_cast<off_t>(kept)), 0);
  // Read in a child: a bus error there ends only the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child has its own copy of the address space, held bytes included. It reports through its
  // exit status alone and leaves with _exit, so the parent's exit handlers and buffered output do
  // not run a second time.
  if (child == 0) {
    bool zeros = true, whole = true;
    for (size_t i = 0; i < held->Size(); ++i) {
      const unsigned char b = held->Data()[i];
      if (i < kept) whole = whole && b == static_cast<unsigned char>(font[i]);
      else zeros = zeros && b == 0;
    }
    ::_exit(zeros && whole ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Tells a child ended by a signal from one that read everything and found wrong bytes; the next
  // check looks at the second.
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the kept part changed or the lost part is not zeros";
  std::remove(copy.c_str());
}
