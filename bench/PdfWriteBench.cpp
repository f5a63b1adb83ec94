// An A4 page image at 300 dpi (2480 x 3508, 24 bits, a map-like picture of
// flat areas, lines and gradients) written as a PDF by KvtPdfWriter (deflate
// and JPEG) and, in the same run, through cairo's PDF surface (its own
// deflate of the same pixels); bytes processed are the page's pixel bytes.
// Beside them printPDF's image road on an A4 page, split into the page
// drawing (GoPrintImage), the encoding into memory and the whole save.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "pdf/KvtPdfWriter.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "server/CKvtSvPrint.h"
#include "server/PrintRenderHost.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

// Times two ways to a PDF page: a synthetic picture built once and shared by the KvtPdfWriter and
// cairo runs, and an image rendered by a print job that BenchHost serves. The timed loops hold
// only the work being compared; pictures, hosts and paths are prepared before them. Runs that
// write a file reuse one path for their iterations and remove it after the loop.
constexpr int kWidth = 2480, kHeight = 3508, kDpi = 300;

// Built on the first call and kept until exit. Callers fetch it before their loop, so the drawing
// is not timed.
const KvtImage& Page() {
  static const std::unique_ptr<KvtImage> page = [] {
    auto img = std::make_unique<KvtImage>();
    KvtImage::Create(img.get(), kWidth, kHeight, 24, 0, nullptr, 0);
    const int stride = KvtImage::GetRowBytes(img.get());
    BYTE* bits = KvtImage::GetBits(img.get());
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Rows are stored bottom-up: y counts from the top, so y = 0 lands in the last row of the
        // buffer.
        BYTE* p = bits + static_cast<size_t>(kHeight - 1 - y) * stride + 3 * x;
        // Block runs from 0 to 4, which keeps the sums below within a byte (green spans 120 to
        // 217). At x = 200, y = 130 it is 1 + 1 = 2, giving blue 210, green 160, red 190.
        const int block = (x / 160 + y / 120) % 5;
        const bool line = (x + y) % 97 < 3 || x % 211 == 0;
        p[0] = line ? 40 : static_cast<BYTE>(180 + block * 15);
        p[1] = line ? 40 : static_cast<BYTE>(200 - block * 20 + y / 200);
        p[2] = line ? 160 : static_cast<BYTE>(150 + block * 20);
      }
    KvtImage::SetResolution(img.get(), kDpi);
    return img;
  }();
  return *page;
}

// The process id keeps simultaneous runs from writing over each other's file.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".pdf")).string();
}

void WriterSave(benchmark::State& state, int jpegQuality) {
  const KvtImage& page = Page();
  const std::string path = TempPath("pdfbench");
  for (auto _ : state) {
    KvtPdfWriter writer;
    // Quality 0 is the deflate run, 75 the JPEG one. The writer is new in each iteration, so pages
    // do not pile up.
    writer.AddDib(KvtImage::GetDib(&page), nullptr, kDpi, nullptr, u"", 0, jpegQuality, {});
    benchmark::DoNotOptimize(writer.Save(HxU16FromUtf8(path), nullptr));
  }
  // 2480 * 3508 * 3 = 26,099,520 bytes an iteration, without row padding.
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
  std::filesystem::remove(path);
}

void BM_KvtPdfWriterDeflate(benchmark::State& state) { WriterSave(state, 0); }
void BM_KvtPdfWriterJpeg(benchmark::State& state) { WriterSave(state, 75); }

