// The settings a map painter reads when it is made (section "SystemEnvMgr",
// and Mode of section ScaleBar). They are read through HxConf and kept per
// version of the settings (HxConfVersion), so a painter made while the
// settings in use stay copies them, and settings taken anew count for the
// next painter.
#pragma once

#include "platform/win/WinTypes.h"

struct KvtPaintSettings {
  int m_nLogPointAdj = 0;
  int m_nFixPitchAdj = 1;
  COLORREF m_clrSym = 0xFFFFFFFF, m_clrSym500 = 0xFFFFFFFF, m_clrSym1000 = 0xFFFFFFFF, m_clrSym2500 = 0xFFFFFFFF;
  int m_bSymFixWidth = 0;
  double m_fSymWidthFactor = 1.0;
  COLORREF m_clrWvecFont = 0x80000000;
  int m_bMultiArcId = 0;
  int m_nCjbkDpi = 150;
  int m_bFastPaint = 1;
  int m_bFastPrint = 1;
  int m_bFastPolFill = 1;
  int m_bNoMaskBlt = 0;
  int m_nMaxPolChildFill = 30000;
  int m_bFastChildProc = 0;
  int m_bCompassGamma = 0;
  int m_nImageUltraFine = 3;
  int m_bSemiCoordConv = 1;
  int m_bNullPenHideArrow = 0;
  int m_nPolSymMode = 0;
  int m_bTextNonAntialiased = 0;
  int m_nDefaultTextAlign = 0;
  int m_bLfHeightFloor = 1;
  int m_bHatchMagOff = 1;
  int m_nHMeshTextPX = 35, m_nHMeshTextPY = 20;
  int m_nMaxImageSize = 64;
  int m_nMaxImageSize2 = 16;
  int m_nMaxImageSize3 = 4;
  int m_nMaxImageLogPixels = 0;
  int m_nMaxWMSpx = 900;
  int m_bWMTSGdiP = 0;
  double m_fBkPicResoFactor = 1.0;
  double m_fCCTH = 1.5, m_fSFONT = 0.8, m_fHMARGIN = 0.75, m_fVMARGIN = 0.25, m_fOVMARGIN1 = 0.1,
         m_fOVMARGIN2 = 0.9;
  int m_nAACutMode = 0, m_bAANoCut = 0;
  int m_bCheckKill = 1;
  int m_bCheckPeek = 1;
  int m_nScaleBarMode = 0;
  int m_bDrawPatRect = 1;
  int m_bLineSymbolGdip = 1;  // handed to the line-symbol library by Load

  // Reads the settings, or copies them when the settings file is as it was,
  // and hands the line-symbol library its GDI+ switch.
  void Load();

private:
  void LoadValues();
  void Read();
};
