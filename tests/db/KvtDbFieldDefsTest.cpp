// Chart and note definitions carried by a field: copies, field blocks and
// the displays that depend on them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtChartDef.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtNoteDef.h"
#include "util/HxMemFile.h"

namespace {

// Has field names and colours so that IsValid accepts it; a chart that is not valid would not be
// written to a block.
KvtChartDef PieChart() {
  KvtChartDef c;
  c.ChartKind = KvtChartDef::kPie;
  c.m_strFieldName.Add(u"人口");
  c.m_strFieldName.Add(u"世帯");
  c.m_Colors.Add(0xFF0000);
  c.m_Colors.Add(0x00FF00);
  c.Size = 12.5;
  return c;
}

// Fills the text role alone, which is enough for IsValid.
KvtNoteDef TextNote() {
  KvtNoteDef n;
  n.m_nFieldIndex[KvtNoteDef::kRoleText] = 0;
  n.m_strFieldName[KvtNoteDef::kRoleText] = u"名称";
  n.NoteRot = 30.0;
  return n;
}

int32_t Word(const std::vector<uint8_t>& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

}  // namespace

// Saving drops definitions that are not valid, so both are checked first; otherwise a missing part
// could be blamed on the block. Parts 2 and 3 of the directory belong to the chart and the note.
TEST(KvtDbFieldDefs, ChartAndNoteTravelThroughTheFieldBlock) {
  KvtDbField f(kFtChart);
  const KvtChartDef chart = PieChart();
  const KvtNoteDef note = TextNote();
  ASSERT_TRUE(chart.IsValid());
  ASSERT_TRUE(note.IsValid());
  f.SetChartDef(&chart);
  f.SetNoteDef(&note);
  ASSERT_NE(f.GetChartDef(), nullptr);
  EXPECT_TRUE(*f.GetChartDef() == chart);

  const std::vector<uint8_t> b = f.SaveToMemory();
  EXPECT_GT(Word(b, 2948 + 8 * 2), 0);  // chart part
  EXPECT_GT(Word(b, 2948 + 8 * 3), 0);  // note part
  KvtDbField g(0);
  ASSERT_EQ(g.LoadFromMemory(b.data(), b.size()), 1);
  ASSERT_NE(g.GetChartDef(), nullptr);
  ASSERT_NE(g.GetNoteDef(), nullptr);
  EXPECT_TRUE(*g.GetChartDef() == chart);
  EXPECT_EQ(g.GetNoteDef()->m_strFieldName[KvtNoteDef::kRoleText], u"名称");
  EXPECT_TRUE(g == f);

  KvtDbField copy(f);
  ASSERT_NE(copy.GetChartDef(), nullptr);
  EXPECT_TRUE(copy == f);
  KvtChartDef other = PieChart();
  other.Size = 3.0;
  // Giving the copy another chart makes the two fields differ, so the fields do not share one
  // definition.
  copy.SetChartDef(&other);
  EXPECT_FALSE(copy == f);  // the definitions' blocks differ
  // Null takes the chart away from the copy, while f still has its own.
  copy.SetChartDef(nullptr);
  EXPECT_EQ(copy.GetChartDef(), nullptr);
  EXPECT_FALSE(copy == f);
}

// The field itself accepts and holds an empty chart, but saving gives its part size 0. The block
// is then as long as that of a default field, and the chart does not come back on loading.
TEST(KvtDbFieldDefs, InvalidDefinitionsAreNotWritten) {
  KvtDbField f(kFtChart);
  KvtChartDef empty;
  f.SetChartDef(&empty);
  ASSERT_NE(f.GetChartDef(), nullptr);
  const std::vector<uint8_t> b = f.SaveToMemory();
  EXPECT_EQ(b.size(), 7364u);
  EXPECT_EQ(Word(b, 2948 + 8 * 2), 0);
}

// A bad chart does not make loading fail, unlike a bad calculation head, which returns 0. The
// directory still gives the size of the chart part, so the user text behind it is found.
TEST(KvtDbFieldDefs, ARefusedChartPartLeavesTheChartOutButReadsTheRest) {
  KvtDbField f(kFtChart);
  const KvtChartDef chart = PieChart();
  f.SetChartDef(&chart);
  f.UserText1 = u"kept";
  std::vector<uint8_t> b = f.SaveToMemory();
  const size_t chartAt = 3076;  // parts 0 and 1 are empty
  std::memset(b.data() + chartAt, 0xEE, 8);  // damage the chart's head
  KvtDbField g(0);
  ASSERT_EQ(g.LoadFromMemory(b.data(), b.size()), 1);
  EXPECT_EQ(g.GetChartDef(), nullptr);
  EXPECT_EQ(g.UserText1, u"kept");
}

TEST(KvtDbFieldDefs, NoteFieldDisplayDependsOnItsNoteDefinition) {
  KvtDbField f(kFtTextAttribB);
  const std::u16string name = FindFieldTypeEntry(kFtTextAttribB).Name;
  // The same byte is passed as the value both times, so the change in the text comes from the note
  // definition alone.
  const uint8_t any = 0;
  char16_t buffer[64];
  KvtDbField::FormatDisplay(&f, &f, &any, buffer, 64);
  // The marks after the type name show that the field has no usable note definition yet.
  EXPECT_EQ(std::u16string(buffer), name + u"??");
  const KvtNoteDef note = TextNote();
  f.SetNoteDef(&note);
  KvtDbField::FormatDisplay(&f, &f, &any, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), name);
}

