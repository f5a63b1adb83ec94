// CKvtSvAuto pictures: the render road into a white canvas, PNG and JPEG
// encoding, writing to the page's response, saving under new names and the
// scale-bar picture.
#include <fcntl.h>
#include <sys/stat.h>
#include <numbers>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "draw/HxScaleBar.h"
#include "draw/PaintCanvas.h"
#include "image/KvtImage.h"
#include "platform/asp/AspObjects.h"
#include "platform/com/OleCoerce.h"
#include "platform/fs/FsSafeSave.h"
#include "platform/gdi/Gdi.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "server/AutoEncode.h"
#include "server/CKvtSvAuto.h"
#include "server/PictureRoad.h"
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
#include "server/ServerProjects.h"
#include "server/ServerShared.h"
#include "server/ServerTempSweep.h"
#include "util/HxRoad.h"
#include "util/HxConf.h"
#include "util/HxFileFailure.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxPageScope.h"
#include "util/HxWideText.h"

namespace {

constexpr double kPixelsPerMm = 3.7795275590551185;  // 96 dpi
constexpr int kScaleBarPngOption = 0;                 // no interlace, filter mode 0

std::u16string ResponseHeader(size_t length, const char16_t* contentType) {
  return u"HTTP/1.0 200 Okay\r\nContent-Type: " + std::u16string(contentType) + u"\r\n" +
         HxFormat(u"Content-Length: %d\r\n", static_cast<int>(length)) + u"\r\n";
}

// The name and extension of a path without its folder.
std::u16string FileNameOf(const std::u16string& path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

std::mutex& SaveLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::unique_ptr<KvtDispMode> CKvtSvAuto::MakeWorkingDispMode() {
  auto mode = std::make_unique<KvtDispMode>();
  mode->CopyFrom(m_pDispMode.get());
  ApplyDispOverrides(reinterpret_cast<uint8_t*>(mode->GetModeRecord()), m_dispOverrides, m_dispValueOverrides);
  return mode;
}

ServerPicture CKvtSvAuto::RenderPicture(KvtMgr* project, KvtDispMode* mode, int bitCount, std::u16string* webNotes,
                                        const PictureEncoding* encoding, std::vector<BYTE>* bytes, bool* straight) {
  if (straight) *straight = false;
  if (webNotes) webNotes->clear();
  m_pictureRefused.clear();
  const double scale = CalcScaleDenomi();
  if (!(scale > 0.0)) return nullptr;
  const bool verbose = ServerDebugLevel() > 2;
  PictureRequest request;
  request.project = project;
  request.view = HxRotRect(cx, cy, dx, dy);  // rotation 0: the painter turns by the angle
  request.device = _FRECT(0, 0, width, height);
  request.angle = rot / 180.0 * std::numbers::pi;
  request.scaleDenomi = scale;
  request.bits = bitCount;
  request.mode = mode;
  request.layerShow = &m_layerDispFlags;
  request.slotShow = &m_slotDispFlags;
  request.levelShow = &m_levelDispFlags;
  request.log = [this](const std::u16string& line) { SysPrint(line); };
  request.encodeStraight = encoding;
  request.encoded = bytes;
  request.hold = [project](const std::function<void()>& paint) {
    ServerProjectUse use(project);
    paint();
  };
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&start] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  if (verbose) {
    request.setUp = [&](KvtPaint& painter) {
      if (painter.Canvas().IsAntiAliased()) SysPrint(u"HxGdiplus ready.");
      if (mode) SysPrint(u"Paint DispMode : " + mode->GetTitle());
      start = std::chrono::steady_clock::now();
      SysPrint(HxFormat(u"Drawing Start... VDR<%.1f %.1f %.1f %.1f> SCR<%d %d> <%u> [%d]", cx, cy, dx, dy, width,
                        height, static_cast<unsigned>(reinterpret_cast<uintptr_t>(mode)), elapsed()));
    };
    request.finish = [&](KvtPaint&) { SysPrint(HxFormat(u"Drawing Finish... [%d]", elapsed())); };
  }
  // The page's overlay shapes over the map, placed as if the view were not turned.
  request.marks = [this, verbose](const PaintDrawArgs& args) {
    m_overlay.Draw(args.canvas, UShapeTransform(cx, cy, dx, dy, width, height),
                   verbose ? UShapeLog([this](const std::u16string& line) { SysPrint(line); }) : UShapeLog());
  };
  PictureMade made = MakeServerPicture(request);
  m_pictureRefused = made.refused;
  if (made.canvas != PictureSurface::kCreated)
    SysPrint(made.canvas == PictureSurface::kNoDc ? u"CreateCompatibleDC failed. " : u"CreateCompatibleBitmap failed.");
  if (webNotes) *webNotes = made.webNotes;
  if (straight) *straight = made.straight;
  return std::move(made.image);
}

BOOL CKvtSvAuto::MakePicture() { return MakeEncodedPicture(false); }

BOOL CKvtSvAuto::MakePictureJpeg() { return MakeEncodedPicture(true); }

BOOL CKvtSvAuto::MakeEncodedPicture(bool jpeg) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) {
    SysPrint(u"MakePicture failed: " + m_strMessage);
    return FALSE;
  }
  if (jpeg && ServerDebugLevel() > 2)
    SysPrint(HxFormat(u"ImageJpeg Size=%d X %d Q=%d Mode=%d", width, height, JpegQ, JpegMode));
  std::unique_ptr<KvtDispMode> mode = MakeWorkingDispMode();
  std::u16string webNotes;
  PictureEncoding encoding;
  encoding.format = jpeg ? PictureEncoding::kJpeg : PictureEncoding::kPng;
  encoding.pngOption = m_nPngOption;
  encoding.quality = JpegQ;
  encoding.jpegMode = JpegMode;
  std::vector<BYTE> bytes;
  bool straight = false;
  ServerPicture image =
      RenderPicture(project, mode.get(), jpeg ? 24 : bits, &webNotes, &encoding, &bytes, &straight);
  if (straight ? bytes.empty() : !image || !EncodeServerPicture(*image, encoding, bytes)) {
    m_strMessage = image || straight           ? u"the picture could not be encoded"
                   : !m_pictureRefused.empty() ? m_pictureRefused
                                               : u"the picture could not be drawn";
    SysPrint(u"Image Creation failed " + m_strMessage);
    return FALSE;
  }
  // The picture drew; a web layer that did not says why, and so does a
  // project file that changed and did not load.
  m_strMessage = m_strReloadNote.empty() || webNotes.empty() ? m_strReloadNote + webNotes : m_strReloadNote + u"; " + webNotes;
  m_image.swap(bytes);
  return TRUE;
}

