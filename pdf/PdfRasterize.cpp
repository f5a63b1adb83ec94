#include "pdf/PdfRasterize.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "coord/Lcc.h"
#include "coord/UtmZones.h"
#include "geom/QuadCornerMap.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "pdf/PdfGeoImport.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxLog.h"
#include "util/HxOsPath.h"
#include "util/HxRoadProgram.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInputName = "in.pdf";
// A PDF file begins so; anything else (PostScript named ".pdf", say) never
// reaches the converter.
constexpr std::string_view kPdfStart = "%PDF-";

// Bytes of the files in the call's folder but the input's copy.
uint64_t OutputBytes(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.path().filename() == kInputName) continue;
    std::error_code sizeError;
    const uint64_t size = entry.is_regular_file(sizeError) ? entry.file_size(sizeError) : 0;
    if (!sizeError) total += size;
  }
  return total;
}

std::string Joined(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  return line;
}

// Runs the converter in the call's folder; true when it ended by itself
// within the wait and below the output cap.
bool RunConverter(HxRoadCall& call, const std::vector<std::string>& argv, int waitSeconds, bool log) {
  const std::u16string line = HxU16FromUtf8(Joined(argv));
  const uint64_t cap = static_cast<uint64_t>(std::max(HxConfGetInt(u"PDFImport", u"PdfConvMaxOutMB", 1024), 1)) << 20;
  HxRoadRunOptions options;
  options.timeoutMilliseconds = std::max(waitSeconds, 1) * 1000;
  const std::string folder = call.Folder();
  options.keepGoing = [folder, cap] { return OutputBytes(folder) <= cap; };
  if (!call.Start(argv, options)) {
    if (log) HxLogPrint(u"{%s}", line.c_str());
    return false;
  }
  if (log) HxLogPrint(u"[%s]", line.c_str());
  return call.Wait() == 0;
}

// The private copy of the input, which must be a PDF file of an absolute
// system path; empty when there is none (the call then fails: the name
// itself never reaches the converter).
std::string PrivateInput(HxRoadCall& call, const std::u16string& path) {
  if (!call.Ready()) return {};
  const std::string os = HxOsPath(path);
  if (os.empty() || os.front() != '/') return {};
  const uint64_t cap = static_cast<uint64_t>(std::max(HxConfGetInt(u"PDFImport", u"PdfConvMaxMB", 256), 1)) << 20;
  return call.CopyIn(os, kInputName, kPdfStart, cap);
}

// The argument vector of one run; empty when a path would need quoting on
// the converter's own command line (a double quote in it).
// -dSAFER with the private input as the only file it may read besides its
// own resources; its temporary folder is the call's (TMPDIR), so no other
// folder is open to it. The input comes after -f: never read as an option.
std::vector<std::string> Arguments(const std::u16string& program, const std::string& input, const std::string& output,
                                   int dpi, bool firstPage) {
  const std::string exe = HxRoadFindProgram(HxOsPath(program));
  for (const std::string* s : {&exe, &input, &output})
    if (s->empty() || s->front() != '/' || s->find('"') != std::string::npos) return {};
  std::vector<std::string> argv = {exe, "-dSAFER", "-dBATCH", "-dNOPAUSE"};
  if (firstPage) argv.insert(argv.end(), {"-dFirstPage=1", "-dLastPage=1"});
  argv.insert(argv.end(), {"-sDEVICE=bmp16m", "-r" + std::to_string(dpi), "-sOutputFile=" + output,
                           "--permit-file-read=" + input, "-f", input});
  return argv;
}

struct Run {
  std::u16string program;
  int dpi = 0, wait = 0;
};

bool Prepare(const std::u16string& path, int dpi, int waitSeconds, Run& run) {
  if (path.find(u'"') != std::u16string::npos) return false;
  if (!FindGhostscript(run.program)) return false;
  run.dpi = dpi > 0 ? dpi : HxConfGetInt(u"PDFImport", u"PdfConvDPI", 300);
  run.wait = waitSeconds > 0 ? waitSeconds : HxConfGetInt(u"PDFImport", u"PdfConvWait", 120);
  run.dpi = std::clamp(run.dpi, 1, 2400);
  return true;
}

