/*
 * Keeps the one process-wide context that starts and stops GDI+, holds the layer's settings and
 * makes its drawing objects. Startup and Shutdown are counted: the first start reads the settings
 * and starts GDI+, and the last stop may save them before GDI+ ends. A drawing object can be made
 * only in between; its GDI+ graphics passes through Finish, which applies the process defaults and
 * then the numbered parameters. The defaults are atomics outside the context, so they outlive it.
 * One recursive lock guards creation, start, stop, loading and saving.
 */
#include "draw/HxGdiContext.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "draw/HxGdiGraphics.h"
#include "platform/gdiplus/GdipFlat.h"
#include "util/HxConf.h"

namespace G = Gdiplus;

namespace {

constexpr const char16_t* kSection = u"HxGdi";

// Recursive because the locked methods call one another: Startup holds it while Load and
// StartGdiplus take it again. It lives outside the context, so it is still there while Destroy
// deletes the object.
std::recursive_mutex& ContextLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::atomic<HxGdiContext*> g_context{nullptr};
std::atomic<int> g_smoothing{G::SmoothingModeAntiAlias};
std::atomic<int> g_textHint{G::TextRenderingHintAntiAliasGridFit};
std::atomic<int> g_compositing{G::CompositingQualityHighQuality};
std::atomic<int> g_interpolation{G::InterpolationModeHighQualityBicubic};
std::atomic<int> g_stretchCopyFirst{1};
std::atomic<int> g_consoleCodePage{0};

// The console input code page of a Linux process: UTF-8.
constexpr int kConsoleCodePage = 65001;

// Builds the settings key of a parameter: 30 gives Param30. Load and Save share it, so what one
// writes the other finds.
std::u16string ParamKey(int n) {
  std::u16string key = u"Param";
  for (char c : std::to_string(n)) key += char16_t(c);
  return key;
}

// Parameter 30 as an interpolation mode, -1 for a value that leaves the default.
int InterpolationOfParam(int v) {
  static const int kModes[4] = {G::InterpolationModeBilinear, G::InterpolationModeHighQualityBilinear,
                                G::InterpolationModeBicubic, G::InterpolationModeHighQualityBicubic};
  return v >= 0 && v <= 3 ? kModes[v] : -1;
}

// Parameter 40 as a text rendering hint, -1 for a value that leaves the default.
int TextHintOfParam(int v) {
  switch (v) {
    case 0: return G::TextRenderingHintAntiAlias;
    case 1: return G::TextRenderingHintAntiAliasGridFit;
    case 2: return G::TextRenderingHintClearTypeGridFit;
    case 8: return G::TextRenderingHintSingleBitPerPixelGridFit;
    case 9: return G::TextRenderingHintSingleBitPerPixel;
    default: return -1;
  }
}

}  // namespace

void HxGdiTrace(const char*) {}

// Presets that stay in force for parameters the settings don't name. A preset of 0, such as 41, is
// still an entry and gets saved, while a number missing from the map is not.
HxGdiContext::HxGdiContext()
    : m_params{{10, 0}, {30, 3}, {31, 1}, {32, 1}, {40, 1}, {41, 0}, {42, 24}, {43, 128}, {44, 1}} {}

HxGdiContext::~HxGdiContext() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  // With the count at 0, Shutdown goes straight to stopping GDI+, whatever starts are still open,
  // and saves nothing.
  m_startCount = 0;
  Shutdown();
}

HxGdiContext* HxGdiContext::Get() {
  // The usual case takes no lock; the acquire pairs with the release below, so a thread that sees
  // the pointer also sees the finished object. The second test under the lock keeps two threads
  // from both creating one.
  if (HxGdiContext* c = g_context.load(std::memory_order_acquire)) return c;
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  if (!g_context.load()) g_context.store(new HxGdiContext, std::memory_order_release);
  return g_context.load();
}

void HxGdiContext::Destroy() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  // The pointer is cleared before the delete, so a later Get makes a new context. Pointers handed
  // out earlier are dead from here on.
  delete g_context.exchange(nullptr);
}

int HxGdiContext::Startup() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  if (m_startCount <= 0) {
    m_startCount = 1;
    // The section is read once per version of the settings: objects that
    // start one after another with none alive between them find it read.
    const uint64_t version = HxConfVersion();
    // Version 0 always leads to a read, since it can't show that the settings are unchanged.
    if (version == 0 || version != m_loadedVersion) {
      Load();
      m_loadedVersion = version;
    }
    g_consoleCodePage = kConsoleCodePage;
    StartGdiplus();
  } else {
    ++m_startCount;
  }
  return 1;
}