TEST(KvtDbFieldDefs, Version6ChartTrailerIsReadByTheChartReader) {
  KvtDbField src(kFtChart);
  const KvtChartDef chart = PieChart();
  src.SetChartDef(&chart);
  HxMemFile chartBytes;
  // Writes from a temporary copy, so the const chart used in the comparison at the end is not
  // touched.
  KvtChartDef(chart).Write(&chartBytes);
  const auto chartLength = static_cast<int32_t>(chartBytes.GetLength());

  // This older block has a fixed part of 3124 bytes that starts with its own size. The length of
  // the chart is stored at 3012, and the chart's bytes follow directly after the fixed part.
  std::vector<uint8_t> block(3124, 0);
  const int32_t size = 3124;
  std::memcpy(block.data(), &size, 4);
  std::memcpy(block.data() + 3012, &chartLength, 4);
  block.insert(block.end(), chartBytes.GetBufferPtr(), chartBytes.GetBufferPtr() + chartLength);
  // Made after the insert, which may move the vector's memory; a pointer taken earlier could be
  // left dangling.
  CMemFile file(block.data(), static_cast<unsigned>(block.size()));
  KvtDbField g(0);
  ASSERT_TRUE(g.ReadVersion6Block(&file));
  ASSERT_NE(g.GetChartDef(), nullptr);
  EXPECT_TRUE(*g.GetChartDef() == chart);
  // The bytes belong to the vector, so the file gives them up before both are destroyed.
  file.Detach();
}

// The index is owned by one field through a unique pointer, so copying a DBLink takes over the
// definition and leaves the copy without an index.
TEST(KvtDbFieldDefs, ACopiedLinkDefinitionLeavesTheIndexWithItsField) {
  KvtDbField f(kFtInteger);
  f.Link.Status = 2;
  f.Link.Mode = 1;
  f.Link.DbId = 7;
  // sizeof counts the terminator too: seven units, 14 bytes.
  std::memcpy(f.Link.DbName, u"Owners", sizeof(u"Owners"));
  f.SetLinkIndex(std::make_unique<KvtDbLinkIndex>());
  // Kept as a plain pointer to show later that f still holds the same index object, not a new one.
  const KvtDbLinkIndex* index = f.Link.LinkIndex.get();

  DBLink copy = f.Link;
  EXPECT_EQ(copy.Status, 2);
  EXPECT_EQ(copy.Mode, 1u);
  EXPECT_EQ(copy.DbId, 7);
  EXPECT_EQ(std::u16string(copy.DbName), u"Owners");
  EXPECT_EQ(copy.LinkIndex, nullptr);
  EXPECT_EQ(f.Link.LinkIndex.get(), index);

  DBLink assigned;
  // Gives the target an index of its own, so that the assignment has something to clear.
  assigned.LinkIndex = std::make_unique<KvtDbLinkIndex>();
  assigned = f.Link;  // the definition replaces the target's, and its own index goes
  EXPECT_EQ(assigned.DbId, 7);
  EXPECT_EQ(assigned.LinkIndex, nullptr);
  EXPECT_EQ(f.Link.LinkIndex.get(), index);
}