BOOL CKvtSvAuto::WriteToResponse(IAspResponse* response, const std::vector<BYTE>& bytes, int header,
                                 const char16_t* contentType) {
  if (header) {
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = ResponseHeader(bytes.size(), contentType);
    response->BinaryWrite(text);
  }
  VARIANT body;
  if (FAILED(VariantFromBytes(bytes.data(), bytes.size(), &body))) return FALSE;
  const HRESULT hr = response->BinaryWrite(body);
  VariantClear(&body);
  if (FAILED(hr)) return FALSE;
  response->Flush();
  return TRUE;
}

BOOL CKvtSvAuto::PutImageBytes(int header, const char16_t* contentType) {
  if (!m_pResponse || !WriteToResponse(m_pResponse, m_image, header, contentType)) {
    SysPrint(u"Image Put failed ");
    return FALSE;
  }
  return TRUE;
}

int CKvtSvAuto::PutImageEx(IDispatch* response, int /*flag*/) {
  if (auto* page = dynamic_cast<IAspResponse*>(response)) {
    if (WriteToResponse(page, m_image, 0, u"")) return 1;
  } else if (response) {
    // Any object with the response's members will do.
    std::vector<VARIANT> args(1);
    if (SUCCEEDED(VariantFromBytes(m_image.data(), m_image.size(), &args[0])) &&
        SUCCEEDED(InvokeByName(response, u"BinaryWrite", DISPATCH_METHOD, args, nullptr, nullptr))) {
      VariantClear(&args[0]);
      std::vector<VARIANT> none;
      InvokeByName(response, u"Flush", DISPATCH_METHOD, none, nullptr, nullptr);
      return 1;
    }
    VariantClear(&args[0]);
  }
  SysPrint(u"PutImageEx failed ");
  return 0;
}

