// The attribute answers: inquiry HTML exactly as pages receive it (and
// escaped where project data could break out of it), the text dump, the
// template language with pictures turned into temporary files and links,
// related files kept inside the project's folders, and tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AutoTestKit.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "server/AttrAnswers.h"

using namespace autotest;
namespace fs = std::filesystem;

namespace {

enum Field { kName, kNote, kDoc, kPhoto };

// A project of one point layer "Cities" saved in its own folder, with a
// table of four text fields: name, note, doc (names related files) and photo.
struct AttrFixture {
  explicit AttrFixture(const std::string& name) : dir(TempDir(name)) {
    layer = new KvtLayer;
    layer->SetTitle(u"Cities");
    layer->SetCoordType(1);
    layer->SetBounds(_FRECT(0, 0, 1000, 750));
    layer->SetScaleDenomi(25000);
    table = layer->GetDb(KIND_PNT);
    for (const char16_t* field : {u"name", u"note", u"doc", u"photo"}) table->AddFieldNamed(kFtString, field, 0, 16);
    table->GetField(kDoc)->Flags |= kFieldRelation;
    table->GetField(kName)->Qdisp = 1;
    LayerBuilder b(*layer);
    point = b.Pnt(500, 400);
    table->SetText(kName, point, u"Alpha");
    table->SetText(kNote, point, u"one\ntwo\\nthree");
    table->SetText(kDoc, point, u"docs\\a.pdf");
    table->SetText(kPhoto, point, u"\"photo 1.jpg\"");
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    int error = 0;
    EXPECT_TRUE(project.Save(U16(dir + "/attr.kvt"), &error)) << error;
    fs::create_directories(dir + "/temp");
    q.project = &project;
    q.scaleDenomi = 25000;
    q.tempFolder = U16(dir + "/temp");
    q.tempFiles = &temps;
    hit.ID = point;
    hit.LayerID = layer->GetId();
    hit.Kind = KIND_PNT;
    hit.Pos = _FPOINT(500, 400);
  }
  _ITEMID Item() const {
    _ITEMID item;
    item.Type = KIND_PNT;
    item.LayerID = layer->GetId();
    item.ID = point;
    return item;
  }
  void WritePicture(const std::string& name, int w, int h) {
    KvtImage image;
    ASSERT_TRUE(KvtImage::Create(&image, w, h, 24, 0, nullptr, 0));
    ASSERT_TRUE(image.Save(U16(dir + "/" + name)));
  }
  std::string dir;
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  KvtDb* table = nullptr;
  int point = 0;
  AttrQuery q;
  std::vector<std::u16string> temps;
  _HITITEM hit;
};

std::u16string Row(const std::u16string& name, const std::u16string& cell) {
  return u"<tr><td>" + name + u"</td><td>" + cell + u"</td></tr>\r\n";
}

const std::u16string kHeader =
    u"<table class=\"KvtAttr\" cellspacing=\"2\" cellpadding=\"2\" border=\"1\" width=\"100%%\">\r\n";

// A field `name` of `type` that links its values to the "Value" field of
// the records of table `linked` whose "Key" equals them; its index.
int AddLinkField(KvtDb& table, int type, const char16_t* name, const char16_t* linked) {
  auto* field = new KvtDbField(type);
  KvtCopyFixedText(field->Name, 256, name);
  field->Link.Status = 1;
  KvtCopyFixedText(field->Link.DbName, 256, linked);
  KvtCopyFixedText(field->Link.KeyField, 256, u"Key");
  KvtCopyFixedText(field->Link.MapField, 256, u"Value");
  table.InsertField(field);
  return table.GetFieldCount() - 1;
}

}  // namespace