// The same pixels through cairo's PDF surface.
void BM_CairoPdfSurface(benchmark::State& state) {
  const KvtImage& page = Page();
  const std::string path = TempPath("cairobench");
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  const int stride = cairo_image_surface_get_stride(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const BYTE* bits = KvtImage::GetBits(&page);
  const int rowBytes = KvtImage::GetRowBytes(&page);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const BYTE* s = bits + static_cast<size_t>(kHeight - 1 - y) * rowBytes + 3 * x;
      // Cairo's RGB24 pixel is a native-endian 32-bit word with red in bits 16 to 23, and its rows
      // run top-down, so the source is flipped and widened here.
      uint32_t v = (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
      std::memcpy(data + static_cast<size_t>(y) * stride + 4 * x, &v, 4);
    }
  // Cairo must be told that the pixels were changed behind its back before it uses the surface as
  // a source.
  cairo_surface_mark_dirty(image);
  // PDF surfaces are sized in points: 595.2 x 841.92 here.
  const double w = kWidth * 72.0 / kDpi, h = kHeight * 72.0 / kDpi;
  for (auto _ : state) {
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), w, h);
    cairo_t* cr = cairo_create(pdf);
    // Makes one user unit one pixel; without it the image would be 2480 points wide and run off
    // the page.
    cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the document, so that cost falls inside the timed
    // iteration.
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
  }
  cairo_surface_destroy(image);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
  std::filesystem::remove(path);
}

// printPDF's image road: an empty plane project and a view of it.
class BenchHost final : public PrintRenderHost {
public:
  BenchHost() : project(std::make_unique<KvtMgr>(1)) {
    auto* layer = new KvtLayer;
    layer->SetCoordType(1);
    layer->SetBounds(_FRECT(0, 0, 1000, 750));
    layer->SetScaleDenomi(2500);
    project->AddLayer(layer);
    project->SetBaseLayer(0, 1);
  }
  KvtMgr* GetPrintProject() override { return project.get(); }
  // The point 500, 375 is the middle of the layer's 1000 x 750 bounds.
  HxRotRect GetPrintView() const override { return HxRotRect(500, 375, 1, 1); }
  void PrintRender(KvtPaint* painter) override { painter->Paint(1); }
  void PrintLog(int, const std::u16string&) override {}
  std::unique_ptr<KvtMgr> project;
};

std::unique_ptr<KvtImage> PrintImage(BenchHost& host) {
  CKvtSvPrint job;
  job.m_log = [](const std::u16string&) {};
  // The job holds a plain pointer to the host, which therefore has to outlive it. The returned
  // image belongs to the caller.
  job.m_pAuto = &host;
  job.Init(host.GetPrintProject(), u"", host.GetPrintView(), 2500, 9, 210, 297, 0, 0x8000, nullptr);
  return std::unique_ptr<KvtImage>(job.GoPrintImage(kDpi));
}

void BM_PrintPdfRender(benchmark::State& state) {
  BenchHost host;
  for (auto _ : state) benchmark::DoNotOptimize(PrintImage(host));
}

void BM_PrintPdfEncode(benchmark::State& state) {
  BenchHost host;
  // Rendered once before the loop, so only encoding is timed.
  std::unique_ptr<KvtImage> image = PrintImage(host);
  for (auto _ : state) {
    KvtPdfWriter writer;
    writer.AddImage(image.get());
    HxMemFile memory;
    benchmark::DoNotOptimize(writer.WriteTo(&memory, nullptr));
  }
}

// Rendering is untimed here too; the difference from BM_PrintPdfEncode is the cost of going to a
// file instead of memory.
void BM_PrintPdfWrite(benchmark::State& state) {
  BenchHost host;
  std::unique_ptr<KvtImage> image = PrintImage(host);
  const std::string path = TempPath("printbench");
  for (auto _ : state) {
    KvtPdfWriter writer;
    writer.AddImage(image.get());
    benchmark::DoNotOptimize(writer.Save(HxU16FromUtf8(path), nullptr));
  }
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_KvtPdfWriterDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvtPdfWriterJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPdfSurface)->Unit(benchmark::kMillisecond);
// The print runs set no bytes processed, so compare them by time.
BENCHMARK(BM_PrintPdfRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPdfEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPdfWrite)->Unit(benchmark::kMillisecond);