std::u16string CKvtSvAuto::SavePicture(const char16_t* extension) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return u"";
  // The folder is one the administrator lists, held open: the picture lands
  // in the folder that was checked whatever its name leads to later.
  HxRoadFile held;
  if (!m_strTempFolder.empty()) {
    std::u16string why;
    int refusal = 0;
    held = HxRoadOpenTempFolder(m_strTempFolder, &refusal, &why);
    if (!held) {
      // A folder that is not there, or not a folder, is said as the system says it.
      if (refusal == kHxRoadMissing || refusal == kHxRoadRaced) {
        struct stat st {};
        const int error = ::stat(HxOsPath(m_strTempFolder).c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? ELOOP : ENOTDIR;
        why = HxU16FromUtf8(std::strerror(error));
      }
      m_strMessage = u"the picture could not be saved in " + m_strTempFolder + u": " + why;
      SysPrint(u"_GetNewFileName " + m_strTempFolder + u" NG (" + why + u")");
      return u"";
    }
  }
  const std::string folder = held.Path();
  // The budgets are asked before the picture is drawn, so a refused save costs no paint.
  if (!folder.empty() && !SavedPicturesAllow(folder)) return u"";
  std::unique_ptr<KvtDispMode> mode = MakeWorkingDispMode();
  ServerPicture image = RenderPicture(project, mode.get(), bits);
  if (!image) {
    if (!m_pictureRefused.empty()) m_strMessage = m_pictureRefused;
    SysPrint(u"Image Creation failed ");
    return u"";
  }
  return SaveImage(image.get(), held ? held.WidePath() : m_strTempFolder, extension);
}

namespace {

// Pictures are written under a hidden name of this pattern in the temporary
// folder and then published under a new final name; a process killed in
// between leaves only such names, which later saves into the folder remove.
constexpr char kPictureTempPrefix[] = ".kvtsv-pic-";

std::u16string Reason(int error) { return HxU16FromUtf8(std::strerror(error)); }

constexpr int kDefaultSavedPerPage = 100;
constexpr int kDefaultSavedPerFolder = 10000;

// Whether a name is one a save publishes: "<8 digits>-<6 digits>-<4 digits>.png" or ".jpg".
bool IsSavedPictureName(const std::string& name) {
  static constexpr char kShape[] = "dddddddd-dddddd-dddd.";
  constexpr size_t n = sizeof kShape - 1;
  if (name.size() != n + 3) return false;
  for (size_t i = 0; i < n; ++i)
    if (kShape[i] == 'd' ? !(name[i] >= '0' && name[i] <= '9') : name[i] != kShape[i]) return false;
  const std::string extension = name.substr(n);
  return extension == "png" || extension == "jpg";
}

// The saved pictures in a folder, counted up to `cap` (the count stops there).
int CountSavedPictures(const std::string& folder, int cap) {
  int count = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end && count < cap; it.increment(ec))
    if (IsSavedPictureName(it->path().filename().string())) ++count;
  return count;
}

// A folder as itself (device and inode), whatever name reaches it: the
// road hands out a held folder's descriptor name, whose number differs from
// one save to the next.
using FolderId = std::pair<dev_t, ino_t>;
bool FolderIdOf(const std::string& folder, FolderId& id) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// The saved pictures of each folder, counted once and then kept by the saves
// of this process. A folder at its cap is counted again, at most once a
// minute, so that pictures others removed make room.
struct KeptCount {
  int count = 0;
  std::chrono::steady_clock::time_point counted;
};
std::map<FolderId, KeptCount>& KeptCounts() {
  static std::map<FolderId, KeptCount> counts;
  return counts;
}

int SavedPicturesIn(const std::string& folder, int cap) {
  FolderId id;
  if (!FolderIdOf(folder, id)) return CountSavedPictures(folder, cap);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(SaveLock());
    auto it = KeptCounts().find(id);
    if (it != KeptCounts().end() && (it->second.count < cap || now - it->second.counted < std::chrono::minutes(1)))
      return it->second.count;
  }
  const int count = CountSavedPictures(folder, cap);
  std::lock_guard<std::mutex> lock(SaveLock());
  KeptCounts()[id] = KeptCount{count, now};
  return count;
}