TEST(AttrAnswers, InquiryHtmlTableAsPagesReceiveIt) {
  AttrFixture f("attr-html");
  std::u16string html, title;
  ASSERT_EQ(MakeInqHtml(f.q, {f.hit}, html, title), 1);
  EXPECT_EQ(title, u"Cities");
  const std::u16string link = u"getfile.ashx?rel=1&id=" + U16(std::to_string(f.point)) +
                              u"&layerid=" + U16(std::to_string(f.layer->GetId())) + u"&type=4&sid=0&field=2";
  EXPECT_EQ(html, kHeader + u"<tbody>" + Row(u"name", u"Alpha") + Row(u"note", u"one<br>two<br>three") +
                      Row(u"doc", u"<a href='" + link + u"'>docs\\a.pdf</a>") +
                      Row(u"photo", u"&quot;photo 1.jpg&quot;") + u"</tbody></table>\r\n");

  // Project data that would break out of the table or the link is escaped.
  f.table->SetText(kName, f.point, u"<script>alert(1)</script>");
  f.table->SetText(kDoc, f.point, u"http://x/'onmouseover='y");
  html.clear();
  MakeInqHtml(f.q, {f.hit}, html, title);
  EXPECT_EQ(html.find(u"<script>"), std::u16string::npos);
  EXPECT_NE(html.find(u"&lt;script&gt;"), std::u16string::npos);
  EXPECT_EQ(html.find(u"'onmouseover='"), std::u16string::npos);
  EXPECT_NE(html.find(u"<a href='http://x/"), std::u16string::npos);
  // A field hidden from inquiries has no row.
  f.table->GetField(kNote)->Hide[1] = 1;
  html.clear();
  MakeInqHtml(f.q, {f.hit}, html, title);
  EXPECT_EQ(html.find(u"<td>note</td>"), std::u16string::npos);
}

TEST(AttrAnswers, InquiryAnswersAtAPoint) {
  AttrFixture f("attr-inq");
  f.q.mapPerPixelX = f.q.mapPerPixelY = 1.0;
  const std::u16string full = AttrInqStrEx(f.q, 0, 502, 401, 0, 0, 0);
  EXPECT_EQ(full.substr(0, 15), u"500\t400\tCities\t");
  EXPECT_EQ(full.substr(15, kHeader.size()), kHeader);
  const std::u16string shortForm = AttrInqStrEx(f.q, KIND_PNT, 502, 401, -1, 1, 0);
  EXPECT_EQ(shortForm.substr(0, 7 + kHeader.size()), u"Cities\t" + kHeader);
  EXPECT_EQ(AttrInqStrEx(f.q, 0, 900, 100, 0, 0, 0), u"");
  EXPECT_EQ(AttrInqStrEx(f.q, KIND_POL, 502, 401, 0, 0, 0), u"");
  EXPECT_EQ(AttrInqStrEx(f.q, 0, 502, 401, 0, 0x100, 0),
            u"1\nCities\t4\tname\tAlpha\tnote\tone\ntwo\\nthree\tdoc\tdocs\\a.pdf\tphoto\t\"photo 1.jpg\"");
  AttrQuery none;
  EXPECT_EQ(AttrInqStrEx(none, 0, 502, 401, 0, 0, 0), u"");
}

TEST(AttrAnswers, TemplateLanguage) {
  AttrFixture f("attr-template");
  const _ITEMID item = f.Item();
  std::vector<std::u16string> pictures;
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"<b>@{name}</b>", u"<b>Alpha</b>"},
      {u"@[name]\t!", u"Alpha!"},                    // tabs dropped
      {u"@{name$1}|@{name$2}", u"Alpha|"},           // one value only
      {u"@{nothing}", u"-"},
      {u"@$ID$ @$DbType$ @$Unknown$x", nullptr},
      {u"@$NextLayer$Cities$@{name}", u"Alpha"},
      {u"@$NextLayer$Roads$@{name}", u"-"},
      {u"a@b@", u"a@b@"},
      {u"@{name", u"Alpha"},                         // to the end of the text
  };
  for (const Case& c : cases) {
    const std::u16string got = ExpandAttrTemplate(c.text, {item}, f.q.tempFolder, &pictures, kTemplateEscape);
    if (c.expected) EXPECT_EQ(got, c.expected) << Utf8(c.text);
    else EXPECT_EQ(got, U16(std::to_string(f.point)) + u" 4 x");
  }
  EXPECT_EQ(ExpandAttrTemplate(u"@{name}\t", {}, f.q.tempFolder, &pictures, 1), u"@{name}\t");
  // Quotes and backslashes are doubled for scripts; markup is escaped.
  f.table->SetText(kName, f.point, u"say \"hi\" \\ <script>");
  EXPECT_EQ(ExpandAttrTemplate(u"@{name}", {item}, f.q.tempFolder, &pictures, kTemplateEscape),
            u"say \"\"hi\"\" \\\\ &lt;script&gt;");
  EXPECT_EQ(ExpandAttrTemplate(u"@{name}", {item}, f.q.tempFolder, &pictures, 0), u"say \"hi\" \\ &lt;script&gt;");
  EXPECT_TRUE(pictures.empty());
}

