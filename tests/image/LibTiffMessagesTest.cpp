// libtiff's messages collected per thread in the loader's text form.
#include "image/LibTiffMessages.h"

#include "ImageTestUtil.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <thread>

namespace {

TEST(LibTiffMessagesTest, ErrorsTwiceThenTheProgramMessage) {
  ClearLibTiffMessages();
  EXPECT_EQ(u"", GetLibTiffMessages());
  // This text is set before the failing open, yet the check below finds it behind libtiff's lines,
  // so order of arrival does not decide the order of the text.
  SetLibTiffMessage(u"out of memory");
  EXPECT_EQ(u"out of memory", GetLibTiffMessages());
  const std::filesystem::path bad = imgtest::TempDir() / "not-a-tiff.tif";
  imgtest::WriteFileBytes(bad, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
  EXPECT_EQ(nullptr, LibTiffOpen(bad.u16string().c_str(), "r"));
  const std::u16string text = GetLibTiffMessages();
  // The first line with its line break is the unit to find again, which leaves libtiff's wording
  // open.
  const size_t first = text.find(u"\r\n");
  ASSERT_NE(std::u16string::npos, first);
  const std::u16string one = text.substr(0, first + 2);
  EXPECT_EQ(0u, text.find(one + one));
  // The 2 counts the line break and 13 the letters of "out of memory"; text behind them is not
  // compared.
  EXPECT_EQ(one + one + u"\r\nout of memory", text.substr(0, 2 * one.size() + 2 + 13));
  // Another thread's collection is its own.
  std::u16string other = u"unset";
  std::thread([&] { other = GetLibTiffMessages(); }).join();
  EXPECT_EQ(u"", other);
  ClearLibTiffMessages();
  EXPECT_EQ(u"", GetLibTiffMessages());
}

TEST(LibTiffMessagesTest, SwitchDefaultsToLibtiff) { EXPECT_EQ(1, IsLibTiffEnabled()); }

}  // namespace