void CountSavedPicture(const std::string& folder) {
  FolderId id;
  if (!FolderIdOf(folder, id)) return;
  std::lock_guard<std::mutex> lock(SaveLock());
  auto it = KeptCounts().find(id);
  if (it != KeptCounts().end()) ++it->second.count;
}

// A sweep removed pictures the folder's kept count holds.
void UncountSavedPictures(const std::string& folder, int removed) {
  FolderId id;
  if (removed <= 0 || !FolderIdOf(folder, id)) return;
  std::lock_guard<std::mutex> lock(SaveLock());
  auto it = KeptCounts().find(id);
  if (it != KeptCounts().end()) it->second.count = std::max(0, it->second.count - removed);
}

// Whether a name is one of the picture temporary files (or the safe saver's own beside them).
bool IsPictureTempName(const std::string& name) {
  return name.starts_with(kPictureTempPrefix) || name.starts_with(std::string(".") + kPictureTempPrefix);
}

// Removes, once a process for each folder, the picture temporary files
// older than a minute (no save of this or another process writes one that long).
void RemoveStalePictureTemps(const std::string& folder) {
  static std::set<FolderId> cleaned;
  FolderId id;
  if (!FolderIdOf(folder, id)) return;
  {
    std::lock_guard<std::mutex> lock(SaveLock());
    if (!cleaned.insert(id).second) return;
  }
  ServerRemoveOlderThan(folder, IsPictureTempName, std::chrono::minutes(1));
}

}  // namespace

bool CKvtSvAuto::SavedPicturesAllow(const std::string& folder) {
  const int perPage = HxConfGetInt(u"SvApp", u"MaxSavedPerPage", kDefaultSavedPerPage);
  const int perFolder = HxConfGetInt(u"SvApp", u"MaxSavedPerFolder", kDefaultSavedPerFolder);
  // Outside a page host there is no page to count for: the folder's count alone holds.
  HxPageScope* page = HxPageScope::Current();
  if (page && perPage > 0 && page->savedPictures >= perPage)
    m_strMessage = HxFormat(u"the page has saved its limit of %d pictures (SvApp MaxSavedPerPage)", perPage);
  else if (perFolder > 0 && SavedPicturesIn(folder, perFolder) >= perFolder)
    m_strMessage = HxFormat(u"the folder holds its limit of %d saved pictures (SvApp MaxSavedPerFolder)", perFolder);
  else
    return true;
  SysPrint(u"_SavePicture " + m_strTempFolder + u" NG (" + m_strMessage + u")");
  return false;
}

