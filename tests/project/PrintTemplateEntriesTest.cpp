// The template entries beside the print job: templates and key tables of a
// network-linked project fetched from its file service (a loopback service
// that records what it is asked), the fallback beside the document, the
// paper size and margin sums of a template file, and the names refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "net/NetTestKit.h"
#include "project/io/NetRemoteFiles.h"
#include "net/filesvc/NetConnectParams.h"
#include "project/KvtMgr.h"
#include "project/PrintTemplateFill.h"
#include "project/PrintTemplateTestLayers.h"

namespace print_template_entries_test {

prjtest::ImageBytes Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return prjtest::ImageBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class TemplateEntries : public ::testing::Test {
protected:
  void SetUp() override {
    // A template whose content reaches left of the paper and beyond its top.
    KvtMgr templ(1);
    templ.AddLayer(NewPaperSheetLayer(u"sheet"));
    templ.SetBaseLayer(0, 1);
    KvtLayer* sheet = templ.GetLayerAt(0);
    _FPOINT a, b;
    sheet->MmToWorld(_FPOINT(-5, 10), a);
    sheet->MmToWorld(_FPOINT(100, 300), b);
    LayerBuilder(*sheet).Arc({a, b});
    templatePath = settings.Dir().Path("docs/t.kvt");
    std::filesystem::create_directories(settings.Dir().Path("docs"));
    ASSERT_TRUE(templ.Save(W(templatePath)));
    // A project that is not a template: its base layer is not on paper.
    KvtMgr plain(1);
    auto* ground = new KvtLayer;
    ground->SetTitle(u"ground");
  ground->SetCoordType(2);
  ground->SetBounds(_FRECT(139, 35, 140, 36));
    plain.AddLayer(ground);
    plain.SetBaseLayer(0, 1);
    plainPath = settings.Dir().Path("docs/plain.kvt");
    ASSERT_TRUE(plain.Save(W(plainPath)));
    // A key table of three records: "Sheet" 1, 2, 3.
    KvtDb keys;
    keys.AddFieldNamed(kFtString, u"Sheet", 0, 16);
    keys.AddRecords(3, 0);
    for (int r = 1; r <= 3; ++r) keys.SetText(0, r, W(std::to_string(r)).c_str());
    keysPath = settings.Dir().Path("docs/keys.ndv");
    ASSERT_TRUE(keys.Save(W(keysPath)));
    local.SetPathName(W(settings.Dir().Path("docs/source.kvt")));
  }

  // A project linked to a file service that serves `files` by their names.
  void Link(KvtMgr& project) {
    NetConnectParams* p = project.GetNetConnectParams(1);
    p->m_strUrl = service.Url();
    p->m_strOrgPath = u"maps/linked.kvt";
    p->m_nConnectionFlags = 0x1003;
    ASSERT_TRUE(project.IsNetLinked());
  }
  int Asked(const std::string& name) {
    int n = 0;
    for (const InetTestRequest& r : service.Requests())
      for (const auto& [key, value] : nettest::SplitForm(r.body))
        if (key == "FilePath" && value == name) ++n;
    return n;
  }

  nettest::SettingsScope settings;
  prjtest::NetRemote service;
  std::string templatePath, plainPath, keysPath;
  KvtMgr local{1};
};

TEST_F(TemplateEntries, PaperSizeAndMarginsOfAFile) {
  // The file forms give what the calls give on the template loaded from it.
  std::unique_ptr<KvtMgr> loaded = LoadTemplateProject(W(templatePath), W(templatePath));
  ASSERT_NE(loaded, nullptr);
  _FRECT expected, size;
  ASSERT_EQ(GetTemplatePaperSize(*loaded, expected), 1);
  EXPECT_GT(expected.x2, 0);
  EXPECT_GT(expected.y2, 0);
  ASSERT_EQ(GetTemplatePaperSizeOfFile(W(templatePath), size), 1);
  EXPECT_DOUBLE_EQ(size.x2, expected.x2);
  EXPECT_DOUBLE_EQ(size.y2, expected.y2);
  double want[4] = {}, m[4] = {};
  ASSERT_EQ(ReadPageMargins(*loaded, want), 1);
  EXPECT_GT(want[0], 0);  // the arc reaches left of the paper
  ASSERT_EQ(ReadPageMarginsOfFile(W(templatePath), m), 1);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(m[i], want[i]) << i;
  double w = 0, h = 0;
  GetPageMarginSumsOfFile(W(templatePath), w, h);
  EXPECT_DOUBLE_EQ(w, want[0] + want[2]);
  EXPECT_DOUBLE_EQ(h, want[1] + want[3]);
  // A relative name is the caller's, taken from the working folder.
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(settings.Dir().Path("docs"));
  EXPECT_EQ(GetTemplatePaperSizeOfFile(u"t.kvt", size), 1);
  std::filesystem::current_path(working);

  // Not a template, missing, or named with a ".." step or a web address: nothing.
  const std::string dotted = settings.Dir().Path("docs/../docs/t.kvt");
  for (const std::u16string& bad : {W(plainPath), W(settings.Dir().Path("docs/none.kvt")), W(dotted),
                                    std::u16string(u"http://127.0.0.1/t.kvt"), std::u16string()}) {
    SCOPED_TRACE(std::string(bad.begin(), bad.end()));
    _FRECT r(1, 2, 3, 4);
    EXPECT_EQ(GetTemplatePaperSizeOfFile(bad, r), 0);
    double mm[4] = {9, 9, 9, 9};
    EXPECT_EQ(ReadPageMarginsOfFile(bad, mm), 0);
    EXPECT_EQ(mm[0] + mm[1] + mm[2] + mm[3], 0);
    double sw = 9, sh = 9;
    GetPageMarginSumsOfFile(bad, sw, sh);
    EXPECT_EQ(sw + sh, 0);
  }
}

TEST_F(TemplateEntries, LocalProjectsFindTheirFilesBesideTheDocument) {
  std::unique_ptr<KvtMgr> templ = LoadTemplateProjectFrom(u"t.kvt", local);
  ASSERT_NE(templ, nullptr);
  _FRECT size;
  EXPECT_EQ(GetTemplatePaperSize(*templ, size), 1);
  EXPECT_EQ(LoadTemplateProjectFrom(u"plain.kvt", local), nullptr);
  EXPECT_EQ(LoadTemplateProjectFrom(u"../docs/t.kvt", local), nullptr);

  std::unique_ptr<KvtDb> keys = LoadTemplateKeyDbFrom(u"keys.ndv", 2, local, local);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->GetTextString(0, 0), u"2");
  // A record the table lacks: the table is kept, record 0 left as it was.
  keys = LoadTemplateKeyDbFrom(u"keys.ndv", 7, local, local);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->GetTextString(0, 0), u"");
  EXPECT_EQ(keys->GetInfo(0), 3);
  EXPECT_EQ(service.Requests().size(), 0u);
}

