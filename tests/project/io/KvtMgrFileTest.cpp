// Loading and saving a project by the file name's extension. The project
// forms themselves are stood in for by a double that writes and reads a
// fixed body, so what is checked is the choice of form, the password rule
// and the member-path rewrite after a binary load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "util/HxFileBase.h"

namespace {

namespace fs = std::filesystem;

const std::string kBody = "PROJECT-BODY";

struct FormDouble : KvtMgr {
  int binaryReads = 0, binaryWrites = 0, xmlReads = 0, xmlWrites = 0;
  std::u16string passwordAtWrite;
  // What a binary read finds in the file: members and the path pairs.
  bool addMembers = false;

  BOOL WriteBinary(CFile* file, int*, HxProgress*) override {
    ++binaryWrites;
    passwordAtWrite = GetPassword();
    file->Write(kBody.data(), static_cast<unsigned>(kBody.size()));
    return TRUE;
  }
  BOOL ReadBinary(CFile* file, int*, HxProgress*) override {
    ++binaryReads;
    std::string got(kBody.size(), '\0');
    if (file->Read(got.data(), static_cast<unsigned>(got.size())) != got.size() || got != kBody) return FALSE;
    if (addMembers) {
      for (const char16_t* path : {u"A", u"a", u"Z"}) {
        auto* layer = new KvtLayer;
        layer->SetPathName(path);
        AddLayer(layer);
      }
      AddLoadPathPair(u"A", u"B");
      AddLoadPathPair(u"B", u"C");
    }
    return TRUE;
  }
  BOOL ReadXml(const std::u16string&, int*, HxProgress*) override { return ++xmlReads, TRUE; }
  BOOL SaveXml(const std::u16string&, int*, HxProgress*, unsigned) override { return ++xmlWrites, TRUE; }
};

std::u16string U16(const fs::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ByType : public ::testing::Test {
protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kvt_bytype_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

TEST_F(ByType, FormsChosenByExtension) {
  struct Case {
    const char* name;
    int binaryWrites, xmlWrites;
  };
  const Case saves[] = {{"p.kvt", 1, 0}, {"p.KVTL", 1, 0}, {"p.other", 1, 0},
                        {"p.kvtex", 0, 1}, {"p.PSEAX", 0, 1}, {"p.fgdex", 0, 1}};
  for (const Case& c : saves) {
    FormDouble project;
    EXPECT_TRUE(project.Save(U16(dir / c.name))) << c.name;
    EXPECT_EQ(project.binaryWrites, c.binaryWrites) << c.name;
    EXPECT_EQ(project.xmlWrites, c.xmlWrites) << c.name;
  }
  FormDouble reader;
  EXPECT_TRUE(reader.LoadFile(U16(dir / "p.KVTEX")));
  EXPECT_EQ(reader.xmlReads, 1);
  EXPECT_EQ(reader.binaryReads, 0);
  EXPECT_TRUE(reader.LoadFile(U16(dir / "p.kvt")));
  EXPECT_EQ(reader.binaryReads, 1);

  // ".cmb" is refused without touching the error variable.
  std::ofstream(dir / "old.cmb") << kBody;
  int error = 77;
  EXPECT_FALSE(reader.LoadFile(U16(dir / "old.cmb"), &error));
  EXPECT_EQ(error, 77);
  EXPECT_EQ(reader.binaryReads, 1);
}

TEST_F(ByType, PasswordOnlyProtectsKvts) {
  FormDouble project;
  project.SetPassword(u"secret", 1);
  ASSERT_TRUE(project.Save(U16(dir / "clear.kvt")));
  EXPECT_EQ(project.passwordAtWrite, u"");
  EXPECT_EQ(Slurp(dir / "clear.kvt"), kBody);  // in the clear
  EXPECT_EQ(project.GetPassword(), u"secret");
  EXPECT_EQ(project.GetProtectMode(), 1);

  ASSERT_TRUE(project.Save(U16(dir / "locked.kvts")));
  EXPECT_EQ(project.GetPassword(), u"secret");
  const std::string locked = Slurp(dir / "locked.kvts");
  EXPECT_EQ(locked.find(kBody), std::string::npos);  // not readable as it is

  FormDouble wrong;
  wrong.SetPassword(u"guess", 1);
  EXPECT_FALSE(wrong.LoadFile(U16(dir / "locked.kvts")));
  FormDouble right;
  right.SetPassword(u"secret", 1);
  EXPECT_TRUE(right.LoadFile(U16(dir / "locked.kvts")));
  EXPECT_EQ(right.binaryReads, 1);
}

TEST_F(ByType, BinaryLoadRewritesMemberPathsInChain) {
  std::ofstream(dir / "map.kvt", std::ios::binary) << kBody;
  FormDouble project;
  project.addMembers = true;
  ASSERT_TRUE(project.LoadFile(U16(dir / "map.kvt")));
  EXPECT_EQ(project.GetLayerAt(0)->GetPathName(), u"C");  // A, then B
  EXPECT_EQ(project.GetLayerAt(1)->GetPathName(), u"C");  // a matches A ignoring case
  EXPECT_EQ(project.GetLayerAt(2)->GetPathName(), u"Z");
}

TEST_F(ByType, SaveWithPathMapKeepsMemberFlags) {
  FormDouble project;
  auto* layer = new KvtLayer;
  project.AddLayer(layer);
  layer->ClearModified();
  EXPECT_TRUE(project.SaveWithPathMap(U16(dir / "mapped.kvt"), {u"ROADS", u"/data/roads.nav"}, nullptr, nullptr));
  EXPECT_FALSE(layer->IsModified());
  EXPECT_EQ(project.GetStoredPathName(u"/data/roads.nav"), u"/data/roads.nav");  // the save-time map is gone
  std::vector<std::u16string> pairs;
  EXPECT_EQ(project.GetPathMap(pairs), 1);
}