int CKvtSvAuto::PublishNewFile(const std::string& temp, const std::u16string& folder, const char16_t* extension,
                               std::u16string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::u16string base = folder + HxFormat(u"/%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                                                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                                local.tm_sec);
  // The rename never replaces: two processes sharing the folder never publish
  // under one name, and no name exists before its picture is whole.
  // A new name is joined to the folder's system path: looking up a name that
  // does not exist yet would read the whole folder for another spelling.
  const std::string osFolder = HxOsPath(folder);
  if (osFolder.empty()) return ENOENT;
  auto tryName = [&](int n) {
    path = base + HxFormat(u"-%04d", n) + extension;
    const std::string os = osFolder + "/" + HxUtf8FromU16(FileNameOf(path));
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, os.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system without the flag: a hard link fails on an existing name too.
    if (::link(temp.c_str(), os.c_str()) != 0) return errno;
    ::unlink(temp.c_str());
    return 0;
  };
  int err = EEXIST;
  for (int i = 0; i < 10000 && err == EEXIST; ++i) err = tryName(static_cast<int>(m_rand() % 32768u % 10000u));
  for (int n = 0; n < 10000 && err == EEXIST; ++n) err = tryName(n);
  return err;
}

std::u16string CKvtSvAuto::SaveImage(KvtImage* image, const std::u16string& folder, const char16_t* extension) {
  const std::string osFolder = folder.empty() ? std::string() : HxOsPath(folder);  // never the root of the drive
  // Each failure is said to the page (GetMessage) and to the log with its
  // reason, the folder named as the page named it (the held folder's own
  // name is the process's descriptor).
  const std::u16string shown = m_strTempFolder.empty() ? folder : m_strTempFolder;
  const auto failed = [&](const char16_t* step, const std::u16string&, const std::u16string& reason) {
    m_strMessage = u"the picture could not be saved in " + shown + u": " + reason;
    SysPrint(step + shown + u" NG (" + reason + u")");
    return std::u16string();
  };
  if (osFolder.empty()) return failed(u"_GetNewFileName ", folder, Reason(ENOENT));
  RemoveStalePictureTemps(osFolder);
  std::string temp = osFolder + "/" + kPictureTempPrefix + "XXXXXX" + HxUtf8FromU16(extension);
  const int suffix = static_cast<int>(std::char_traits<char16_t>::length(extension));
  const int fd = ::mkostemps(temp.data(), suffix, O_CLOEXEC);
  if (fd < 0) return failed(u"_GetNewFileName ", folder, Reason(errno));
  // The picture is saved over this file and keeps its mode: a new file's,
  // not the private one of a temporary file.
  ::fchmod(fd, FsNewFileMode());
  ::close(fd);
  int error = 0;
  errno = 0;
  HxClearFileFailure();
  if (!image->Save(HxU16FromUtf8(temp), &error)) {
    const int saved = errno;
    const std::u16string written = HxFileFailureText();
    ::unlink(temp.c_str());
    return failed(u"_SavePicture ", HxU16FromUtf8(temp),
                  !written.empty() ? written : saved ? Reason(saved) : HxFormat(u"error %d", error));
  }
  std::u16string path;
  if (const int err = PublishNewFile(temp, folder, extension, path); err != 0) {
    ::unlink(temp.c_str());
    return failed(u"_GetNewFileName ", folder, Reason(err));
  }
  const std::u16string name = FileNameOf(path);
  CountSavedPicture(osFolder);
  if (HxPageScope* page = HxPageScope::Current()) ++page->savedPictures;
  SysPrint(u"_SavePicture " + name + u" OK ");
  return name;
}

BOOL CKvtSvAuto::PutScaleBar(int header, int barWidth, int barHeight) {
  if (!m_pResponse) return FALSE;
  if (barWidth < 1 || barHeight < 1 || barWidth > 16000 || barHeight > 16000) return FALSE;
  const double scale = GetCurrentMgr() ? CalcScaleDenomi() : 0.0;
  PictureSurface surface;
  if (surface.Create(barWidth, barHeight, nullptr) != PictureSurface::kCreated) return FALSE;
  RECT frame{barWidth / 4, 0, barWidth * 3 / 4, barHeight};
  HxScaleBar bar;
  bar.SetValid(TRUE);
  bar.Draw(surface.Canvas().Aliased(), frame, scale / 1000.0 / kPixelsPerMm, 96, nullptr);
  std::unique_ptr<KvtImage> image(surface.TakeImage(8));
  std::vector<BYTE> bytes;
  if (!image || !AutoEncodeDib(KvtImage::GetDib(image.get()), false, kScaleBarPngOption, 0, 0, bytes)) return FALSE;
  return WriteToResponse(m_pResponse, bytes, header, u"image/png");
}

void ServerSweepTempFolders() {
  using std::chrono::minutes;
  const int pictureAge = HxConfGetInt(u"SvApp", u"SavedPictureMaxAgeMinutes", 0);
  const int sessionAge = HxConfGetInt(u"SvApp", u"SessionFileMaxAgeMinutes", 0);
  for (const std::string& folder : HxRoadTempFolders()) {
    ServerRemoveOlderThan(
        folder, [](const std::string& name) { return IsPictureTempName(name) || HxIsSaveTempName(name); }, minutes(1));
    if (pictureAge > 0) UncountSavedPictures(folder, ServerRemoveOlderThan(folder, IsSavedPictureName, minutes(pictureAge)));
    if (sessionAge > 0)
      ServerRemoveOlderThan(folder, [](const std::string& name) { return name.ends_with(".qshp"); },
                            minutes(sessionAge));
  }
}
