// The system environment block of a project: the pick aperture, label text
// limits, symbol sizes and patterns, the units, decimals and rounding of
// written lengths, areas and heights, the map credit, symbol size limits and
// the settings of interactive views that are stored and written back. It
// travels inside the project file as a slot-table block (Read/Write).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/KvtBlockData.h"
#include "platform/win/WinTypes.h"
#include "project/KvtUnitText.h"

// Size limits of scaled symbols, stored as raw bytes.
#pragma pack(push, 1)
struct _SYMBOLSIZELIMIT {
  int32_t Size = 96;
  int32_t Reserved = 0;
  double MinSize = 0.0;   // mm; 0 or less: no minimum
  double MaxSize = 0.0;   // mm
  int32_t BelowMin = 0;   // 0 draw at the minimum, else not at all
  int32_t AboveMax = 0;   // 0 draw at the maximum, else not at all
  uint8_t Reserved2[64] = {};
};
#pragma pack(pop)
static_assert(sizeof(_SYMBOLSIZELIMIT) == 96);
static_assert(sizeof(LOGFONTW) == 92);

class COXParserElement;
class HxXmlWriter;

// An entry of the unit tables (40 bytes): the unit text, at most 15
// characters and a terminator, and its factor per metre or square metre.
#pragma pack(push, 1)
struct KvtUnitEntry {
  char16_t Text[16];
  double Factor;
};
#pragma pack(pop)
static_assert(sizeof(KvtUnitEntry) == 40);

class KvtSysEnv : public KvtBlockData {
public:
  KvtSysEnv();

  // The binary block from at most `length` bytes at the file's position; 0
  // for a short, oversized or inconsistent block, which is then left as it was.
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  // The binary form as bytes.
  std::string ToBytes() const;
  int IsEqual(const KvtSysEnv& other) const { return ToBytes() == other.ToBytes(); }
  // The <SystemEnvParams> element; the height units, the credit, the
  // picture limit, the symbol size limits, the fifth symbol size and the
  // reserved fields have no XML form and keep their values on a read.
  int WriteXml(HxXmlWriter* writer, int depth) const;
  // 0 for no element or another name (nothing changes).
  int ReadXml(const COXParserElement* element);
  // Sets LengthUnit, AreaUnit and HeightUnit from their unit texts.
  void UpdateUnitFactors();
  // The length table (eleven entries) and the area table (sixteen), in
  // table order, into `out`; the number of entries.
  static int GetLengthUnits(std::vector<KvtUnitEntry>& out);
  static int GetAreaUnits(std::vector<KvtUnitEntry>& out);

  KvtUnitSetting LengthSetting() const { return {LengthDecimal, LengthRound, LengthUnit, LengthUnitText}; }
  KvtUnitSetting AreaSetting() const { return {AreaDecimal, AreaRound, AreaUnit, AreaUnitText}; }
  KvtUnitSetting HeightSetting() const { return {HeightDecimal, HeightRound, HeightUnit, HeightUnitText}; }

  int32_t CrossHair1 = 0;
  int32_t CrossHair2 = 0;
  double MinTextSize = 1.0;
  double MaxTextSize = 50.0;
  int32_t MinTextFix = 0;
  int32_t MaxTextFix = 0;
  _SYMBOLSIZELIMIT SymbolSizeLimit;
  std::u16string Separator = u" ";
  int32_t AttrInqMode = 0;
  double MinScaleDenomi = 100.0;
  double MinScaleRate = 0.0001;
  int32_t ApertureMode = 0;
  int32_t DispAperture = 0;
  double ApertureSize = 3.0;
  int32_t RotSymbol = 1;
  int32_t RotText = 1;
  // [0] VertexMetric, [1] ArrowMetric, [2] NodeMetric, [3] PntMetric, [4] a fifth size.
  double SymbolMetric[16] = {2.5, 2.5, 2.5, 2.5, 2.5};
  // [0] VertexPattern, [1] ArrowPattern, [2] TNodePattern, [3] JNodePattern, [4] PntPattern.
  int32_t SymbolPattern[16] = {};
  int32_t LengthDecimal = 2;
  int32_t LengthRound = 0;
  double LengthUnit = 1.0;
  std::u16string LengthUnitText = u"(m)";
  int32_t AreaDecimal = 2;
  int32_t AreaRound = 0;
  double AreaUnit = 1.0;
  std::u16string AreaUnitText = u"(m2)";
  int32_t HeightDecimal = 3;
  int32_t HeightRound = 0;
  double HeightUnit = 1.0;
  std::u16string HeightUnitText = u"(m)";
  int32_t StatusBar1 = 1;
  int32_t StatusBar2 = 0;
  int32_t StatusBar3 = 0;
  int32_t StatusBar1_Decimal = 2;
  int32_t StatusBar2_Decimal = 2;
  int32_t StatusBar3_Decimal = 0;
  int32_t ReservedA = 0;
  int32_t ReservedB = 0;
  int32_t SnapFlag = 0;
  int32_t ImageDrawMode = 1;
  int32_t DrawAttrWnd = 0;
  int32_t LupeWnd = 0;
  int32_t AttrTip = 1;
  int32_t AttrTipBk = 1;
  int32_t AttrTipQShape = 1;
  int32_t Tip[4] = {4, 2, 1, 3};
  LOGFONTW TipFont;
  int32_t TipFontColor = 0;
  double MinViewScaleDenomi = 0.0;
  double MaxViewScaleDenomi = 0.0;
  int32_t ReservedC = 0;
  std::u16string CreditText;
  int32_t CreditFlags = 0;
  int32_t CreditPos = 1;
  LOGFONTW CreditFont;
  int32_t CreditColor = 0x800000;
  int32_t CreditBkColor = 0xFFFFFF;
  int32_t OpenPictureMax = 8;
  int32_t ReservedE = 0;
};
