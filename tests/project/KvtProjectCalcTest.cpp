// Calculated fields of tables inside a project: the project's key list, its
// current layer, the scale and rotation of the view attached to it, lookups,
// paths and style captions, read through the services the project installs.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../db/KvtCalcTestTable.h"
#include "../util/HxTestDir.h"
#include "db/calc/KvtCalc.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

// Outcome of one evaluation. Number and text are both kept because a numeric result also has a
// text form, such as 2500 and "2500".
struct Value {
  int kind;
  double number;
  std::u16string text;
};

// Adds a calculated field (extended syntax) to the table and evaluates it
// for record 1 through the installed services.
Value Eval(KvtDb& table, const char16_t* definition) {
  // Evaluation is for record 1, so an empty table gets one record first; a table that has records
  // keeps them.
  if (table.GetRecordCount() < 1) table.SetRecordCount(1);
  // Each call adds a further field to the table, so two evaluations on the same table do not share
  // a definition.
  const int field = calctest::AddCalcField(table, definition, calctest::kX);
  KvtDbServices& services = KvtDbGetServices();
  EXPECT_EQ(services.CompileCalcField(table, field), 1);
  // Starts from values that no test expects, so an output the service leaves alone shows up as -1
  // or as the marker text.
  Value v{0, -1, u"(untouched)"};
  v.kind = services.CalcFieldValue(table, field, 1, &v.number, &v.text);
  return v;
}

KvtLayer* CalcLayer(const char16_t* title) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  return layer;
}

// Holds no state; each test builds its own projects, layers and tables.
class ProjectCalc : public ::testing::Test {};

}  // namespace

