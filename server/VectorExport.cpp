// The vector export road: load, scale, device, painter, output.
#include "server/VectorExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "layer/KvtLayer.h"
#include "platform/fs/FsSafeSave.h"
#include "project/KvtMgr.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgMapPaint.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

// The denominator is the ground length divided by the paper length, both in the same unit.
double VectorExportScale(KvtMgr& project, double dx, double widthMm) {
  KvtLayer* base = project.GetBaseLayer();
  // The comparisons are negated so that a NaN also ends here with 0, which ExportVectorView takes
  // as a failure.
  if (!base || !(widthMm > 0) || !(dx > 0)) return 0.0;
  if (base->IsDeg()) {
    double mm = 0.0;
    if (!base->WorldLengthToMm(dx, 1, mm)) return 0.0;
    // With 50 mm at a base scale of 100000 on a page 250 mm wide, this gives 50 * 100000 / 250 =
    // 20000.
    return mm * base->GetScaleDenomi() / widthMm;
  }
  // Map units count as metres here: 5000 across 250 mm gives 5000 / 0.25 = 20000.
  return dx / (widthMm / 1000.0);
}

bool VectorExportGzip(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
  z_stream z{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer in place of its
  // own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // The output gets its upper bound at once, so a single deflate call with Z_FINISH can end the
  // stream; any result but Z_STREAM_END is a failure.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return false;
  out.resize(written);
  return true;
}

namespace {

// The bytes into a new file beside the target, then renamed over it: the
// target is either the whole output or as it was.
bool WriteWhole(const std::string& target, const unsigned char* bytes, size_t size, std::u16string* error) {
  if (FsSaveFile(target, std::string_view(reinterpret_cast<const char*>(bytes), size))) return true;
  if (error) *error = u"cannot write the output file";
  return false;
}

}  // namespace

int ExportVectorView(const VectorExportRequest& r, std::u16string* error) {
  auto fail = [&](const char16_t* why) {
    if (error) *error = why;
    return 0;
  };
  if (r.outputPath.empty()) return fail(u"no output file");
  // Written so that NaN fails as well; the upper limit keeps each side of the page within 100 m.
  if (!(r.widthMm > 0) || !(r.heightMm > 0) || !(r.dx > 0) || !(r.dy > 0) || !std::isfinite(r.widthMm) ||
      !std::isfinite(r.heightMm) || r.widthMm > 100000 || r.heightMm > 100000)
    return fail(u"the page or the view is empty");
  // A copy of the project of its own: nothing the export sets reaches the server's cache.
  auto project = std::make_unique<KvtMgr>(1);
  if (!project->LoadFile(r.projectPath)) return fail(u"the project cannot be read");
  const double scale = VectorExportScale(*project, r.dx, r.widthMm);
  if (!(scale > 0)) return fail(u"no scale for the view");

  // The device keeps pointers to this memory file and to the project, so both are declared before
  // it and destroyed after it.
  CMemFile memory;
  SvgAuxDev dev;
  dev.SetFile(&memory);
  dev.SetMgr(project.get());
  const _FRECT page(0, 0, r.widthMm, r.heightMm);
  dev.SetPageSize(1, r.widthMm, r.heightMm);
  dev.BeginDocument(&page, &page, project.get());
  int painted = 0;
  {
    const HxRotRect view(r.cx, r.cy, r.dx, r.dy);
    // The request's degrees become radians here: 90 becomes pi / 2.
    painted = PaintSvgMapView(dev, *project, view, page, r.rotation / 180.0 * std::numbers::pi, r.dpi, scale, r.cancel);
  }
  // No return up to this point has touched the output file, so a cancelled export leaves an
  // earlier one as it was.
  if (!painted) return fail(u"the map was not drawn (cancelled or no display mode)");
  dev.SetClipRect(nullptr, 0);
  dev.EndDocument();
  // The device's error state is read once, after EndDocument, so a failure while closing the
  // document counts too.
  if (dev.GetError()) {
    std::u16string text;
    if (error) *error = dev.GetErrorMessage(text);
    return 0;
  }
  const unsigned char* bytes = memory.GetBufferPtr();
  const size_t size = static_cast<size_t>(memory.GetLength());
  const std::string target = HxUtf8FromU16(r.outputPath);
  if (HxEndsWithNoCase(r.outputPath, u".svgz")) {
    std::vector<unsigned char> packed;
    if (!VectorExportGzip(std::vector<unsigned char>(bytes, bytes + size), packed)) return fail(u"gzip failed");
    return WriteWhole(target, packed.data(), packed.size(), error) ? 1 : 0;
  }
  return WriteWhole(target, bytes, size, error) ? 1 : 0;
}
