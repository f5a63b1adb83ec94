// The process-wide context of the GDI+ drawing layer: the switches and
// numbered parameters of the settings section "HxGdi", the count of GDI+
// users, GDI+ start and stop, and the factory of drawing objects, each set up
// with the process-wide default modes and the parameters.
//
// Settings (section "HxGdi"): "HxGdi" master switch (1), "LineDraw" (0),
// "PolFill" (1), "ImageDraw" (1), "AntiAliasFont" (0), "NoPrint" (0),
// Param0..Param99 (absent or -9999999: unchanged), and "SaveOnShutdown"
// (0): only when it is 1 does the last Shutdown write the section back; a
// server never rewrites its own settings otherwise.
#pragma once

#include <cstdint>
#include <map>

#include "platform/gdi/GdiTypes.h"

namespace Gdiplus {
class Graphics;
class Image;
}  // namespace Gdiplus
class HxGdiGraphics;

// The value Param<n> keys read as when absent: such keys change nothing.
constexpr int kHxGdiParamAbsent = -9999999;

class HxGdiContext {
 public:
  HxGdiContext();
  // Sets the start count to 0 and shuts down: GDI+ is stopped when this
  // context started it; nothing is saved.
  ~HxGdiContext();
  HxGdiContext(const HxGdiContext&) = delete;
  HxGdiContext& operator=(const HxGdiContext&) = delete;

  // The process-wide context, made (not started) on the first call.
  static HxGdiContext* Get();
  // Deletes the process-wide context (the application's exit).
  static void Destroy();

  // Counts a user; the first starts GDI+ and loads the settings unless the
  // version of the settings it loaded last is still in use. Always 1.
  int Startup();
  // Drops a user; the last stops GDI+ (and saves when SaveOnShutdown is 1).
  void Shutdown();
  void Load();
  void Save();
  int IsEnabled() const { return HxGdi; }
  int GetParam(int n) const;
  bool HasParam(int n) const { return m_params.count(n) != 0; }
  int GetLastStatus() const { return m_lastStatus; }
  void SetLastStatus(int status) { m_lastStatus = status; }
  int GetStartCount() const { return m_startCount; }
  int StartGdiplus();
  void StopGdiplus();

  // New drawing objects, owned by the caller; null when one can't be made.
  HxGdiGraphics* CreateGraphics(HDC dc);
  // The drawing object takes the image and deletes it with itself.
  HxGdiGraphics* CreateGraphicsOnImage(Gdiplus::Image* image);
  HxGdiGraphics* CreateGraphicsOnImageKeep(Gdiplus::Image* image);
  // Drawing lands in the image, which stays the caller's.
  HxGdiGraphics* CreateGraphicsOver(Gdiplus::Image* image);
  // Drawing lands in the pixels of the packed DIB (24 or 32 bits).
  HxGdiGraphics* CreateGraphicsOnDib(BITMAPINFOHEADER* dib);
  // Parameters 30, 32 and 40 applied to a new graphics.
  void ApplyParams(Gdiplus::Graphics* graphics) const;

  // Process-wide defaults of new drawing objects (atomic).
  static int GetDefaultSmoothingMode();
  static void SetDefaultSmoothingMode(int mode);
  static int GetDefaultTextRenderingHint();
  static void SetDefaultTextRenderingHint(int hint);
  static int GetDefaultCompositingQuality();
  static void SetDefaultCompositingQuality(int quality);
  static int GetDefaultInterpolationMode();
  static void SetDefaultInterpolationMode(int mode);
  static int GetStretchCopyFirst();
  static void SetStretchCopyFirst(int on);
  static int GetConsoleCodePage();

  int HxGdi = 1;
  int LineDraw = 1;
  int PolFill = 1;
  int ImageDraw = 1;
  int AntiAliasFont = 1;
  int NoPrint = 0;
  int SaveOnShutdown = 0;

 private:
  enum class ImageTaken { kAsTarget, kAsSecond, kNot };
  HxGdiGraphics* OnImage(Gdiplus::Image* image, ImageTaken taken);
  HxGdiGraphics* Finish(Gdiplus::Graphics* graphics, Gdiplus::Image* image, Gdiplus::Image* keep);

  std::map<int, int> m_params;
  int m_startCount = 0;
  uint64_t m_loadedVersion = 0;  // of the settings Load read last (HxConfVersion); 0: none
  int m_lastStatus = 0;
  uintptr_t m_startupToken = 0;
  uintptr_t m_hookToken = 0;
  void (*m_unhook)(uintptr_t token) = nullptr;
};

// Page unit pixel and the four process-wide default modes, in that order.
void HxGdiSetDefaultModes(Gdiplus::Graphics* graphics);
// The layer's debug trace: the text is discarded.
void HxGdiTrace(const char* text);