TEST_F(ProjectCalc, SystemVariablesReadTheProject) {
  // Declared ahead of the project so that it is destroyed after it, since locals go in reverse
  // order. The project's list therefore does not outlive the table it points to.
  auto owned = std::make_unique<KvtDb>();  // the project lists its tables but does not own them
  KvtDb* own = owned.get();
  KvtMgr project;
  KvtLayer* current = CalcLayer(u"Roads");
  KvtLayer* other = CalcLayer(u"Rivers");
  project.AddLayer(current);
  project.AddLayer(other);
  // $IsForeground is 1 only for tables of the base layer, so "Roads" is made the base layer and
  // "Rivers" serves as the counterexample.
  ASSERT_NE(project.SetBaseLayer(current->GetId(), 0), 0);
  project.SetViewScale(2500);
  // Negative and fractional, so a lost sign or a rounding to whole degrees would show: $ViewRot *
  // 2 has to give -61.
  project.SetViewRotation(-30.5);
  project.SetKey(u"Region", u"Kanto");
  ASSERT_NE(project.AddDb(own), 0);
  // Belongs to no project. Foreground, scale and rotation then evaluate to 0 with a numeric kind
  // and do not fail.
  KvtDb lone;

  // The same variables are asked from a layer's table, from a table listed in the project and from
  // one without a project. In the last row a text result still fills the number: $Region & '-' &
  // $DispScaleDenomi gives the text Kanto-2500 and the number 2500.
  struct Row {
    const char* where;
    KvtDb* table;
    const char16_t* definition;
    int kind;
    double number;
    const char16_t* text;  // null: not checked
  } rows[] = {
      {"current layer", current->GetDb(1), u"$IsForeground", kCalcNumberResult, 1, u"1"},
      {"other layer", other->GetDb(1), u"$IsForeground", kCalcNumberResult, 0, u"0"},
      {"project table", own, u"$IsForeground", kCalcNumberResult, 0, u"0"},
      {"no project", &lone, u"$IsForeground", kCalcNumberResult, 0, u"0"},
      {"layer", current->GetDb(1), u"$DispScaleDenomi", kCalcNumberResult, 2500, u"2500"},
      {"project table", own, u"$DispScaleDenomi", kCalcNumberResult, 2500, u"2500"},
      {"no project", &lone, u"$DispScaleDenomi", kCalcNumberResult, 0, u"0"},
      {"layer", other->GetDb(1), u"$ViewRot", kCalcNumberResult, -30.5, u"-30.5"},
      {"project table", own, u"$ViewRot * 2", kCalcNumberResult, -61, u"-61"},
      {"no project", &lone, u"$ViewRot", kCalcNumberResult, 0, u"0"},
      {"layer", current->GetDb(1), u"$Region", kCalcTextResult, 0, u"Kanto"},
      {"project table", own, u"$Region & '-' & $DispScaleDenomi", kCalcTextResult, 2500, u"Kanto-2500"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    // Copies the definition unit by unit into a narrow string for the trace, which works because
    // the definitions are ASCII.
    SCOPED_TRACE(std::string(r.definition, r.definition + std::char_traits<char16_t>::length(r.definition)));
    // Stops the test before Eval dereferences a null table.
    ASSERT_NE(r.table, nullptr);
    const Value v = Eval(*r.table, r.definition);
    EXPECT_EQ(v.kind, r.kind);
    EXPECT_DOUBLE_EQ(v.number, r.number);
    if (r.text) {
      EXPECT_EQ(v.text, r.text);
    }
  }
}

TEST_F(ProjectCalc, FollowsTheProjectWhenItChanges) {
  KvtMgr project;
  KvtLayer* a = CalcLayer(u"A");
  KvtLayer* b = CalcLayer(u"B");
  project.AddLayer(a);
  project.AddLayer(b);
  project.SetBaseLayer(a->GetId(), 0);
  EXPECT_EQ(Eval(*b->GetDb(1), u"$IsForeground").number, 0);
  // Moving the base layer from a to b flips the answer for both tables at the next evaluation: b
  // goes from 0 to 1, and a now reads 0.
  project.SetBaseLayer(b->GetId(), 0);
  EXPECT_EQ(Eval(*b->GetDb(1), u"$IsForeground").number, 1);
  EXPECT_EQ(Eval(*a->GetDb(1), u"$IsForeground").number, 0);

  // A key the project does not hold leaves the name unusable; the layer's
  // own key list comes before the project's.
  EXPECT_EQ(Eval(*a->GetDb(1), u"$Missing").kind, kCalcFail);
  project.SetKey(u"Owner", u"project");
  a->SetKey(u"Owner", u"layer");
  EXPECT_EQ(Eval(*a->GetDb(1), u"$Owner").text, u"layer");
  // b has no Owner key of its own, so the search falls through to the project's list.
  EXPECT_EQ(Eval(*b->GetDb(1), u"$Owner").text, u"project");
}

TEST_F(ProjectCalc, LayerOfAnotherProjectIsNeverCurrent) {
  KvtMgr first, second;
  KvtLayer* mine = CalcLayer(u"Mine");
  KvtLayer* theirs = CalcLayer(u"Theirs");
  first.AddLayer(mine);
  second.AddLayer(theirs);
  first.SetBaseLayer(mine->GetId(), 0);
  second.SetBaseLayer(theirs->GetId(), 0);
  KvtDbServices& services = KvtDbGetServices();
  // Each layer is the base layer of its own project, so being a base layer somewhere is not
  // enough: the service has to match the layer with the project it is given. A null project
  // answers 0.
  EXPECT_EQ(services.IsProjectBaseLayer(&first, mine), 1);
  EXPECT_EQ(services.IsProjectBaseLayer(&first, theirs), 0);
  EXPECT_EQ(services.IsProjectBaseLayer(&second, mine), 0);
  EXPECT_EQ(services.IsProjectBaseLayer(nullptr, mine), 0);
}

namespace {

// Adds an ordinary field that SetInt and SetText can fill, not a calculated one. The new field is
// the last, so its index is the count minus one.
int AddNamedCalcField(KvtDb& table, int type, const char16_t* name) {
  table.AddFieldNamed(type, name, 0, 16);
  return table.GetFieldCount() - 1;
}

// A point of the layer whose point-table record is live.
int AddLivePoint(KvtLayer& layer) {
  // Room is reserved before the count is raised and the record written. The new id is the old
  // count plus one, so the first point gets 1. The database of the point table is given the same
  // number of records; otherwise the id would have no row for the SetInt and SetText calls that
  // follow.
  layer.ReservePnts(1);
  const int id = layer.GetTableCount(KIND_PNT) + 1;
  layer.SetTableCount(KIND_PNT, id);
  layer.GetDb(KIND_PNT)->SetRecordCount(id);
  _PNT* p = layer.GetPnt(id, 1);
  p->Status = 1;
  p->SetP(_FPOINT(1, 2, 0));
  return id;
}

// "Owners": integer ID 12 in record 5 named Sato; "Codes": text key "12".
struct LookupTables {
  // A project lists these tables without owning them, so this struct has to outlive the project.
  // The test declares it first for that reason.
  std::unique_ptr<KvtDb> owners = std::make_unique<KvtDb>();
  std::unique_ptr<KvtDb> codes = std::make_unique<KvtDb>();
  std::unique_ptr<KvtDb> asking = std::make_unique<KvtDb>();
  LookupTables() {
    owners->SetTitle(u"Owners");
    const int id = AddNamedCalcField(*owners, kFtInteger, u"ID");
    const int name = AddNamedCalcField(*owners, kFtString, u"Name");
    owners->SetRecordCount(6);
    // Gives record 5 the ID 12 and the others 100 plus their number: 101 to 104 and 106. The key
    // 12 thus matches a single record that is neither the first nor the last.
    for (int r = 1; r <= 6; ++r) owners->SetInt(id, r, r == 5 ? 12 : 100 + r);
    owners->SetText(name, 5, u"Sato");
    // A name in the last record exposes a lookup that runs past its match.
    owners->SetText(name, 6, u"Other");
    codes->SetTitle(u"Codes");
    const int code = AddNamedCalcField(*codes, kFtString, u"Code");
    const int value = AddNamedCalcField(*codes, kFtString, u"Val");
    codes->SetRecordCount(2);
    // Record 1 stays blank, so a lookup that just took the first record would return empty text.
    codes->SetText(code, 2, u"12");
    codes->SetText(value, 2, u"text-12");
    asking->SetTitle(u"Asking");
  }
};

}  // namespace

TEST_F(ProjectCalc, LookupsFindRecordsByKey) {
  LookupTables t;
  KvtMgr project;
  // PLDBLookup picks its project by title, and here the title is that of the asking table's own
  // project.
  project.SetTitle(u"Main");
  ASSERT_NE(project.AddDb(t.owners.get()), 0);
  ASSERT_NE(project.AddDb(t.codes.get()), 0);
  // This table has no data that the lookups use. Being listed in the project is what lets its
  // formulas reach the other tables.
  ASSERT_NE(project.AddDb(t.asking.get()), 0);
  KvtLayer* roads = CalcLayer(u"Roads");
  project.AddLayer(roads);
  KvtDb& points = *roads->GetDb(KIND_PNT);
  const int kind = AddNamedCalcField(points, kFtInteger, u"Kind");
  const int label = AddNamedCalcField(points, kFtString, u"Label");
  const int pnt = AddLivePoint(*roads);
  points.SetInt(kind, pnt, 7);
  points.SetText(label, pnt, u"bridge");

  // The key is compared in the type of the key field: '012' becomes 12 for the integer ID and
  // finds Sato, but does not equal the text "12" in Codes. Field names match regardless of case. A
  // table, field or key that is not found gives empty text and no failure. In the layer forms the
  // number after the layer title is the element kind: 4 reaches the point table that holds the
  // key, 1 does not.
  struct Row {
    const char16_t* definition;
    const char16_t* text;
    double number;
  } rows[] = {
      {u"DBLookup('Owners', 'ID', 'Name', '12')", u"Sato", 0},
      {u"DBLookup('Owners', 'id', 'NAME', '012')", u"Sato", 0},  // read as an integer
      {u"DBLookup('Owners', 'ID', 'Name', '99')", u"", 0},
      {u"DBLookup('Owners', 'Missing', 'Name', '12')", u"", 0},
      {u"DBLookup('Nowhere', 'ID', 'Name', '12')", u"", 0},
      {u"DBLookup('Codes', 'Code', 'Val', '12')", u"text-12", 0},
      {u"DBLookup('Codes', 'Code', 'Val', '012')", u"", 0},  // texts match exactly
      {u"DBLookup('Owners', 'Name', 'ID', 'Sato')", u"12", 12},
      {u"LDBLookup('Roads', 4, 'Kind', 'Label', '7')", u"bridge", 0},
      {u"LDBLookup('Roads', 1, 'Kind', 'Label', '7')", u"", 0},
      {u"PLDBLookup('Main', 'Roads', 4, 'Kind', 'Label', '7')", u"bridge", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.definition, r.definition + std::char_traits<char16_t>::length(r.definition)));
    const Value v = Eval(*t.asking, r.definition);
    EXPECT_EQ(v.kind, kCalcTextResult);
    EXPECT_EQ(v.text, r.text);
    EXPECT_DOUBLE_EQ(v.number, r.number);
  }
}

