/*
 * Fills a painter's settings from the configuration and keeps one copy for the whole process,
 * tagged with the settings version it was read from. Load goes through LoadValues, which either
 * copies the cached values or calls Read and stores the result. A mutex covers that whole step, so
 * painters made on several threads share one cache.
 */
#include "render/paint/KvtPaintSettings.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "render/paint/KvtPaintServices.h"
#include "util/HxConf.h"

namespace {
constexpr const char16_t* kEnv = u"SystemEnvMgr";
int EnvInt(const char16_t* key, int def) { return HxConfGetInt(kEnv, key, def); }
double EnvDouble(const char16_t* key, double def) { return HxConfGetDouble(kEnv, key, def); }
COLORREF EnvColor(const char16_t* key, COLORREF def) { return HxConfGetColor(kEnv, key, def); }
}  // namespace

namespace {
struct SettingsCache {
  std::mutex lock;
  uint64_t version = 0;  // of the settings read; 0: none kept
  KvtPaintSettings values;
};
SettingsCache& Cache() {
  static SettingsCache cache;
  return cache;
}
}  // namespace

// The switch is handed over on cached loads too. It follows LoadValues because it needs the value
// read there, and by then the cache lock is released, so the service runs outside it.
void KvtPaintSettings::Load() {
  LoadValues();
  // The line-symbol library, when the process has one, takes its GDI+ switch.
  KvtPaintGetServices().SetLineSymbolGdiPlus(m_bLineSymbolGdip);
}

void KvtPaintSettings::LoadValues() {
  SettingsCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  uint64_t version = HxConfVersion();
  // Version 0 never counts as a match, so the keys are then read each time.
  if (version != 0 && cache.version == version) {
    *this = cache.values;
    return;
  }
  // The keys are read from one version of the settings: one taken while
  // they were read makes them be read again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Read();
    const uint64_t after = HxConfVersion();
    if (after == version) break;
    // If the version was 5 before the read and 6 after it, the loop reads again and stops once 6
    // is still current, with three reads at most.
    version = after;
  }
  cache.values = *this;
  cache.version = version;
}

void KvtPaintSettings::Read() {
  m_bFastPrint = EnvInt(u"FastPrint", 1);
  m_bFastPaint = EnvInt(u"FastPaint", 1);
  m_bFastPolFill = EnvInt(u"FastPolFill", 1);
  m_bNoMaskBlt = EnvInt(u"NoMaskBlt", 0);
  m_nMaxPolChildFill = EnvInt(u"MaxPolChildFill", 30000);
  m_bFastChildProc = EnvInt(u"FastChildProc", 0);
  m_bCompassGamma = EnvInt(u"CompassGamma", 0);
  m_bSemiCoordConv = EnvInt(u"SemiCoordConv", 1);
  m_bNullPenHideArrow = EnvInt(u"NullPenHideArrow", 0);
  // The key is a switch, but the field holds a level: any non-zero value becomes 3.
  m_nImageUltraFine = EnvInt(u"ImageUltraFine", 1) ? 3 : 0;
  m_bSymFixWidth = EnvInt(u"SymFixWidth", 0);
  m_fSymWidthFactor = EnvDouble(u"SymWidthFactor", 1.0);
  m_clrSym = EnvColor(u"SymColor", 0xFFFFFFFF);
  m_clrSym500 = EnvColor(u"SymColor500", 0xFFFFFFFF);
  m_clrSym1000 = EnvColor(u"SymColor1000", 0xFFFFFFFF);
  m_clrSym2500 = EnvColor(u"SymColor2500", 0xFFFFFFFF);
  m_bCheckKill = EnvInt(u"CheckKill", 1);
  m_bCheckPeek = EnvInt(u"CheckPeek", 1);
  m_nLogPointAdj = EnvInt(u"LogPointAdj", 0);
  m_nFixPitchAdj = EnvInt(u"FixPitchAdj", 1);
  m_nHMeshTextPX = EnvInt(u"HMeshTextPX", 35);
  m_nHMeshTextPY = EnvInt(u"HMeshTextPY", 20);
  // These three lines must stay in order, since each limit caps the next and clamp needs an upper
  // bound of at least 1. Settings of 2, 16 and 4 end as 4, 4 and 4.
  m_nMaxImageSize = std::max(4, EnvInt(u"MaxImageSize", 64));
  m_nMaxImageSize2 = std::clamp(EnvInt(u"MaxImageSize2", 16), 1, m_nMaxImageSize);
  m_nMaxImageSize3 = std::clamp(EnvInt(u"MaxImageSize3", 4), 1, m_nMaxImageSize2);
  m_nMaxImageLogPixels = EnvInt(u"MaxImageLogPixels", 0);
  m_nMaxWMSpx = EnvInt(u"MaxWMSpx", 900);
  m_bWMTSGdiP = EnvInt(u"WMTSGdiP", 0);
  m_clrWvecFont = EnvColor(u"WvecFontColor", 0x80000000);
  m_bMultiArcId = EnvInt(u"MultiArcId", 0);
  m_bDrawPatRect = EnvInt(u"DrawPatRect", 1);
  m_fBkPicResoFactor = EnvDouble(u"BkPicResoFactor", 1.0);
  m_fCCTH = EnvDouble(u"CCTH", 1.5);
  m_fSFONT = EnvDouble(u"SFONT", 0.8);
  m_fHMARGIN = EnvDouble(u"HMARGIN", 0.75);
  m_fVMARGIN = EnvDouble(u"VMARGIN", 0.25);
  m_fOVMARGIN1 = EnvDouble(u"OVMARGIN1", 0.1);
  m_fOVMARGIN2 = EnvDouble(u"OVMARGIN2", 0.9);
  m_bAANoCut = EnvInt(u"AANoCut", 0);
  m_nAACutMode = EnvInt(u"AACutMode", 0);
  m_bTextNonAntialiased = EnvInt(u"TEXT_NONANTIALIASED", 0);
  m_bLineSymbolGdip = EnvInt(u"LineSymbolGDIP", 1);
  m_nCjbkDpi = EnvInt(u"CJBKDPI", 150);
  m_nScaleBarMode = HxConfGetInt(u"ScaleBar", u"Mode", 0);
  m_nDefaultTextAlign = EnvInt(u"DefautlTextAlign", 0);  // spelt so in the settings file
  // The sense is inverted: HatchMag 0, also the default, sets the field to 1.
  m_bHatchMagOff = EnvInt(u"HatchMag", 0) == 0 ? 1 : 0;
  m_bLfHeightFloor = EnvInt(u"lfHeightFloor", 1);
  m_nPolSymMode = EnvInt(u"PolSymMode", 0);
}

