// Field groups that the in-memory, stored and compact forms of a style entry
// share. Every form names these fields alike, so one copy serves every
// direction between them.
#pragma once

#include <algorithm>
#include <iterator>

// The drawing fields of a pen, which the compact pen holds too.
template <typename Src, typename Dst>
void CopyPenDrawFields(const Src& s, Dst& d) {
  d.Range0 = s.Range0;
  d.Range1 = s.Range1;
  d.Style = s.Style;
  d.Pattern = s.Pattern;
  d.Color = s.Color;
  d.Width = s.Width;
  d.DashCount = s.DashCount;
  d.GdiplusFlag = s.GdiplusFlag;
  d.AuroraFlag = s.AuroraFlag;
  d.Alpha = s.Alpha;
  std::copy(std::begin(s.DashStyle), std::end(s.DashStyle), d.DashStyle);
}

// The rest of a pen that its stored form carries, blocks aside.
template <typename Src, typename Dst>
void CopyPenStoredFields(const Src& s, Dst& d) {
  d.Line2D = s.Line2D;
  d.ScaleDispControl = s.ScaleDispControl;
  d.VSymbolSize = s.VSymbolSize;
  d.Factor = s.Factor;
  d.VpatFlags = s.VpatFlags;
  d.FixSize = s.FixSize;
  d.WidthCtrl = s.WidthCtrl;
  d.Gamma = s.Gamma;
  d.Alpha2 = s.Alpha2;
  d.Color2 = s.Color2;
  d.DashByWidth = s.DashByWidth;
  d.OverlayOrder = s.OverlayOrder;
  d.LineOffsetMode = s.LineOffsetMode;
  d.AuxValue = s.AuxValue;
}

// The drawing fields of a brush, which the compact brush holds too.
template <typename Src, typename Dst>
void CopyBrushDrawFields(const Src& s, Dst& d) {
  d.Range0 = s.Range0;
  d.Range1 = s.Range1;
  d.Color = s.Color;
  d.ColorTP = s.ColorTP;
  d.Pattern = s.Pattern;
  d.Alpha = s.Alpha;
  d.Mode = s.Mode;
  d.Alpha2 = s.Alpha2;
  d.Gamma = s.Gamma;
  d.GdiplusFlag = s.GdiplusFlag;
}

// The rest of a brush that its stored form carries, the image aside.
template <typename Src, typename Dst>
void CopyBrushStoredFields(const Src& s, Dst& d) {
  d.ExBrush = s.ExBrush;
  d.ImageSize = s.ImageSize;
  d.Factor = s.Factor;
  d.SizeFix = s.SizeFix;
  d.AuroraFlag = s.AuroraFlag;
  d.Reserved = s.Reserved;
  d.AuroraWidth = s.AuroraWidth;
  d.ScaleDispControl = s.ScaleDispControl;
}

// Everything of a point pattern that its stored form carries, caption and
// image aside.
template <typename Src, typename Dst>
void CopyPntPatStoredFields(const Src& s, Dst& d) {
  d.Range0 = s.Range0;
  d.Range1 = s.Range1;
  d.tpMode = s.tpMode;
  d.ColorTP = s.ColorTP;
  d.Spot[0] = s.Spot[0];
  d.Spot[1] = s.Spot[1];
  d.Factor2 = s.Factor2;
  d.OverlayOrder = s.OverlayOrder;
  d.Reserved1 = s.Reserved1;
  d.Factor = s.Factor;
  d.ImageSize = s.ImageSize;
  d.ExPat = s.ExPat;
  d.Alpha = s.Alpha;
  d.GdiplusFlag = s.GdiplusFlag;
  d.RecolorFlags = s.RecolorFlags;
  d.Reserved2 = s.Reserved2;
  d.ScaleDispControl = s.ScaleDispControl;
}