TEST_F(ProjectCalc, ProjectLookupStaysInItsOwnTree) {
  KvtMgr mine;
  mine.SetTitle(u"Mine");
  auto* sub = new KvtMgr;
  sub->SetTitle(u"Sub");
  ASSERT_NE(mine.AddSubProject(sub), 0);
  KvtMgr other;  // another session's project
  other.SetTitle(u"Theirs");
  // Both projects get the same layer title, field names and key, so only the project title tells
  // them apart. The values differ to show which project an answer came from.
  for (KvtMgr* p : {sub, &other}) {
    KvtLayer* layer = CalcLayer(u"Secrets");
    p->AddLayer(layer);
    KvtDb& points = *layer->GetDb(KIND_PNT);
    const int key = AddNamedCalcField(points, kFtInteger, u"Key");
    const int value = AddNamedCalcField(points, kFtString, u"Value");
    const int pnt = AddLivePoint(*layer);
    points.SetInt(key, pnt, 1);
    points.SetText(value, pnt, p == sub ? u"shared" : u"private");
  }
  auto asking = std::make_unique<KvtDb>();
  // The search starts from the project that lists the asking table. Sub hangs below it and is
  // found; Theirs exists in the same process but is not part of that tree, so the result is empty.
  ASSERT_NE(mine.AddDb(asking.get()), 0);
  EXPECT_EQ(Eval(*asking, u"PLDBLookup('Sub', 'Secrets', 4, 'Key', 'Value', '1')").text, u"shared");
  EXPECT_EQ(Eval(*asking, u"PLDBLookup('Theirs', 'Secrets', 4, 'Key', 'Value', '1')").text, u"");
}