void HxGdiContext::Shutdown() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  // Three starts need three stops: the count goes 3, 2, 1, and the third call saves and stops
  // GDI+. A call at 0 reaches StopGdiplus too, which finds its tokens cleared and does nothing.
  if (m_startCount >= 2) {
    --m_startCount;
    return;
  }
  if (m_startCount == 1 && SaveOnShutdown == 1) Save();
  m_startCount = 0;
  StopGdiplus();
}

void HxGdiContext::Load() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  // One read of the section for its 107 keys: every map object that starts
  // the layer again loads them.
  const HxConfValues values = HxConfGetSectionValues(kSection);
  HxGdi = HxConfSectionInt(values, u"HxGdi", 1);
  LineDraw = HxConfSectionInt(values, u"LineDraw", 0);
  PolFill = HxConfSectionInt(values, u"PolFill", 1);
  ImageDraw = HxConfSectionInt(values, u"ImageDraw", 1);
  AntiAliasFont = HxConfSectionInt(values, u"AntiAliasFont", 0);
  NoPrint = HxConfSectionInt(values, u"NoPrint", 0);
  SaveOnShutdown = HxConfSectionInt(values, u"SaveOnShutdown", 0);
  for (int i = 0; i < 100; ++i) {
    const int v = HxConfSectionInt(values, ParamKey(i).c_str(), kHxGdiParamAbsent);
    // The absent marker tells a missing key from a stored 0, so a missing key keeps its preset or
    // earlier value.
    if (v != kHxGdiParamAbsent) m_params[i] = v;
  }
  // The process-wide interpolation default follows parameter 30 from start-up on.
  const int mode = InterpolationOfParam(GetParam(30));
  if (mode >= 0) g_interpolation = mode;
}

void HxGdiContext::Save() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  // The section is emptied first, so that it holds exactly what follows.
  const std::u16string entries = HxConfGetSection(kSection);
  // Walks a copy of the section taken beforehand, so removing keys doesn't shift the text being
  // read. Lines without a name before the equals sign are passed over, and a last line without a
  // line break ends at the end of the text.
  for (size_t at = 0; at < entries.size();) {
    size_t end = entries.find(u"\r\n", at);
    if (end == std::u16string::npos) end = entries.size();
    const std::u16string line = entries.substr(at, end - at);
    const size_t eq = line.find(u'=');
    if (eq != std::u16string::npos && eq > 0) HxConfWriteString(kSection, line.substr(0, eq).c_str(), nullptr);
    at = end + 2;
  }
  HxConfWriteInt(kSection, u"HxGdi", HxGdi);
  HxConfWriteInt(kSection, u"LineDraw", LineDraw);
  HxConfWriteInt(kSection, u"PolFill", PolFill);
  HxConfWriteInt(kSection, u"ImageDraw", ImageDraw);
  HxConfWriteInt(kSection, u"AntiAliasFont", AntiAliasFont);
  HxConfWriteInt(kSection, u"NoPrint", NoPrint);
  // Left out when 0, which is also what Load assumes for a missing key.
  if (SaveOnShutdown) HxConfWriteInt(kSection, u"SaveOnShutdown", SaveOnShutdown);
  for (const auto& [n, v] : m_params) HxConfWriteInt(kSection, ParamKey(n).c_str(), v);
}

// An absent parameter looks like a 0 here, and 0 is a real choice for 30 and 40, so ApplyParams
// asks the map first.
int HxGdiContext::GetParam(int n) const {
  auto it = m_params.find(n);
  return it == m_params.end() ? 0 : it->second;
}

int HxGdiContext::StartGdiplus() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  G::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  // Without its background thread GDI+ hands back a hook and an unhook function, and the program
  // has to call them itself.
  input.SuppressBackgroundThread = TRUE;
  input.SuppressExternalCodecs = FALSE;
  G::GdiplusStartupOutput output;
  uintptr_t token = 0;
  const G::Status status = G::GdiplusStartup(&token, &input, &output);
  m_lastStatus = status;
  if (status != G::Ok) {
    HxGdiTrace("GdiplusStartup failed.");
    return 0;
  }
  m_startupToken = token;
  if (output.NotificationHook) output.NotificationHook(&m_hookToken);
  m_unhook = output.NotificationUnhook;
  return 1;
}

void HxGdiContext::StopGdiplus() {
  std::lock_guard<std::recursive_mutex> hold(ContextLock());
  // The unhook must come before GdiplusShutdown. Clearing the tokens afterwards makes a second
  // stop harmless.
  if (m_hookToken && m_unhook) m_unhook(m_hookToken);
  if (m_startupToken) G::GdiplusShutdown(m_startupToken);
  m_hookToken = 0;
  m_startupToken = 0;
  m_unhook = nullptr;
}