TEST_F(TemplateEntries, NetworkLinkedProjectsAskTheirFileService) {
  KvtMgr linked(1);
  linked.SetPathName(W(settings.Dir().Path("elsewhere/linked.kvt")));
  Link(linked);
  service.Put("remote.kvt", Bytes(templatePath));
  service.Put("plain.kvt", Bytes(plainPath));
  service.Put("rkeys.ndv", Bytes(keysPath));
  std::unique_ptr<KvtMgr> templ = LoadTemplateProjectFrom(u"remote.kvt", linked);
  ASSERT_NE(templ, nullptr);
  double m[4] = {};
  ASSERT_EQ(ReadPageMargins(*templ, m), 1);
  EXPECT_GT(m[0], 0);
  EXPECT_EQ(Asked("remote.kvt"), 1);
  // A project that is no template, a missing file and a ".." name: nothing;
  // the ".." name is not even asked for.
  EXPECT_EQ(LoadTemplateProjectFrom(u"plain.kvt", linked), nullptr);
  EXPECT_EQ(LoadTemplateProjectFrom(u"none.kvt", linked), nullptr);
  EXPECT_EQ(Asked("none.kvt"), 1);
  const size_t before = service.Requests().size();
  EXPECT_EQ(LoadTemplateProjectFrom(u"../remote.kvt", linked), nullptr);
  EXPECT_EQ(service.Requests().size(), before);

  // Key tables: the service first; the first project lacks the table, the second has it.
  std::unique_ptr<KvtDb> keys = LoadTemplateKeyDbFrom(u"rkeys.ndv", 3, local, linked);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->GetTextString(0, 0), u"3");
  EXPECT_EQ(Asked("rkeys.ndv"), 1);
  // Not on the service: the table beside the project's document is taken.
  KvtMgr linkedLocal(1);
  linkedLocal.SetPathName(W(settings.Dir().Path("docs/other.kvt")));
  Link(linkedLocal);
  keys = LoadKeyDbFrom(u"keys.ndv", linkedLocal);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(Asked("keys.ndv"), 1);
  EXPECT_EQ(keys->GetInfo(0), 3);
}

}  // namespace print_template_entries_test