TEST_F(ProjectCalc, NamesPathsAndFilesOfTheProject) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("maps/sub"));
  // One file lies below the project's folder and the other one level above it, to tell names that
  // stay inside from names that leave.
  dir.Write("maps/sub/data.txt", "x");
  dir.Write("outside.txt", "x");
  KvtMgr project;
  project.SetTitle(u"Atlas");
  // Sets the base for relative names: with maps/atlas.prj, $PrjFolder is maps and 'sub/data.txt'
  // resolves to maps/sub/data.txt.
  project.SetPathName(dir.WPath("maps/atlas.prj"));
  KvtLayer* roads = CalcLayer(u"Roads");
  // $DBPath of a layer's table reports this path. The table added on its own has no path and
  // reports empty text.
  roads->SetPathName(dir.WPath("maps/roads.nav"));
  project.AddLayer(roads);
  auto owned = std::make_unique<KvtDb>();
  owned->SetTitle(u"Parcels");
  ASSERT_NE(project.AddDb(owned.get()), 0);
  const std::u16string maps = dir.WPath("maps");
  const std::u16string data = dir.WPath("maps/sub/data.txt");

  // For '../outside.txt', which leaves the project's folder, SearchPath hands back the name as it
  // was asked and LongPathName gives empty text. ShortPathName returns a name that is already
  // relative to the folder unchanged.
  struct Row {
    KvtDb* table;
    const char16_t* definition;
    std::u16string text;
  } rows[] = {
      {owned.get(), u"$DBTitle", u"Parcels"},
      {owned.get(), u"$PrjTitle", u"Atlas"},
      {owned.get(), u"$PrjPath", dir.WPath("maps/atlas.prj")},
      {owned.get(), u"$PrjFolder", maps},
      {owned.get(), u"$DBPath", u""},
      {roads->GetDb(1), u"$DBPath", dir.WPath("maps/roads.nav")},
      {roads->GetDb(1), u"$LayerTitle", u"Roads"},
      {owned.get(), u"SearchPath('sub/data.txt')", data},
      {owned.get(), u"LongPathName('sub/data.txt')", data},
      {owned.get(), u"SearchPath('../outside.txt')", u"../outside.txt"},
      {owned.get(), u"LongPathName('../outside.txt')", u""},
      {owned.get(), u"ShortPathName('sub/data.txt')", u"sub/data.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.definition, r.definition + std::char_traits<char16_t>::length(r.definition)));
    const Value v = Eval(*r.table, r.definition);
    EXPECT_EQ(v.kind, kCalcTextResult);
    // Only the first 255 characters count, so a result cut at that length still passes when the
    // test folder has a long path.
    EXPECT_EQ(v.text.substr(0, 255), r.text.substr(0, 255));
  }
  // A full path is accepted even outside the project's folder: SearchPath returns it as it is,
  // although the relative form of the same file was not resolved above.
  const std::u16string outside = u"SearchPath('" + dir.WPath("outside.txt") + u"')";
  EXPECT_EQ(Eval(*owned, outside.c_str()).text.substr(0, 255), dir.WPath("outside.txt").substr(0, 255));
  const std::u16string inside = u"SearchPath('" + data + u"')";
  EXPECT_EQ(Eval(*owned, inside.c_str()).text.substr(0, 255), data.substr(0, 255));
}