void CopyControlPoints(KvtImage& image, const std::vector<_BPOS>& points) {
  const double w = image.GetWidth(), h = KvtImage::GetHeight(&image);
  std::vector<_BPOS> scaled;
  for (_BPOS p : points) {
    p.P.x = p.P.x * w;
    p.P.y = p.P.y * h;
    scaled.push_back(p);
  }
  image.SetControlPoints(scaled);
}

// A Lambert sheet rectified into the degree box of its four corners: the
// control points' map positions projected with the sheet's cone and tiled
// back onto their scan positions. Null when the job gives nothing.
std::unique_ptr<KvtImage> RectifyLambertSheet(KvtImage& image, const _FPOINT corners[4],
                                              const std::vector<double>& parameters) {
  _FRECT box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (int i = 1; i < 4; ++i) {
    box.x1 = std::min(box.x1, corners[i].x), box.y1 = std::min(box.y1, corners[i].y);
    box.x2 = std::max(box.x2, corners[i].x), box.y2 = std::max(box.y2, corners[i].y);
  }
  CoordInfo extent;
  extent.SetCoordType(2);
  extent.SetJgd(1);
  const _FPOINT boxCorners[4] = {_FPOINT(box.x1, box.y1), _FPOINT(box.x1, box.y2), _FPOINT(box.x2, box.y2),
                                 _FPOINT(box.x2, box.y1)};
  extent.SetCorners(boxCorners);
  extent.Update();
  // The cone's unit divides every projected length alike; the job only
  // compares them, so a frame without a scale takes metres.
  double unit = image.GetScaleDenomi();
  if (!(unit > 0) || !std::isfinite(unit)) unit = 1000.0;
  LccParams lcc;
  lcc.Set(parameters[0], parameters[1], _FPOINT(parameters[2], corners[0].y), unit, 6378137.0, 6356752.314);
  SheetNormalizer job;
  job.SetLccParams(&lcc);
  job.SetFrame(extent.GetCoordInfo());
  job.SetOutputSize(image.GetWidth(), KvtImage::GetHeight(&image));
  job.SetMethod(1);
  job.SetMethodOption(1);
  return std::unique_ptr<KvtImage>(job.Run(&image, nullptr, nullptr));
}

// The frame the PDF's georeference gives the image; a Lambert sheet is
// replaced by its rectified image.
void Georeference(std::unique_ptr<KvtImage>& owned, const std::string& pdf) {
  KvtImage& image = *owned;
  _FPOINT corners[4];
  int zone = 0;
  std::vector<_BPOS> points;
  std::vector<double> parameters;
  const int kind = PdfReadGeoInfo(HxU16FromUtf8(pdf), corners, &zone, &points, &parameters);
  if (kind <= 0) return;
  CoordInfo frame;
  if (kind == 2 && parameters.size() >= 3) {
    frame.SetCoordType(2);
    frame.SetJgd(1);
    frame.SetCorners(corners);
    frame.Update();
    static_cast<CoordInfo&>(image) = frame;
    CopyControlPoints(image, points);
    // The sheet's four corners are its control points; without them there
    // is nothing to tile, and the image keeps its degree frame.
    if (points.size() < 4) return;
    if (std::unique_ptr<KvtImage> sheet = RectifyLambertSheet(image, corners, parameters)) owned = std::move(sheet);
    return;
  }
  if (kind == 3 && HxConfGetInt(u"PDFImport", u"PdfConvUtm", 0) && points.size() >= 4 && !parameters.empty()) {
    const int utm = UtmZoneFromLon(parameters[0]);
    CoordInfo tm;
    tm.SetCoordType(2);
    tm.SetJgd(1);
    _FPOINT image4[4], en[4];
    for (int i = 0; i < 4; ++i) {
      image4[i] = _FPOINT(points[i].P.x, points[i].P.y);
      tm.DegToUtm(_FPOINT(points[i].R.x, points[i].R.y), en[i], UtmCentralMeridian(utm));
    }
    QuadCornerMap map;
    map.SetCorners(image4);
    const _FPOINT unit[4] = {_FPOINT(0, 1), _FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(1, 1)};
    _FPOINT q[4];
    for (int i = 0; i < 4; ++i) map.MapPoint(unit[i], en, q[i]);
    frame.SetCoordType(1);
    frame.SetJgd(1);
    frame.InfoForEdit().RectKei = 0;
    frame.InfoForEdit().UtmZone = static_cast<uint32_t>(utm);
    frame.SetCorners(q);
    frame.Update();
  } else {
    frame.SetCoordType(2);
    frame.SetJgd(1);
    frame.SetCorners(corners);
    frame.Update();
    if (zone > 0) {
      frame.ConvertToRect(zone);
      frame.InfoForEdit().RectRotated = 0;
      frame.Update();
    }
    CopyControlPoints(image, points);
  }
  static_cast<CoordInfo&>(image) = frame;
}