// Stamps the current process defaults on a graphics object; changing a default later doesn't reach
// objects already made.
void HxGdiSetDefaultModes(G::Graphics* g) {
  if (!g) return;
  G::GdipSetPageUnit(g, G::UnitPixel);
  G::GdipSetSmoothingMode(g, G::SmoothingMode(g_smoothing.load()));
  G::GdipSetTextRenderingHint(g, G::TextRenderingHint(g_textHint.load()));
  G::GdipSetCompositingQuality(g, G::CompositingQuality(g_compositing.load()));
  G::GdipSetInterpolationMode(g, G::InterpolationMode(g_interpolation.load()));
}

// Runs after the defaults, so a valid parameter 30 or 40 wins over them. Parameter 32 is
// different: its lowest bit goes into a process-wide flag, replacing what SetStretchCopyFirst
// stored, each time a drawing object is made.
void HxGdiContext::ApplyParams(G::Graphics* g) const {
  if (!g) return;
  if (m_params.count(30)) {
    const int mode = InterpolationOfParam(GetParam(30));
    if (mode >= 0) G::GdipSetInterpolationMode(g, G::InterpolationMode(mode));
  }
  if (m_params.count(32)) g_stretchCopyFirst = GetParam(32) & 1;
  if (m_params.count(40)) {
    const int hint = TextHintOfParam(GetParam(40));
    if (hint >= 0) G::GdipSetTextRenderingHint(g, G::TextRenderingHint(hint));
  }
}

HxGdiGraphics* HxGdiContext::Finish(G::Graphics* g, G::Image* image, G::Image* keep) {
  HxGdiSetDefaultModes(g);
  ApplyParams(g);
  auto* object = new (std::nothrow) HxGdiGraphics(g, image, keep);
  if (!object) {
    HxGdiTrace("CreateGdiplus failed.");
    // Frees the graphics but not the image, which stays with the caller on failure;
    // CreateGraphicsOnDib depends on this.
    G::GdipDeleteGraphics(g);
  }
  return object;
}

HxGdiGraphics* HxGdiContext::CreateGraphics(HDC dc) {
  G::Graphics* g = nullptr;
  if (G::GdipCreateFromHDC(dc, &g) != G::Ok || !g) {
    HxGdiTrace("CreateGdiplus failed.");
    return nullptr;
  }
  return Finish(g, nullptr, nullptr);
}

// The mode decides which image slot of the drawing object is filled. With kNot neither is, so the
// caller still owns the image and must keep it alive while it is drawn on.
HxGdiGraphics* HxGdiContext::OnImage(G::Image* image, ImageTaken taken) {
  G::Graphics* g = nullptr;
  if (G::GdipGetImageGraphicsContext(image, &g) != G::Ok || !g) {
    HxGdiTrace("CreateGdiplus failed.");
    return nullptr;
  }
  switch (taken) {
    case ImageTaken::kAsTarget: return Finish(g, image, nullptr);
    case ImageTaken::kAsSecond: return Finish(g, nullptr, image);
    case ImageTaken::kNot: break;
  }
  return Finish(g, nullptr, nullptr);
}

HxGdiGraphics* HxGdiContext::CreateGraphicsOnImage(G::Image* image) { return OnImage(image, ImageTaken::kAsTarget); }
HxGdiGraphics* HxGdiContext::CreateGraphicsOnImageKeep(G::Image* image) { return OnImage(image, ImageTaken::kAsSecond); }
HxGdiGraphics* HxGdiContext::CreateGraphicsOver(G::Image* image) { return OnImage(image, ImageTaken::kNot); }

int HxGdiContext::GetDefaultSmoothingMode() { return g_smoothing; }
// The setters store the number unchecked, and it is cast to the GDI+ enum when the next drawing
// object is made.
void HxGdiContext::SetDefaultSmoothingMode(int mode) { g_smoothing = mode; }
int HxGdiContext::GetDefaultTextRenderingHint() { return g_textHint; }
void HxGdiContext::SetDefaultTextRenderingHint(int hint) { g_textHint = hint; }
int HxGdiContext::GetDefaultCompositingQuality() { return g_compositing; }
void HxGdiContext::SetDefaultCompositingQuality(int quality) { g_compositing = quality; }
int HxGdiContext::GetDefaultInterpolationMode() { return g_interpolation; }
void HxGdiContext::SetDefaultInterpolationMode(int mode) { g_interpolation = mode; }
int HxGdiContext::GetStretchCopyFirst() { return g_stretchCopyFirst; }
void HxGdiContext::SetStretchCopyFirst(int on) { g_stretchCopyFirst = on; }
// Gives 0 until the first Startup, then 65001.
int HxGdiContext::GetConsoleCodePage() { return g_consoleCodePage; }