// "$n" takes value n of a linked field's values: three records in a row of
// the linked table share the key, so @{kin$2} is the second of them and
// @{kin$5} nothing; without "$" the field reads as the links give it.
TEST(AttrAnswers, ValueNumbersOfALinkedField) {
  AttrFixture f("attr-linked");
  KvtDb linked;
  linked.SetTitle(u"AttrLinkedKin");
  linked.AddFieldNamed(kFtString, u"Key", 0, 16);
  linked.AddFieldNamed(kFtString, u"Value", 0, 16);
  linked.AddRecords(4, -1);
  const char16_t* rows[][2] = {{u"1", u"Bob"}, {u"7", u"Ann"}, {u"7", u"Cid"}, {u"7", u"Dee"}};
  for (int r = 0; r < 4; ++r) linked.SetText(0, r + 1, rows[r][0]), linked.SetText(1, r + 1, rows[r][1]);
  const int field = AddLinkField(*f.table, kFtString, u"kin", u"AttrLinkedKin");
  ASSERT_EQ(f.table->GetFieldLinkStatus(field), 2);
  f.table->SetText(field, f.point, u"7");
  std::vector<std::u16string> pictures;
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {{u"@{kin$1}", u"Ann"}, {u"@{kin$2}", u"Cid"}, {u"@[kin$3]", u"Dee"}, {u"@{kin$5}", u""},
               {u"[@{kin$4}]", u"[]"}};
  for (const auto& c : cases)
    EXPECT_EQ(ExpandAttrTemplate(c.text, {f.Item()}, f.q.tempFolder, &pictures, kTemplateEscape), c.expected)
        << Utf8(c.text);
}

// After the ten thousand numbered names of a folder are taken, a name of
// two random five-digit numbers follows.
TEST(AttrAnswers, TemporaryNamesRollOverToRandomNumbers) {
  const std::string folder = TempDir("attr-temp-names");
  for (int i = 0; i < 10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.png", i);
    std::ofstream(folder + "/" + name) << "";
  }
  const std::u16string name = MakeTempFileName(U16(folder), u".png");
  const std::string path = Utf8(name), file = path.substr(path.find_last_of("\\/") + 1);
  ASSERT_EQ(file.size(), 14u) << file;
  EXPECT_TRUE(std::all_of(file.begin(), file.begin() + 10, [](char c) { return c >= '0' && c <= '9'; })) << file;
  EXPECT_EQ(file.substr(10), ".png");
  EXPECT_TRUE(fs::exists(folder + "/" + file));  // reserved
}

TEST(AttrAnswers, TemplatePicturesBecomeTemporaryFilesAndLinks) {
  AttrFixture f("attr-picture");
  f.WritePicture("photo 1.jpg", 40, 30);
  std::vector<std::u16string> pictures;
  const std::u16string got = ExpandAttrTemplate(u"<img src='@(photo)'>", {f.Item()}, f.q.tempFolder, &pictures, 1);
  EXPECT_EQ(got, u"<img src='./getfile.ashx?tempjpeg=00000.jpg'>");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_TRUE(fs::exists(f.dir + "/temp/00000.jpg"));
  // The next picture takes the next free name.
  EXPECT_EQ(ExpandAttrTemplate(u"@(photo)", {f.Item()}, f.q.tempFolder, &pictures, 1),
            u"./getfile.ashx?tempjpeg=00001.jpg");
  // A file that is no picture is written as its path.
  f.table->SetText(kPhoto, f.point, u"notes.doc");
  std::ofstream(f.dir + "/notes.doc") << "x";
  const std::u16string path = ExpandAttrTemplate(u"@(photo)", {f.Item()}, f.q.tempFolder, &pictures, 1);
  EXPECT_NE(path.find(u"notes.doc"), std::u16string::npos);
  EXPECT_EQ(path.find(u"getfile.ashx"), std::u16string::npos);

  // A picture outside the project's folders is never copied out.
  const std::string outside = TempDir("attr-picture-outside");
  KvtImage secret;
  ASSERT_TRUE(KvtImage::Create(&secret, 8, 8, 24, 0, nullptr, 0));
  ASSERT_TRUE(secret.Save(U16(outside + "/secret.png")));
  f.table->SetText(kPhoto, f.point, U16(outside + "/secret.png").c_str());
  pictures.clear();
  EXPECT_EQ(ExpandAttrTemplate(u"@(photo)", {f.Item()}, f.q.tempFolder, &pictures, 1), U16(outside + "/secret.png"));
  EXPECT_TRUE(pictures.empty());

  EXPECT_EQ(MakeGetFileLink(u"C:\\tmp\\00003.PNG"), u"./getfile.ashx?temppng=00003.PNG");
  EXPECT_EQ(MakeGetFileLink(u"/tmp/x.gif"), u"./getfile.ashx?tempfile=x.gif");
}

