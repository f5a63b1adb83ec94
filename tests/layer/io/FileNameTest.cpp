// Loading and saving layers by name: the binary image in ".nav" files,
// header-only opens for deferred loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "layer/LayerBuilder.h"

namespace {

// Builds the path under KVT_TEST_TMP, or /tmp when that is unset, and makes the directory on the
// way; one that exists already is no error. Each character is widened alone, which is right for
// ASCII paths only. The names are fixed, so files stay between runs and are written over.
std::u16string TempPath(const std::string& name) {
  const char* base = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "layerfile";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  return std::u16string(path.begin(), path.end());
}

// Undoes the widening of TempPath for the standard streams. Code units above 255 would lose their
// upper byte, so only ASCII paths come through.
std::string Narrow(const std::u16string& path) { return std::string(path.begin(), path.end()); }

}  // namespace

TEST(LayerFileByName, SaveAndLoadThroughTheBinaryImage) {
  const std::u16string path = TempPath("roads.nav");
  KvtLayer source;
  LayerBuilder(source).Arc({_FPOINT(0, 0, 0), _FPOINT(10, 10, 0)});
  source.SetTitle(u"Roads");
  int error = 0;
  ASSERT_EQ(source.Save(path, &error), 1) << error;
  KvtLayer loaded;
  ASSERT_EQ(loaded.LoadFile(path, &error), 1) << error;
  EXPECT_EQ(loaded.GetTitle(), u"Roads");
  EXPECT_EQ(loaded.GetArc(1)->AP[1].y, 10.0);
  EXPECT_EQ(loaded.GetPathName(), path);
}

TEST(LayerFileByName, LoadInfoFileReadsTheHeadAndDeferredLoadingTheRest) {
  const std::u16string path = TempPath("rivers.nav");
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  b.Arc({_FPOINT(2, 0, 0), _FPOINT(3, 0, 0)});
  ASSERT_EQ(source.Save(path), 1);

  KvtLayer noPath;
  // With 0 as the second argument the layer does not take the path as its name; with 1, as below,
  // it does. LoadDeferred is given no path of its own.
  ASSERT_EQ(noPath.LoadInfoFile(path, 0, nullptr), 1);
  EXPECT_EQ(noPath.GetPathName(), u"");

  KvtLayer pending;
  ASSERT_EQ(pending.LoadInfoFile(path, 1, nullptr), 1);
  EXPECT_EQ(pending.GetPathName(), path);
  pending.SetLoadState(KvtLoadDeferred);
  // In the deferred state CountArcs answers 2 from the stored counts while the arc table is still
  // empty. Only LoadDeferred fills the table.
  EXPECT_EQ(pending.CountArcs(), 2);
  EXPECT_EQ(pending.GetTableCount(KIND_ARC), 0);
  ASSERT_EQ(pending.LoadDeferred(0, nullptr), 1);
  EXPECT_EQ(pending.GetTableCount(KIND_ARC), 2);
  // A head-only read leaves this key at 1, so 0 shows that the layer no longer passes for one read
  // by its head alone.
  EXPECT_EQ(pending.GetKeyInt(u"@ReadInfo", 0), 0);
}

TEST(LayerFileByName, MissingFilesAndForeignFilesFail) {
  KvtLayer layer;
  int error = 0;
  EXPECT_EQ(layer.LoadInfoFile(TempPath("absent.nav"), 1, &error), 0);
  // The two opens report a missing file differently: LoadInfoFile returns 0 and leaves the error
  // at 0, so its result must be checked, while LoadFile sets 100.
  EXPECT_EQ(error, 0);
  EXPECT_EQ(layer.LoadFile(TempPath("absent.nav"), &error), 0);
  EXPECT_EQ(error, 100);
  const std::u16string text = TempPath("notes.nav");
  std::ofstream(Narrow(text)) << "not a layer at all, just some words in a file";
  EXPECT_EQ(layer.LoadFile(text, &error), 0);
  EXPECT_NE(error, 0);
}

TEST(LayerFileByName, NavexInCapitalsIsSavedAndLoadedAsXml) {
  const std::u16string path = TempPath("ROADS.NAVEX");
  KvtLayer source;
  LayerBuilder(source).Arc({_FPOINT(0, 0, 0), _FPOINT(10, 10, 0)});
  int error = 0;
  ASSERT_EQ(source.Save(path, &error), 1) << error;
  // The extension is matched without regard to case. The XML declaration on the first line proves
  // which format was written, which loading alone would not.
  std::ifstream in(Narrow(path));
  std::string first;
  std::getline(in, first);
  EXPECT_NE(first.find("<?xml"), std::string::npos);
  KvtLayer loaded;
  ASSERT_EQ(loaded.LoadFile(path, &error), 1) << error;
  ASSERT_NE(loaded.GetArc(1), nullptr);
  EXPECT_EQ(loaded.GetArc(1)->nAP, 2);
}

TEST(LayerFileByName, NavzzArchivesAreSavedLoadedAndOpenedHeadOnly) {
  const std::u16string path = TempPath("streams.navzz");
  KvtLayer source;
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(5, 5, 0)});
  b.Arc({_FPOINT(5, 5, 0), _FPOINT(9, 0, 0)});
  source.SetTitle(u"Streams");
  int error = 0;
  ASSERT_EQ(source.SaveFile(path, nullptr, 0, &error), 1) << error;
  // Saving by name also gives the source its path name, just as loading does for the layer read
  // below.
  EXPECT_EQ(source.GetPathName(), path);

  KvtLayer loaded;
  ASSERT_EQ(loaded.LoadFile(path, &error), 1) << error;
  EXPECT_EQ(loaded.GetTitle(), u"Streams");
  EXPECT_EQ(loaded.CountArcs(), 2);
  EXPECT_EQ(loaded.GetPathName(), path);
  EXPECT_FALSE(loaded.IsModified());

  // Head only, then the rest on first use, both out of the archive.
  KvtLayer head;
  ASSERT_EQ(head.LoadInfoFile(path, 1, nullptr), 1);
  EXPECT_EQ(head.GetPathName(), path);
  head.SetLoadState(KvtLoadDeferred);
  EXPECT_EQ(head.CountArcs(), 2);
  ASSERT_EQ(head.LoadDeferred(0, nullptr), 1);
  EXPECT_EQ(head.GetTableCount(KIND_ARC), 2);
}
