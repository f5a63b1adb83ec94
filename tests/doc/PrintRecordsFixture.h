// An ImagePrintInfo with every setting away from its default (the frame
// left as made), shared by the tests of its binary and XML forms.
#pragma once

#include "doc/ClickMapInfo.h"
#include "doc/ImagePrintInfo.h"

inline ImagePrintInfo FilledImagePrintInfo() {
  ImagePrintInfo info;
  info.SizeX = 1920;
  info.SizeY = 1080;
  info.Bits = 24;
  info.DPI = 300;
  info.iFileMode = 2;
  info.PathName = u"C:\\出力\\page.png";
  info.ReadyView = 1;
  info.PrintView = HxRotRect(1000.5, -2000.25, 300, 200);
  info.PrintView.angle = 0.5;
  info.CenterMode = 3;
  info.NextMenu = 4;
  info.LocalInfo = HxRotRect(1, 2, 3, 4);
  info.CheckAspect = 0;
  info.FrameMode = 5;
  info.FileName = u"frame.kvt";
  info.TempDbFileName = u"temp.ndv";
  info.TempDbRec = 77;
  for (int i = 0; i < ClickMapInfo::kValueCount; ++i) info.ClickMap.Values[i] = 100 + i;
  info.GeoTiffUDef = 1;
  info.CompressMode = 2;
  info.ECWRatio = 15;
  info.JpegQ = 75;
  info.NaiCompMode = 3;
  info.TpColor = 0x00123456;
  info.bTpColor = 1;
  info.WorldFile = 1;
  return info;
}
