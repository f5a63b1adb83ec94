// Memos of kinds 4 (tables) and 5 (image documents) through the readers that
// the table and image classes install.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "db/KvtMemo.h"
#include "db/KvtMemoDocs.h"
#include "support/EngineServiceAbsent.h"
#include "util/EngineServices.h"
#include "doc/KvtBase.h"
#include "util/HxFileBase.h"

namespace {

// A document whose binary image is its text.
class TextDoc : public KvtBase {
public:
  std::string text;
  // An empty document writes nothing yet reports success, which is how the tests get a memo
  // without contents.
  BOOL WriteBinary(CFile* file, int*, HxProgress*) override {
    if (!text.empty()) file->Write(text.data(), static_cast<unsigned>(text.size()));
    return TRUE;
  }
};

// Stand-ins for the table and image classes: what they read is the rest of
// the file, kept as text.
struct FakeDoc {
  std::string bytes;
  bool whole = false;
  int flags = 0;
};
std::string ReadRest(CFile* file) {
  // Reads from the current position, so bytes the caller has already consumed are not part of the
  // result.
  std::string s(static_cast<size_t>(file->GetLength() - file->GetPosition()), '\0');
  if (!s.empty()) file->Read(s.data(), static_cast<unsigned>(s.size()));
  return s;
}
FakeDoc* AsFake(const void* p) { return static_cast<FakeDoc*>(const_cast<void*>(p)); }

class FakeTables : public MemoTableReader {
public:
  KvtDb* Read(CFile* file, bool whole) override {
    std::string s = ReadRest(file);
    // A search from the end limited to position 0 is a test for the prefix. Other contents are
    // refused with null, as a real reader might refuse damaged bytes.
    if (s.rfind("TABLE", 0) != 0) return nullptr;
    return reinterpret_cast<KvtDb*>(new FakeDoc{s, whole, 0});
  }
  // The pointer is cast back first, so that the memory is released as the type it was created
  // with.
  void Delete(KvtDb* table) override { delete AsFake(table); }
  std::u16string Title(const KvtDb* table) override {
    const std::string& s = AsFake(table)->bytes;
    // Skips the five letters of TABLE; Read has made sure that they are there.
    return std::u16string(s.begin() + 5, s.end());
  }
  // Two fields and three records differ on purpose here, so exchanged outputs would be noticed.
  int FieldCount(const KvtDb*) override { return 2; }
  int RecordCount(KvtDb*) override { return 3; }
};

class FakeImages : public MemoImageReader {
public:
  int HasPicture(KvtImage* image) override { return !AsFake(image)->bytes.empty(); }
  BOOL Write(KvtImage* image, CFile* file) override {
    const std::string& s = AsFake(image)->bytes;
    file->Write(s.data(), static_cast<unsigned>(s.size()));
    return TRUE;
  }
  KvtImage* Read(CFile* file, int flags) override {
    return reinterpret_cast<KvtImage*>(new FakeDoc{ReadRest(file), false, flags});
  }
};

// Installs the stand-ins for one test and takes them out again.
class MemoDocs : public testing::Test {
protected:
  void SetUp() override {
    services_.Set(&EngineServices::MemoTables, &tables_);
    services_.Set(&EngineServices::MemoImages, &images_);
  }
  FakeTables tables_;
  FakeImages images_;
  EngineServicesScope services_;
};

TEST_F(MemoDocs, TableMemoCarriesTheDocumentImage) {
  TextDoc doc;
  doc.text = "TABLEroads";
  std::unique_ptr<MediaMemo> memo(MemoFromObject(&doc));
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->GetKind(), kMemoTable);
  // The memo is 12 bytes longer than the image it carries: 22 for these 10 characters.
  EXPECT_EQ(memo->GetSize(), 12u + doc.text.size());

  KvtDb* whole = MemoReadDbBinary(memo.get());
  ASSERT_TRUE(whole);
  // The two read functions differ in this argument: MemoReadDbBinary asks for the whole table,
  // MemoReadDb does not.
  EXPECT_TRUE(AsFake(whole)->whole);
  EXPECT_EQ(AsFake(whole)->bytes, doc.text);
  // A table read from a memo belongs to the caller and is released through the reader that made
  // it.
  tables_.Delete(whole);
  KvtDb* part = MemoReadDb(memo.get());
  ASSERT_TRUE(part);
  EXPECT_FALSE(AsFake(part)->whole);
  tables_.Delete(part);

  std::u16string title;
  int fields = -1, records = -1;
  EXPECT_EQ(MemoGetDbInfo(memo.get(), title, &fields, &records), 1);
  EXPECT_EQ(title, u"roads");
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(records, 3);
}

TEST_F(MemoDocs, TableReadersDoNotLookAtTheKind) {
  const char image[] = "TABLEx";
  MediaMemo memo;
  // The kind says DIB but the bytes are a table, and the read still succeeds. The image functions
  // differ: they refuse a memo of another kind.
  memo.Set(kMemoDib, image, 6);
  KvtDb* table = MemoReadDb(&memo);
  ASSERT_TRUE(table);
  tables_.Delete(table);
}

