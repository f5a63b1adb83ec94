// The painter object: construction with its settings, destruction, the
// default draw order and the lookups every other part of the painter shares.
#include "render/paint/KvtPaint.h"

#include <algorithm>

#include "coord/MapViewTransform.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/style/RenderParams.h"
#include "util/HxConf.h"

namespace {
constexpr const char16_t* kEnv = u"SystemEnvMgr";
int EnvInt(const char16_t* key, int def) { return HxConfGetInt(kEnv, key, def); }
double EnvDouble(const char16_t* key, double def) { return HxConfGetDouble(kEnv, key, def); }
COLORREF EnvColor(const char16_t* key, COLORREF def) { return HxConfGetColor(kEnv, key, def); }
}  // namespace

const uint16_t KvtPaint::kDefaultDrawOrder[KvtPaint::kDefaultDrawOrderCount] = {
    41,  31,   21,   511,  1511, 33,   51,   901,  899,  301,  1301, 22,   512,  1512, 902,  311,  111,
    211, 411,  1311, 1111, 1211, 1411, 2,    1,    1001, 821,  101,  1101, 201,  401,  1201, 1401, 32,
    302, 1302, 903,  313,  113,  213,  413,  1313, 1113, 1213, 1413, 601,  604,  34,   801,  523,  321,
    121, 221,  421,  1523, 1321, 1121, 1221, 1421, 303,  1303, 9001, 9999, 304,  1304, 312,  1312, 904,
    8001, 8201, 702, 701,  703,  704,  1702, 1701, 1703, 1704, 1991, 1992, 603,  602,  8101, 8102};

KvtPaint::KvtPaint() : m_pXform(std::make_unique<MapViewTransform>()),
                       m_pXformView(std::make_unique<MapViewTransform>()) {
  ReadSettings();
}

KvtPaint::~KvtPaint() = default;

void KvtPaint::ReadSettings() {
  m_bFastPrint = EnvInt(u"FastPrint", 1);
  m_bFastPaint = EnvInt(u"FastPaint", 1);
  m_bFastPolFill = EnvInt(u"FastPolFill", 1);
  m_bNoMaskBlt = EnvInt(u"NoMaskBlt", 0);
  m_nMaxPolChildFill = EnvInt(u"MaxPolChildFill", 30000);
  m_bFastChildProc = EnvInt(u"FastChildProc", 0);
  if (KvtMgr* system = KvtMgr::GetSystemProject()) m_pSysRenderParams = system->FindRenderParams(u"System");
  m_bCompassGamma = EnvInt(u"CompassGamma", 0);
  m_bSemiCoordConv = EnvInt(u"SemiCoordConv", 1);
  m_bNullPenHideArrow = EnvInt(u"NullPenHideArrow", 0);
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
  // LineSymbolGDIP goes to the line-symbol library, which is not in this process yet.
  m_nCjbkDpi = EnvInt(u"CJBKDPI", 150);
  m_nScaleBarMode = HxConfGetInt(u"ScaleBar", u"Mode", 0);
  m_nDefaultTextAlign = EnvInt(u"DefautlTextAlign", 0);  // spelt so in the settings file
  m_bHatchMagOff = EnvInt(u"HatchMag", 0) == 0 ? 1 : 0;
  m_bLfHeightFloor = EnvInt(u"lfHeightFloor", 1);
  m_nPolSymMode = EnvInt(u"PolSymMode", 0);
}

void KvtPaint::SetDefaultDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  order.assign(kDefaultDrawOrderCount, _KvtPaintDrawOrder{});
  for (int i = 0; i < kDefaultDrawOrderCount; ++i) order[i].ID = kDefaultDrawOrder[i];
}

void KvtPaint::CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  if (order.empty()) {
    SetDefaultDrawOrder(order);
    return;
  }
  if (order.size() >= static_cast<size_t>(kDefaultDrawOrderCount)) return;
  for (int i = 0; i < kDefaultDrawOrderCount; ++i) {
    const uint16_t code = kDefaultDrawOrder[i];
    const bool present = std::any_of(order.begin(), order.end(), [&](const _KvtPaintDrawOrder& e) { return e.ID == code; });
    if (present) continue;
    _KvtPaintDrawOrder entry;
    entry.ID = code;
    order.insert(order.begin() + std::min<size_t>(static_cast<size_t>(i), order.size()), entry);
  }
}

KvtLayer* KvtPaint::BaseLayerOf(KvtMgr* project) {
  return project ? project->FindBaseLayer() : nullptr;
}

double KvtPaint::LayerScaleOf(const KvtLayer* layer) const {
  if (m_fRefScale > 0.0) return m_fRefScale;
  return layer ? layer->GetScaleDenomi() : 0.0;
}

void PaintReleaseSlots(PaintSlots& slots) {
  for (void*& slot : slots) {
    std::free(slot);
    slot = nullptr;
  }
  slots.clear();
}