TEST(AttrAnswers, PicturesAreFittedToTheLimit) {
  AttrFixture f("attr-fit");
  f.WritePicture("wide.png", 1000, 500);
  f.WritePicture("tall.png", 300, 600);
  f.WritePicture("small.png", 100, 50);
  FitAttrPictures({U16(f.dir + "/wide.png"), U16(f.dir + "/tall.png"), U16(f.dir + "/small.png")}, 256);
  struct Case {
    const char* name;
    int w, h;
  } cases[] = {{"wide.png", 256, 128}, {"tall.png", 128, 256}, {"small.png", 100, 50}};
  for (const Case& c : cases) {
    KvtImage image;
    ASSERT_TRUE(image.LoadFile(U16(f.dir + "/" + c.name)));
    EXPECT_EQ(image.GetWidth(), c.w) << c.name;
    EXPECT_EQ(KvtImage::GetHeight(&image), c.h) << c.name;
  }
}

TEST(AttrAnswers, RelatedFilesStayInsideTheProjectsFolders) {
  AttrFixture f("attr-rel");
  fs::create_directories(f.dir + "/docs");
  std::ofstream(f.dir + "/docs/a.pdf") << "%PDF";
  f.table->SetText(kDoc, f.point, u"docs/a.pdf");
  const std::u16string found = GetRelFilePath(f.q, f.point, f.layer->GetId(), KIND_PNT, 0, kDoc);
  EXPECT_EQ(fs::weakly_canonical(Utf8(found)), fs::weakly_canonical(f.dir + "/docs/a.pdf"));
  f.table->SetText(kDoc, f.point, u"/etc/hostname");
  EXPECT_EQ(GetRelFilePath(f.q, f.point, f.layer->GetId(), KIND_PNT, 0, kDoc), u"");
  f.table->SetText(kDoc, f.point, u"../../../../../../etc/hostname");
  EXPECT_EQ(GetRelFilePath(f.q, f.point, f.layer->GetId(), KIND_PNT, 0, kDoc), u"");
  EXPECT_EQ(GetRelFilePath(f.q, f.point, 999999, KIND_PNT, 0, kDoc), u"");
  EXPECT_EQ(GetRelFilePath(f.q, f.point, f.layer->GetId(), KIND_PNT, 0, 9), u"");
}

TEST(AttrAnswers, TipsOfTheQdispFieldsWithTheirScaleWindowAndLineBreaks) {
  AttrFixture f("attr-tip");
  f.table->GetField(kNote)->Qdisp = 1;
  f.table->SetText(kNote, f.point, u"second");
  _FPOINT pos;
  std::u16string text;
  ASSERT_TRUE(FindAttrTip(f.q, _FPOINT(501, 401), 3.0, pos, text));
  EXPECT_EQ(pos, _FPOINT(500, 400));
  EXPECT_EQ(FormatAttrTipAnswer(pos, text), u"500\t400\tAlpha\nsecond");
  f.table->SetKeyInt(u"AttrTipEx", 1);
  EXPECT_EQ(MakeAttrTip(f.q, u"Alpha\nsecond", f.Item()), u"Alpha<br>second");
  EXPECT_EQ(MakeAttrTip(f.q, u"HTML:missing.html", f.Item()), u"HTML:missing.html");
  std::ofstream(f.dir + "/tip.html") << "<i>@{name}</i>";
  EXPECT_EQ(MakeAttrTip(f.q, u"HTML:tip.html", f.Item()), u"<i>Alpha</i>");
  f.table->SetKeyDouble(u"AttrTipMinScaleDenomi", 25000);
  EXPECT_EQ(MakeAttrTip(f.q, u"Alpha", f.Item()), u"Alpha");
  f.q.scaleDenomi = 50000;
  EXPECT_EQ(MakeAttrTip(f.q, u"Alpha", f.Item()), u"");
  EXPECT_EQ(MakeAttrTipMulti(f.q, {u"a", u"b"}, {f.Item(), f.Item()}), u"");
  f.q.scaleDenomi = 10000;
  EXPECT_EQ(MakeAttrTipMulti(f.q, {u"a", u"b"}, {f.Item(), f.Item()}), u"a\r\n<br>\r\nb");
  EXPECT_FALSE(FindAttrTip(f.q, _FPOINT(900, 100), 3.0, pos, text));
}

