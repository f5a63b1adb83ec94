/*
 * Checks saving and loading of whole records by path: plain saves, safe saves that go through a
 * temporary name and keep a numbered copy, and copying between objects. Each test that touches the
 * disk has its own HxTestDir, and results are read back from the files or through a second record.
 * PathRecord watches the write step from inside, so the tests can see which path was opened and
 * what a failure leaves behind.
 */
#include "doc/KvtBlockData.h"

#include <gtest/gtest.h>

#include "doc/DocTestRecord.h"
#include "util/HxFileBase.h"
#include "util/HxTestDir.h"
#include "util/HxWideText.h"

namespace {

// Remembers the path it was written to, and can fail half-way.
class PathRecord : public DocTestRecord {
public:
  std::u16string writtenTo;
  bool fail = false;
  void Write(CFile* file) override {
    writtenTo = file->GetFilePath();
    DocTestRecord::Write(file);
    // Thrown after the base class has written, so the save has to clean up a file it has already
    // opened.
    if (fail) CFileException::Throw(CFileException::diskFull);
  }
};

// Adds no members, so its class is all that sets it apart from DocTestRecord when CopyFrom
// refuses.
class OtherRecord : public DocTestRecord {};

}  // namespace

TEST(KvtBlockData, SaveFileAndLoadFileRoundTrip) {
  HxTestDir dir;
  DocTestRecord in;
  in.value = 77;
  in.name = u"saved";
  EXPECT_EQ(in.SaveFile(dir.WPath("r.dat")), 1);
  DocTestRecord out;
  EXPECT_EQ(out.LoadFile(dir.WPath("r.dat")), 1);
  EXPECT_EQ(out.value, 77);
  EXPECT_EQ(out.name, u"saved");
  EXPECT_FALSE(dir.Exists("r-.dat"));
}

TEST(KvtBlockData, LoadFileOfMissingOrWrongFileFails) {
  HxTestDir dir;
  DocTestRecord out;
  EXPECT_EQ(out.LoadFile(dir.WPath("none.dat")), 0);
  // Four bytes are too few for a record: the file opens, and the load must fail on its content.
  dir.Write("short.dat", std::string("\x20\0\0\0", 4));
  EXPECT_EQ(out.LoadFile(dir.WPath("short.dat")), 0);
}

TEST(KvtBlockData, SafeSaveWritesTheTemporaryNameFirstAndMakesTheNextNumberedCopy) {
  HxTestDir dir;
  dir.Write("b.dat", "old");
  dir.Write("b$1.dat", "one");
  dir.Write("b$4.dat", "four");
  PathRecord r;
  r.value = 1;
  int number = 0;
  // Copies 1 and 4 exist, so the next number is 4 + 1 = 5 and the gap at 2 stays. The 0 passed in
  // asks for a number, which comes back through the pointer.
  EXPECT_EQ(r.SafeSave(dir.WPath("b.dat"), &number), 1);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(r.writtenTo, dir.WPath("b-.dat"));
  EXPECT_EQ(dir.Read("b$5.dat"), "old");
  EXPECT_EQ(dir.Read("b$4.dat"), "four");
  EXPECT_FALSE(dir.Exists("b-.dat"));
  DocTestRecord back;
  EXPECT_EQ(back.LoadFile(dir.WPath("b.dat")), 1);
  EXPECT_EQ(back.value, 1);
}

TEST(KvtBlockData, SafeSaveWithAGivenNumberUsesIt) {
  HxTestDir dir;
  dir.Write("c.dat", "old");
  DocTestRecord r;
  int number = 3;
  EXPECT_EQ(r.SafeSave(dir.WPath("c.dat"), &number), 1);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(dir.Read("c$3.dat"), "old");
}

TEST(KvtBlockData, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  HxTestDir dir;
  dir.Write("d.dat", "old");
  PathRecord r;
  r.fail = true;
  int number = 0;
  EXPECT_EQ(r.SafeSave(dir.WPath("d.dat"), &number), 0);
  EXPECT_EQ(dir.Read("d.dat"), "old");
  EXPECT_FALSE(dir.Exists("d-.dat"));
  EXPECT_FALSE(dir.Exists("d$1.dat"));
  EXPECT_EQ(r.WriteFile(dir.WPath("e.dat")), 0);
  EXPECT_FALSE(dir.Exists("e.dat"));
}

TEST(KvtBlockData, WriteFileIntoAMissingFolderFails) {
  HxTestDir dir;
  DocTestRecord r;
  EXPECT_EQ(r.WriteFile(dir.WPath("no/such/folder/x.dat")), 0);
  EXPECT_EQ(r.SaveFile(dir.WPath("no/such/folder/x.dat")), 0);
}

TEST(KvtBlockData, CopyFromCopiesOnlyTheSameClass) {
  DocTestRecord a;
  a.value = 9;
  a.name = u"copy me";
  DocTestRecord b;
  b.CopyFrom(a);
  EXPECT_EQ(b.value, 9);
  EXPECT_EQ(b.name, u"copy me");
  OtherRecord c;
  c.CopyFrom(a);
  EXPECT_EQ(c.value, 0);
  EXPECT_TRUE(c.name.empty());
}