// Renders into the folder; the output's path, empty on failure.
std::string Render(const Run& run, const std::string& input, HxRoadCall& call, bool log) {
  const std::string out = call.PathOf("out.bmp");
  const std::vector<std::string> argv = Arguments(run.program, input, out, run.dpi, true);
  if (argv.empty() || !RunConverter(call, argv, run.wait, log)) return {};
  return fs::exists(out) ? out : std::string();
}

}  // namespace

int FindGhostscript(std::u16string& path) {
  path = HxConfGetString(u"PDFImport", u"PdfConv", u"");
  const std::string os = HxRoadFindProgram(path.empty() ? std::string("gs") : HxOsPath(path));
  if (os.empty()) {
    path.clear();
    return 0;
  }
  path = HxU16FromUtf8(os);
  return 1;
}

int PdfConverterAvailable() {
  std::u16string path;
  return FindGhostscript(path);
}

KvtImage* PdfRasterize(const std::u16string& path, int dpi, int waitSeconds) {
  Run run;
  if (!Prepare(path, dpi, waitSeconds, run)) return nullptr;
  HxRoadCall call;
  const std::string input = PrivateInput(call, path);
  if (input.empty()) return nullptr;
  const std::string out = Render(run, input, call, true);
  if (out.empty()) return nullptr;
  auto image = std::make_unique<KvtImage>();
  if (!image->LoadFile(HxU16FromUtf8(out)) || !KvtImage::GetDib(image.get())) return nullptr;
  KvtImage::SetResolution(image.get(), run.dpi);
  image->SetPathName(u"");
  Georeference(image, input);
  return image.release();
}

BITMAPINFOHEADER* PdfRasterizeToDib(const std::u16string& path, int dpi, int waitSeconds) {
  Run run;
  if (!Prepare(path, dpi, waitSeconds, run)) return nullptr;
  HxRoadCall call;
  const std::string input = PrivateInput(call, path);
  if (input.empty()) return nullptr;
  const std::string out = Render(run, input, call, false);
  if (out.empty()) return nullptr;
  KvtImage image;
  if (!image.LoadFile(HxU16FromUtf8(out))) return nullptr;
  BITMAPINFOHEADER* dib = KvtImage::DetachDib(&image);
  if (dib) dib->biXPelsPerMeter = dib->biYPelsPerMeter = static_cast<LONG>(std::lround(run.dpi * 1000 / 25.4));
  return dib;
}

int PdfRasterizePages(const std::u16string& path, std::vector<std::u16string>& names, int dpi, int waitSeconds) {
  names.clear();
  Run run;
  if (!Prepare(path, dpi, waitSeconds, run)) return 0;
  HxRoadCall call;
  const std::string input = PrivateInput(call, path);
  if (input.empty()) return 0;
  const std::vector<std::string> argv = Arguments(run.program, input, call.PathOf("page_%03d.bmp"), run.dpi, false);
  if (argv.empty() || !RunConverter(call, argv, run.wait, false)) return 0;
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(call.Folder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("page_", 0) == 0 && entry.path().extension() == ".bmp") found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  for (const std::string& f : found) names.push_back(HxU16FromUtf8(f));
  if (!names.empty()) {
    // The folder is the caller's now, with the pages alone in it.
    fs::remove(call.PathOf(kInputName), ec);
    fs::remove_all(call.PathOf("tmp"), ec);
    call.Keep();
  }
  return static_cast<int>(names.size());
}