TEST_F(MemoDocs, EmptyOrRefusedTablesGiveNull) {
  TextDoc empty;
  std::unique_ptr<MediaMemo> memo(MemoFromObject(&empty));
  ASSERT_TRUE(memo);  // a document that writes nothing gives an empty memo
  EXPECT_EQ(memo->IsValid(), 0);
  EXPECT_EQ(MemoReadDb(memo.get()), nullptr);
  EXPECT_EQ(MemoFromObject(nullptr), nullptr);

  MediaMemo other;
  other.Set(kMemoTable, "NOTATABLE", 9);
  EXPECT_EQ(MemoReadDbBinary(&other), nullptr);
  std::u16string title = u"old";
  int fields = 7;
  // On failure the title is emptied while the field count keeps its old value, so callers must
  // look at the return value. A null pointer is accepted for a count that is not wanted.
  EXPECT_EQ(MemoGetDbInfo(&other, title, &fields, nullptr), 0);
  EXPECT_TRUE(title.empty());
  EXPECT_EQ(fields, 7);
}

TEST_F(MemoDocs, ImageMemoRoundTrip) {
  // The picture lives on the stack, so making a memo must copy its bytes and leave the object
  // alone.
  FakeDoc picture{"PIXELS", false, 0};
  auto* image = reinterpret_cast<KvtImage*>(&picture);
  std::unique_ptr<MediaMemo> memo(MemoFromImage(image));
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->GetKind(), kMemoImage);
  EXPECT_EQ(memo->GetSize(), 12u + 6u);
  for (int flags : {0, 1, 2}) {
    KvtImage* back = MemoGetImage(memo.get(), flags);
    ASSERT_TRUE(back);
    EXPECT_EQ(AsFake(back)->bytes, "PIXELS");
    EXPECT_EQ(AsFake(back)->flags, flags);
    // The image reader has no Delete of its own, so the test releases the object as the type it
    // really is.
    delete AsFake(back);
  }
  KvtImage* info = nullptr;
  EXPECT_EQ(MemoGetImageInfo(memo.get(), &info), 1);
  ASSERT_TRUE(info);
  // Asking for image information reads the memo with flag value 1.
  EXPECT_EQ(AsFake(info)->flags, 1);
  delete AsFake(info);

  FakeDoc blank;
  EXPECT_EQ(MemoFromImage(reinterpret_cast<KvtImage*>(&blank)), nullptr);  // no picture
  MediaMemo dib;
  dib.Set(kMemoDib, "PIXELS", 6);
  EXPECT_EQ(MemoGetImage(&dib, 0), nullptr);  // kind checked
}

TEST(MemoDocsNotAvailable, WithoutAnImageReaderKind5AnswersNullAndJunkTablesAreRefused) {
  const EngineServiceAbsent<MemoImageReader*> absent(&EngineServices::MemoImages, "MemoImages");
  // The table reader is still installed here, so the null results for the table memo come from its
  // refusal of the bytes, not from a missing service.
  ASSERT_EQ(MemoTableReaderAvailable(), 1);
  ASSERT_EQ(MemoImageReaderAvailable(), 0);
  MediaMemo memo;
  memo.Set(kMemoTable, "TABLEx", 6);
  EXPECT_EQ(MemoReadDb(&memo), nullptr);
  EXPECT_EQ(MemoReadDbBinary(&memo), nullptr);
  std::u16string title;
  EXPECT_EQ(MemoGetDbInfo(&memo, title, nullptr, nullptr), 0);
  MediaMemo image;
  image.Set(kMemoImage, "PIXELS", 6);
  EXPECT_EQ(MemoGetImage(&image, 0), nullptr);
  FakeDoc picture{"PIXELS", false, 0};
  // The picture has contents, so null here is due to the absent reader and not to an empty image.
  EXPECT_EQ(MemoFromImage(reinterpret_cast<KvtImage*>(&picture)), nullptr);
}

// Start-up puts the table's own reader on the record; a program without it
// reads no table memo and reports the missing service each time one is read.
TEST(MemoDocsNotAvailable, WithoutATableReaderKind4AnswersNullAndIsReported) {
  // Checked before the service is taken away, while the record still holds the reader set at
  // start-up.
  ASSERT_EQ(MemoGetTableReader(), KvtDbMemoTableReader());
  const EngineServiceAbsent<MemoTableReader*> absent(&EngineServices::MemoTables, "MemoTables");
  EXPECT_EQ(MemoTableReaderAvailable(), 0);
  MediaMemo memo;
  memo.Set(kMemoTable, "TABLEx", 6);
  EXPECT_EQ(MemoReadDb(&memo), nullptr);
  EXPECT_EQ(MemoReadDbBinary(&memo), nullptr);
  // Two reads give two reports; asking whether the reader is available adds none.
  EXPECT_EQ(absent.Reports(), 2);
}

}  // namespace
