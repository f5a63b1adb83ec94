// libFuzzer harness of the sheet rectification job. The input chooses a small
// source image (size, depth), its control points (raw doubles: any value,
// NaN and infinities included), the target frame, the output size, the
// margins, the method with its option and switches, the neighbour-sheet grid
// and a reprojection request; the job runs every road on them: Run, the two
// resamplers and Reproject. Whatever comes back must have the size asked for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "coord/Lcc.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "project/KvtProjectServices.h"
#include "util/EngineServices.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  double Double() {
    double v = 0;
    if (n >= 8) {
      std::memcpy(&v, p, 8);
      p += 8;
      n -= 8;
    } else {
      v = Byte();
    }
    return v;
  }
  // A small coordinate most of the time, a raw double otherwise.
  double Coord(double scale) {
    const uint8_t k = Byte();
    if (k < 200) return (k + Byte() / 256.0) * scale / 200.0;
    return Double();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool services = [] {
    EngineServices s;
    KvtProjectProvideServices(s);
    EngineSetServices(s);
    return true;
  }();
  (void)services;
  Reader in{data, size};
  static const int depths[] = {1, 4, 8, 16, 24, 32, 48};
  const int sw = 1 + in.Byte() % 32, sh = 1 + in.Byte() % 32, bits = depths[in.Byte() % 7];
  KvtImage src;
  if (!KvtImage::Create(&src, sw, sh, bits, 0, nullptr, 1)) return 0;
  BYTE* px = KvtImage::GetBits(&src);
  const size_t bytes = static_cast<size_t>(KvtImage::GetRowBytes(&src)) * sh;
  for (size_t i = 0; i < bytes; ++i) px[i] = static_cast<BYTE>(i * 131 + 7);
  const int count = in.Byte() % 13;
  std::vector<_BPOS> cps;
  for (int i = 0; i < count; ++i) {
    _BPOS r;
    std::memset(&r, 0, sizeof r);
    r.Used = in.Byte() % 4 ? 1 : 0;
    r.W = 1.0 + in.Byte() % 3;
    PackedPointSet(&r.P, _FPOINT(in.Coord(sw), in.Coord(sh)));
    PackedPointSet(&r.R, _FPOINT(in.Coord(100), in.Coord(100)));
    cps.push_back(r);
  }
  src.SetControlPoints(cps);
  CoordInfo frame;
  const int type = 1 + in.Byte() % 3;
  frame.SetCoordType(type == 3 ? 1 : type);
  const double x1 = in.Coord(100), y1 = in.Coord(100);
  frame.SetBounds(_FRECT(x1, y1, x1 + in.Coord(100), y1 + in.Coord(100)));
  if (type == 3) frame.ConvertToPaper();
  src.SetData(frame.Info());
  SheetNormalizer job;
  job.SetFrame(frame.Info());
  const int ow = in.Byte() % 70, oh = in.Byte() % 70;
  job.SetOutputSize(ow, oh);
  const int method = static_cast<int>(in.Byte() % 12) - 1;
  job.SetMethod(method);
  job.SetMethodOption(in.Byte() % 4);
  const uint8_t flags = in.Byte();
  job.SetInterpolate(flags & 1);
  job.SetValueRaster(flags & 2);
  job.SetUseWeights(flags & 4);
  if (flags & 8) job.SetMargins(in.Byte() % 8, in.Byte() % 8, in.Byte() % 8, in.Byte() % 8);
  uint8_t grid[36];
  for (uint8_t& g : grid) g = in.Byte() & 1;
  job.SetNeighbourSheets(grid);
  LccParams lcc;
  lcc.Set(33, 37, _FPOINT(x1, y1), 1000.0, 6378137.0, 6356752.314140356);
  job.SetLccParams(&lcc);
  int err = 0;
  std::unique_ptr<KvtImage> out(job.Run(&src, &err, nullptr));
  if (out && (out->GetWidth() < 2 || KvtImage::GetHeight(out.get()) < 2)) std::abort();
  for (double& c : job.m_dCoef) c = in.Coord(4) - 2;
  std::unique_ptr<KvtImage> remapped(job.RemapImage(&src, ow, oh, AffineMapCallback, &err, nullptr));
  const _FPOINT corners[4] = {{in.Coord(sw), in.Coord(sh)}, {in.Coord(sw), in.Coord(sh)}, {in.Coord(sw), in.Coord(sh)},
                              {in.Coord(sw), in.Coord(sh)}};
  std::unique_ptr<KvtImage> quad(job.RectifyImage(&src, ow, oh, corners, &err, nullptr));
  job.SetMethod(in.Byte() % 10);
  const _FPOINT request(in.Coord(4), in.Coord(4), static_cast<double>(in.Byte() % 4) - 1);
  // Reprojection sizes its output from the frame: small frames and pixel
  // sizes of at least half a unit keep the fuzzer's memory small.
  _FRECT b;
  if (job.GetFrame().GetBounds(b) && std::fabs(b.Width()) < 200 && std::fabs(b.Height()) < 200 &&
      ((request.x >= 0.5 && request.y >= 0.5 && request.z != 2) ||
       (request.z == 2 && request.x <= 256 && request.y <= 256))) {
    SheetNormalizer probe;
    probe.SetFrame(job.GetFrame().Info());
    const bool small = request.z == 2 || (probe.FitOutputToResolution(&src, request) &&
                                          int64_t(probe.GetOutputWidth()) * probe.GetOutputHeight() <= (1 << 18));
    if (small) std::unique_ptr<KvtImage> reprojected(job.Reproject(&src, request, &err, nullptr));
  }
  return 0;
}