TEST(AttrAnswers, TipSourcesInTheirOrderAndTheSmallInquiryMembers) {
  AttrFixture f("attr-tip-sources");
  std::vector<int> asked;
  auto shapes = [&asked](int set, const _FPOINT&, double, _FPOINT& pos, std::u16string& text) {
    asked.push_back(set);
    if (set == 4) return 0;
    pos = _FPOINT(1.25, 2.5);
    text = u"memo";
    return 1;
  };
  EXPECT_EQ(GetAttrTipAnswer(f.q, 501, 401, 3.0, 7, shapes), u"1.25\t2.5\tmemo");
  EXPECT_EQ(asked, (std::vector<int>{4, 2}));
  EXPECT_EQ(GetAttrTipAnswer(f.q, 501, 401, 3.0, 5, shapes), u"500\t400\tAlpha");
  // A missing set ends the answer before the layers are tried.
  auto none = [](int, const _FPOINT&, double, _FPOINT&, std::u16string&) { return -1; };
  EXPECT_EQ(GetAttrTipAnswer(f.q, 501, 401, 3.0, 5, none), u"");
  EXPECT_EQ(GetAttrTipAnswer(f.q, 900, 100, 3.0, 1, none), u"");

  EXPECT_EQ(InqLayerIndex(&f.project, u"Cities"), 0);
  EXPECT_EQ(InqLayerIndex(&f.project, u"Roads"), -1);
  EXPECT_EQ(InqLayerIndex(nullptr, u"Cities"), -1);
  f.project.SetTitle(u"Town map");
  EXPECT_EQ(InqInfo(&f.project, 0, 0), u"Town map");
  EXPECT_EQ(InqInfo(&f.project, 1, 0), u"");
  EXPECT_EQ(InqInfo(&f.project, 0, 1), u"");
}

TEST(AttrAnswers, InquiryHitsKeepTheNearestTiesAndTheLayerRules) {
  AttrFixture f("attr-hits");
  LayerBuilder b(*f.layer);
  const int twin = b.Pnt(500, 400);   // the same distance as the first point
  const int farther = b.Pnt(505, 400);
  f.table->SetText(kName, twin, u"Twin");
  f.table->SetText(kName, farther, u"Far");
  std::vector<_HITITEM> hits;
  ASSERT_TRUE(SearchInqHits(f.q, 0, _FPOINT(500, 400), 0, hits, 0));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].ID, f.point);
  EXPECT_EQ(hits[1].ID, twin);
  // A nearest element with flag bit 3 is dropped and the next one leads.
  f.layer->ChangeFlags(KIND_PNT, f.point, 0, 8);
  hits.clear();
  ASSERT_TRUE(SearchInqHits(f.q, KIND_PNT, _FPOINT(500, 400), 0, hits, 0));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].ID, twin);
  hits.clear();
  ASSERT_TRUE(SearchInqHits(f.q, KIND_PNT, _FPOINT(505, 400), 0, hits, 0));
  EXPECT_EQ(hits[0].ID, farther);
  // A layer kept from inquiries is skipped among all layers, not when chosen.
  f.layer->SetNoAttrInq(1);
  EXPECT_EQ(AttrInqStrEx(f.q, 0, 500, 400, -1, 1, 0), u"");
  EXPECT_EQ(AttrInqStrEx(f.q, 0, 500, 400, 1, 1, 0).substr(0, 7), u"Cities\t");
  EXPECT_EQ(AttrInqStrEx(f.q, 0, 500, 400, 2, 1, 0), u"");  // no second layer
}