TEST_F(ProjectCalc, PageCountOfTiffFiles) {
  HxTestDir dir;
  {
    TIFF* tif = TIFFOpen(dir.Path("scan.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const uint8_t row[1] = {0};
    // Writes three directories, one per page. A row is 8 pixels of one 8-bit sample, which makes
    // the 8 bytes of `line`. TIFFWriteDirectory closes the page and starts an empty one, so the
    // tags have to be set again on each pass.
    for (int page = 0; page < 3; ++page) {
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      uint8_t line[8] = {};
      (void)row;
      TIFFWriteScanline(tif, line, 0, 0);
      TIFFWriteDirectory(tif);
    }
    // Has to come before the page count, which reads the file from disk.
    TIFFClose(tif);
  }
  // Starts with the mark of a little-endian TIFF but has no valid directory behind it, so the
  // count must come out as 0.
  dir.Write("broken.tif", "II*\0garbage");
  KvtMgr project;
  // Gives the bare file names below a folder to resolve against.
  project.SetPathName(dir.WPath("atlas.prj"));
  auto owned = std::make_unique<KvtDb>();
  ASSERT_NE(project.AddDb(owned.get()), 0);
  // Text behind the file name is ignored, whether a comma or a closing quote ends the name: both
  // spellings count the three pages. The damaged file and the names that are not on disk give 0.
  EXPECT_EQ(Eval(*owned, u"NumOfPage('scan.tif, 2')").number, 3);
  EXPECT_EQ(Eval(*owned, u"NumOfPage('\"scan.tif\" x')").number, 3);
  EXPECT_EQ(Eval(*owned, u"NumOfPage('broken.tif')").number, 0);
  EXPECT_EQ(Eval(*owned, u"NumOfPage('missing.tif')").number, 0);
  EXPECT_EQ(Eval(*owned, u"NumOfPage('scan.png')").number, 0);
}

namespace {

template <class Entry>
Entry CaptionedEntry(int first, int last, const char16_t* caption) {
  // Zeroes the fields not set here. Both ends of the range belong to the entry: keys 1 and 10 both
  // find the pen 1-10.
  Entry e{};
  e.Range0 = first;
  e.Range1 = last;
  SetStyleCaption(e.Caption, caption);
  return e;
}

// Style entries with captions: pens 1-10 and 11-20, brush 5, point pattern 3.
RenderParams* CaptionedStyles(const char16_t* title, const char16_t* tag) {
  // Layers and RenderCaptionEx find the set by its title. The tag is appended to each caption and
  // shows which set an answer came from, as in "Highway (system)" against "Highway".
  auto* rp = new RenderParams;
  rp->SetTitle(title);
  const std::u16string t(tag);
  const _ARCPEN pens[] = {CaptionedEntry<_ARCPEN>(1, 10, (u"Highway" + t).c_str()),
                          CaptionedEntry<_ARCPEN>(11, 20, (u"Street" + t).c_str())};
  rp->AddArcPens(pens, 2, 1);
  const _POLBRUSH brush = CaptionedEntry<_POLBRUSH>(5, 5, (u"Park" + t).c_str());
  rp->AddPolBrushes(&brush, 1, 1);
  const _PNTPAT pattern = CaptionedEntry<_PNTPAT>(3, 3, (u"Well" + t).c_str());
  rp->AddPntPats(&pattern, 1, 1);
  return rp;
}

// Puts a system project in place for the scope of a test.
struct SystemProjectScope {
  // Initialised before the constructor body runs, so it holds the project that was in place before
  // the replacement. The destructor puts it back even when an ASSERT leaves the test early.
  KvtMgr* previous = KvtMgr::GetSystemProject();
  explicit SystemProjectScope(KvtMgr* project) { KvtMgr::SetSystemProject(project); }
  ~SystemProjectScope() { KvtMgr::SetSystemProject(previous); }
};

}  // namespace

// Captions of the style entries a table's elements are drawn with: by the
// layer's style name for the table's element kind, in its project first and
// then in the system project; by a style title and entry kind for the
// extended form.
TEST_F(ProjectCalc, StyleCaptionsOfRenderKeys) {
  KvtMgr system;
  system.AddRenderParams(CaptionedStyles(u"Shared", u" (system)"));
  // Declared after `system` and so destroyed before it: the global pointer is reset while the
  // project it refers to still exists.
  SystemProjectScope scope(&system);
  KvtMgr project;
  project.AddRenderParams(CaptionedStyles(u"Roads style", u""));
  KvtLayer* roads = CalcLayer(u"Roads");
  project.AddLayer(roads);
  roads->SetRenderName(KIND_ARC, u"Roads style");
  roads->SetRenderName(KIND_POL, u"Roads style");
  roads->SetRenderName(KIND_PNT, u"Shared");  // only the system project has it
  roads->SetRenderName(KIND_NODE, u"Nowhere");
  KvtLayer* plain = CalcLayer(u"Plain");  // no style names
  project.AddLayer(plain);
  auto owned = std::make_unique<KvtDb>();
  ASSERT_NE(project.AddDb(owned.get()), 0);
  KvtLayer* lone = CalcLayer(u"Lone");  // a layer without a project
  // Names a style the system project does hold. The caption still stays empty, because a layer
  // without a project gets no style lookup at all.
  lone->SetRenderName(KIND_ARC, u"Shared");

  // Key 15 lies in pens 11-20 and gives Street, while 21 is beyond both ranges. Rows that expect
  // no caption append '|', so the result is that mark alone and still a text. In the extended form
  // kind 1 selects pens, 3 brushes, and 2 and 4 both point patterns; 0 and 5 select nothing. The
  // kind of the asking table plays no part there: the polygon table can ask for a pen.
  struct Row {
    const char* where;
    KvtDb* table;
    const char16_t* definition;
    const char16_t* text;
  } rows[] = {
      {"arc table", roads->GetDb(KIND_ARC), u"RenderCaption(15)", u"Street"},
      {"arc table", roads->GetDb(KIND_ARC), u"RenderCaption(1)", u"Highway"},
      {"arc table", roads->GetDb(KIND_ARC), u"RenderCaption(10.4)", u"Highway"},  // the key is rounded
      {"arc table", roads->GetDb(KIND_ARC), u"RenderCaption(21) & '|'", u"|"},
      {"polygon table", roads->GetDb(KIND_POL), u"RenderCaption(5)", u"Park"},
      {"polygon table", roads->GetDb(KIND_POL), u"RenderCaption(3) & '|'", u"|"},
      {"point table", roads->GetDb(KIND_PNT), u"RenderCaption(3)", u"Well (system)"},
      {"node table", roads->GetDb(KIND_NODE), u"RenderCaption(3) & '|'", u"|"},
      {"layer without style names", plain->GetDb(KIND_ARC), u"RenderCaption(1) & '|'", u"|"},
      {"project table", owned.get(), u"RenderCaption(1) & '|'", u"|"},
      {"layer without a project", lone->GetDb(KIND_ARC), u"RenderCaption(1) & '|'", u"|"},
      {"by title", owned.get(), u"RenderCaptionEx('Roads style', 1, 12)", u"Street"},
      {"by title", owned.get(), u"RenderCaptionEx('Roads style', 3, 5)", u"Park"},
      {"by title", owned.get(), u"RenderCaptionEx('Roads style', 2, 3)", u"Well"},
      {"by title", owned.get(), u"RenderCaptionEx('Roads style', 4, 3)", u"Well"},
      {"by title", owned.get(), u"RenderCaptionEx('Roads style', 5, 3) & '|'", u"|"},
      {"by title", owned.get(), u"RenderCaptionEx('Roads style', 0, 3) & '|'", u"|"},
      {"by title", owned.get(), u"RenderCaptionEx('Shared', 1, 2)", u"Highway (system)"},
      {"by title", owned.get(), u"RenderCaptionEx('Missing', 1, 2) & '|'", u"|"},
      {"by title", roads->GetDb(KIND_POL), u"RenderCaptionEx('Roads style', 1, 2)", u"Highway"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    SCOPED_TRACE(std::string(r.definition, r.definition + std::char_traits<char16_t>::length(r.definition)));
    ASSERT_NE(r.table, nullptr);
    const Value v = Eval(*r.table, r.definition);
    EXPECT_EQ(v.kind, kCalcTextResult);
    EXPECT_EQ(v.text, r.text);
  }
  // Was not added to a project, so the test has to free it.
  delete lone;
}
