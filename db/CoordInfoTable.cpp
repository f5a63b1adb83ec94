// CoordInfo: the table form of a frame, one record of an attribute table
// (type, datum, two corners, resolution, zone, scale and the z transform).
// It lives with the attribute tables, which the coordinate library does not
// link.
#include "db/CoordInfoTable.h"

#include <memory>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetValue.h"
#include "util/HxWideText.h"

namespace {

enum Column : int { kType, kJgd, kX0, kY0, kX1, kY1, kHReso, kVReso, kKei, kScale, kZOffset, kZFactor, kColumns };

constexpr const char16_t* kNames[kColumns] = {u"Type",  u"JGD",   u"X0",  u"Y0",          u"X1",      u"Y1",
                                              u"HRESO", u"VRESO", u"KEI", u"ScaleDenomi", u"ZOffset", u"ZFactor"};
constexpr int kTypes[kColumns] = {kFtInteger, kFtInteger, kFtReal, kFtReal, kFtReal,    kFtReal,
                                  kFtReal,    kFtReal,    kFtInteger, kFtReal, kFtReal, kFtReal};

KvtDbFieldTemplate Template(int column) {
  KvtDbFieldTemplate t;
  t.Name = kNames[column];
  t.Type = kTypes[column];
  t.CharSize = 16;
  t.FieldSize = 64;
  return t;
}

// The columns of a table by name (field 0 and 1 by position), -1 for one it lacks.
void FindColumns(const KvtDb& table, int index[kColumns]) {
  index[kType] = 0;
  index[kJgd] = 1;
  for (int c = kX0; c < kColumns; ++c) {
    index[c] = -1;
    for (int i = 0; i < table.GetFieldCount(); ++i)
      if (HxEqualsNoCase(HxView(table.GetFieldName(i)), HxView(kNames[c]))) {
        index[c] = i;
        break;
      }
  }
}

// The corners of an axis-parallel box from two opposite corners, in corner order.
void SetBoxCorners(CoordInfoPoint qp[4], double x0, double y0, double x2, double y2) {
  qp[0].x = x0;
  qp[0].y = y0;
  qp[1].x = x0;
  qp[1].y = y2;
  qp[2].x = x2;
  qp[2].y = y2;
  qp[3].x = x2;
  qp[3].y = y0;
}

}  // namespace

KvtDb* CoordInfoWriteTable(const CoordInfo& info, const char16_t* title) {
  _COORDINFO c = info.Info();
  int type = c.CoordType;
  if (type == 3) {
    CoordInfo plane(info);
    plane.ConvertToRect(0);
    c = plane.Info();
  }
  auto table = std::make_unique<KvtDb>();
  table->SetTitle(title ? std::u16string(title) : std::u16string());
  for (int column = 0; column < kColumns; ++column)
    if (!AddFieldFromTemplate(*table, Template(column))) return nullptr;
  if (!AddRecords(*table, 1, -1)) return nullptr;

  const bool degrees = c.CoordType == 2;
  const CoordInfoPoint* qp = degrees ? c.DegQP : c.RectQP;
  int kei = 0;
  if (!degrees) kei = c.RectKei != 0 ? static_cast<int>(c.RectKei) : c.UtmZone != 0 ? static_cast<int>(c.UtmZone) + 100 : 0;
  SetInt(*table, kType, 1, type);
  SetInt(*table, kJgd, 1, c.JGD);
  SetDouble(*table, kX0, 1, qp[0].y);
  SetDouble(*table, kY0, 1, qp[0].x);
  SetDouble(*table, kX1, 1, qp[2].y);
  SetDouble(*table, kY1, 1, qp[2].x);
  SetDouble(*table, kHReso, 1, degrees ? c.HorizontalPixel : c.RectResolution.x);
  SetDouble(*table, kVReso, 1, degrees ? c.VerticalPixel : c.RectResolution.y);
  SetInt(*table, kKei, 1, kei);
  SetDouble(*table, kScale, 1, degrees ? c.DegScaleDenomi : c.RectScaleDenomi);
  SetDouble(*table, kZOffset, 1, c.Offset);
  SetDouble(*table, kZFactor, 1, c.Factor);
  table->SetModified(FALSE);
  return table.release();
}

int CoordInfoReadTable(CoordInfo& info, KvtDb* table) {
  if (!table || table->GetFieldCount() < 2 || table->GetRecordCount() < 1) return 0;
  int index[kColumns];
  FindColumns(*table, index);
  auto number = [&](int column) { return index[column] < 0 ? 0.0 : table->GetDouble(index[column], 1); };
  auto integer = [&](int column) { return index[column] < 0 ? 0 : table->GetInt(index[column], 1); };

  _COORDINFO c = info.Info();
  const int type = table->GetInt(0, 1);
  c.CoordType = static_cast<uint8_t>(type);
  c.JGD = static_cast<uint8_t>(table->GetInt(1, 1));
  // The table holds two opposite corners of an axis-parallel box: the other
  // two follow from them, whatever the frame held before.
  c.CornersFree = 0;
  if (type == 1 || type == 3) {
    SetBoxCorners(c.RectQP, number(kY0), number(kX0), number(kY1), number(kX1));
    c.RectRotated = 0;
    c.RectResolution.x = number(kHReso);
    c.RectResolution.y = number(kVReso);
    const int kei = integer(kKei);
    c.RectKei = static_cast<uint32_t>(kei > 100 ? 0 : kei);
    c.UtmZone = static_cast<uint32_t>(kei > 100 ? kei - 100 : 0);
    c.RectScaleDenomi = table->GetDouble(9, 1);  // field 9 whatever its name
  } else if (type == 2) {
    SetBoxCorners(c.DegQP, number(kY0), number(kX0), number(kY1), number(kX1));
    c.DegRotated = 0;
    c.HorizontalPixel = number(kHReso);
    c.VerticalPixel = number(kVReso);
    c.DegScaleDenomi = number(kScale);
  }
  c.Offset = number(kZOffset);
  c.Factor = number(kZFactor);
  if (type == 3) c.CoordType = 1;  // read as the plane frame it was written as
  if (!CoordInfo::IsSaneBlock(c)) return 0;
  if (type == 3) {
    CoordInfo paper;
    paper.SetData(c);
    if (!paper.ConvertToPaper()) return 0;
    info.SetData(paper.Info());
  } else {
    info.SetData(c);
  }
  return 1;
}