// The four passes of the layer tips by the project's Tip settings, and the
// layers beside the base layer only with AttrTipBk: a listing pass (5) ends
// the passes even when it lists nothing, a polygon pass (3) that finds
// nothing lets the next one run.
TEST(AttrAnswers, TipPassesAndTheLayersBesideTheBaseLayer) {
  AttrFixture f("attr-tip-passes");
  auto* extra = new KvtLayer;
  extra->SetTitle(u"Extra");
  extra->SetCoordType(1);
  extra->SetBounds(_FRECT(0, 0, 1000, 750));
  KvtDb* table = extra->GetDb(KIND_PNT);
  table->AddFieldNamed(kFtString, u"name", 0, 16);
  table->GetField(0)->Qdisp = 1;
  LayerBuilder b(*extra);
  table->SetText(0, b.Pnt(200, 200), u"Beta");
  f.project.AddLayer(extra);
  ASSERT_EQ(f.project.GetBaseLayer(), f.layer);
  KvtSysEnv& env = *f.project.GetSysEnv();

  struct Case {
    const char* name;
    int tip[4];
    int bk;
    _FPOINT at;
    bool answered;
    _FPOINT pos;
    const char16_t* text;
  } cases[] = {
      {"a point of another layer", {4, 0, 0, 0}, 1, {201, 201}, true, {200, 200}, u"Beta"},
      {"another layer without AttrTipBk", {4, 0, 0, 0}, 0, {201, 201}, false, {}, u""},
      {"the base layer without AttrTipBk", {4, 0, 0, 0}, 0, {501, 401}, true, {500, 400}, u"Alpha"},
      {"an empty listing pass ends the passes", {5, 4, 0, 0}, 1, {501, 401}, true, {0, 0}, u""},
      {"an empty polygon pass lets the next run", {3, 4, 0, 0}, 1, {501, 401}, true, {500, 400}, u"Alpha"},
      {"passes set to 0 are skipped", {0, 0, 0, 4}, 1, {501, 401}, true, {500, 400}, u"Alpha"},
      {"no pass", {0, 0, 0, 0}, 1, {501, 401}, false, {}, u""},
      {"a node pass finds no point", {2, 0, 0, 0}, 1, {501, 401}, false, {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(std::begin(c.tip), std::end(c.tip), std::begin(env.Tip));
    env.AttrTipBk = c.bk;
    _FPOINT pos(-1, -1);
    std::u16string text = u"unset";
    ASSERT_EQ(FindAttrTip(f.q, c.at, 3.0, pos, text), c.answered);
    if (!c.answered) continue;
    EXPECT_EQ(pos, c.pos);
    EXPECT_EQ(text, c.text);
  }

  // AttrTipMaxScaleDenomi: no tip text at a larger scale than 1:5000.
  f.table->SetKeyDouble(u"AttrTipMaxScaleDenomi", 5000);
  const struct {
    double scale;
    const char16_t* text;
  } scales[] = {{2500, u""}, {5000, u"Alpha"}, {10000, u"Alpha"}};
  for (const auto& s : scales) {
    f.q.scaleDenomi = s.scale;
    EXPECT_EQ(MakeAttrTip(f.q, u"Alpha", f.Item()), s.text) << s.scale;
  }
}

// The keywords that name the current documents, and "@<" paths resolved
// beside the table's, the layer's and the project's files.
TEST(AttrAnswers, TemplateKeywordsAndPaths) {
  AttrFixture f("attr-template-keys");
  fs::create_directories(f.dir + "/docs");
  std::ofstream(f.dir + "/docs/a.pdf") << "%PDF";
  std::vector<std::u16string> pictures;
  auto expand = [&](const std::u16string& text) {
    return ExpandAttrTemplate(text, {f.Item()}, f.q.tempFolder, &pictures, kTemplateEscape);
  };
  auto number = [](int value) { return U16(std::to_string(value)); };
  EXPECT_EQ(expand(u"@$LayerID$/@$DbID$/@$ProjectID$"),
            number(f.layer->GetId()) + u"/" + number(f.table->GetId()) + u"/" + number(f.project.GetId()));
  EXPECT_EQ(expand(u"@$layerid$@$AutoDeleteOff$@$UseShell$@$AutoDeleteOn$."), number(f.layer->GetId()) + u".");
  EXPECT_EQ(expand(u"[@<>]"), u"[]");
  const std::u16string found = expand(u"@<docs/a.pdf>");
  EXPECT_EQ(fs::weakly_canonical(Utf8(found)), fs::weakly_canonical(f.dir + "/docs/a.pdf")) << Utf8(found);
  EXPECT_TRUE(pictures.empty());
}

// Output bit 2 appends the records a linked field leads to, each linked
// table once for the whole answer (the first hit leading to it), with its
// caption and the record's file links naming the table.
TEST(AttrAnswers, LinkedRecordsFollowTheInquiryOnceATable) {
  AttrFixture f("attr-linked");
  auto* owners = new KvtDb;
  owners->SetTitle(u"Owners");
  owners->AddFieldNamed(kFtInteger, u"Key", 0, 16);
  owners->AddFieldNamed(kFtString, u"Value", 0, 16);
  owners->AddRecords(2, -1);
  owners->SetText(0, 1, u"7");
  owners->SetText(1, 1, u"Sato");
  owners->SetText(0, 2, u"9");
  owners->SetText(1, 2, u"Ito");
  ASSERT_NE(f.project.AddDb(owners), 0);
  const int owner = AddLinkField(*f.table, kFtInteger, u"owner", u"Owners");
  ASSERT_EQ(f.table->GetFieldLinkStatus(owner), 2);
  f.table->SetInt(owner, f.point, 7);
  LayerBuilder b(*f.layer);
  const int twin = b.Pnt(500, 400);  // at the same distance: a second hit
  f.table->SetText(kName, twin, u"Twin");
  f.table->SetInt(owner, twin, 9);

  const std::u16string plain = AttrInqStrEx(f.q, KIND_PNT, 500, 400, 0, 1, 0);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.find(u"<caption>"), std::u16string::npos) << "without bit 2 no linked records";
  const std::u16string answer = AttrInqStrEx(f.q, KIND_PNT, 500, 400, 0, 1 | 4, 0);
  ASSERT_EQ(answer.substr(0, plain.size()), plain);
  const std::u16string linked = answer.substr(plain.size());
  const std::u16string caption = u"\t" + kHeader + u"<caption>Owners</caption>\r\n<tbody>";
  EXPECT_EQ(linked.substr(0, caption.size()), caption) << Utf8(linked);
  EXPECT_NE(linked.find(Row(u"Value", u"Sato")), std::u16string::npos) << Utf8(linked);
  EXPECT_EQ(linked.find(u"Ito"), std::u16string::npos) << "the table is taken once, for the first hit";
  size_t captions = 0;
  for (size_t at = linked.find(u"<caption>"); at != std::u16string::npos; at = linked.find(u"<caption>", at + 1))
    ++captions;
  EXPECT_EQ(captions, 1u);
}

// Kind 0 tries points, nodes, arcs and polygons in this order and stops at
// the first kind with hits: a point over a polygon answers for the point.
TEST(AttrAnswers, KindZeroAnswersForThePointOverAPolygon) {
  AttrFixture f("attr-kind-zero");
  LayerBuilder b(*f.layer);
  const int pol = b.Pol({b.Arc(SquareRing(400, 300, 200))});
  ASSERT_GT(pol, 0);
  f.layer->GetDb(KIND_POL)->AddFieldNamed(kFtString, u"zone", 0, 16);
  f.layer->GetDb(KIND_POL)->SetText(0, pol, u"Park");
  EXPECT_EQ(AttrInqStrEx(f.q, 0, 500, 400, 0, 0x100, 0),
            u"1\nCities\t4\tname\tAlpha\tnote\tone\ntwo\\nthree\tdoc\tdocs\\a.pdf\tphoto\t\"photo 1.jpg\"");
  EXPECT_EQ(AttrInqStrEx(f.q, KIND_POL, 500, 400, 0, 0x100, 0), u"1\nCities\t1\tzone\tPark");
  // Away from the point only the polygon answers, also for kind 0.
  EXPECT_EQ(AttrInqStrEx(f.q, 0, 450, 350, 0, 0x100, 0), u"1\nCities\t1\tzone\tPark");
}
