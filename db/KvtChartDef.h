// Chart definition of a Chart field: the fields whose values make a per-feature
// pie or bar chart, a colour per value, how values are scaled, the scale range
// in which charts show and the shape settings. Stored inside the field
// definition block as a 552-byte head followed by its name, index and colour
// tables; in a table's XML form as a <ChartDef> element.
#pragma once

#include "doc/KvtBlockData.h"
#include "style/ScaleDispControl.h"
#include "util/HxArray.h"

#include <cstdint>
#include <string>

class COXParserObject;
class HxXmlWriter;

class KvtChartDef : public KvtBlockData {
public:
  enum : int { kPie = 1, kBar = 2 };
  enum : int { kHeadSize = 552 };
  // How values are transformed before drawing; any other mode adds TransOffset.
  enum : int { kTransReciprocal = 1, kTransSqrt = 2, kTransLn = 3, kTransLog10 = 4 };

  KvtChartDef() = default;

  // 0 unless the kind is pie or bar and there are as many colours as names
  // (at least one); then 2 when every name has its field index, else 1.
  int IsValid() const;

  // A value as the chart draws it, by TransMode: 1/v (0 stays 0), sqrt(v),
  // ln(v), log10(v) (values of 0 or less give 0 for these three), otherwise
  // v + TransOffset.
  double TransformValue(double value) const;

  void Write(CFile* file) override;
  // Reads an image at the file's position; 0 (definition unchanged) for a
  // short or malformed one. The length is not needed: the head describes it.
  int Read(CFile* file, int length) override;

  // <ChartDef> with the settings as attributes and one <ChartField> per value
  // field (its name and colour); the field indexes are resolved again by the
  // table. ReadXml answers 1 when the element is a ChartDef.
  void WriteXml(HxXmlWriter* writer, int depth) const;
  int ReadXml(const COXParserObject* element);

  bool operator==(const KvtChartDef& other) const;

  CStringArray m_strFieldName;  // value fields by name
  HxArray<int> m_nFieldIndex;   // resolved by the table's field refresh
  HxArray<uint32_t> m_Colors;   // COLORREF with alpha in the high byte
  int ChartKind = 0;
  int TransMode = 0;
  double TransOffset = 0.0;
  double ValueFactor = 1.0;  // millimetres per value unit
  ScaleDispControl ScaleCtrl;
  double Size = 0.0;  // millimetres
  double SizeRatio = 0.7;
  int Option1 = 0;
  int Option2 = 0;
  double FrameLength = 0.2;  // millimetres
  int PieOption = 0;
  double StartAngle = 90.0;  // degrees
  double TiltAngle = 60.0;   // degrees
  int BarOption1 = 0;
  int BarOption2 = 1;
  int BarOption3 = 1;
  int BarOption4 = 0;
  double BarWidth = 5.0;    // millimetres
  double BarSpacing = 1.0;  // millimetres
};
