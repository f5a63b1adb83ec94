/*
 * Checks the shared ownership of StyleBlock and the cutting of captions to their fixed fields.
 * Copying an entry shares its block, whereas FromBytes makes a separate one from the bytes it is
 * given.
 */
#include "style/StyleRecords.h"

#include <gtest/gtest.h>

TEST(StyleBlock, CopiesShareTheBlockAndFreshCopiesDoNot) {
  _PNTPAT pat;
  pat.Image = StyleBlock::FromBytes("\x38\0\0\0rest", 8);
  const _PNTPAT working = pat;
  EXPECT_TRUE(working.Image.Is(pat.Image));
  EXPECT_TRUE(working.Image.IsVSymbol());

  const StyleBlock fresh = StyleBlock::FromBytes(pat.Image.Data(), pat.Image.Size());
  EXPECT_FALSE(fresh.Is(pat.Image));
  EXPECT_EQ(fresh.Size(), 8u);

  pat.Image.Reset();
  EXPECT_EQ(working.Image.FirstWord(), 56u);  // the copy still holds it
}

TEST(StyleBlock, KindComesFromTheFirstWordOnly) {
  EXPECT_TRUE(StyleBlock::FromBytes("\x28\0\0\0", 4).IsDib());
  // Two bytes are too few for a first word, so it reads as 0, just like an empty block.
  EXPECT_EQ(StyleBlock::FromBytes("\x28\0", 2).FirstWord(), 0u);
  EXPECT_EQ(StyleBlock().FirstWord(), 0u);
  EXPECT_FALSE(StyleBlock());
}

TEST(StyleCaption, IsCutToTheFieldLessItsNul) {
  char16_t field[4];
  SetStyleCaption(field, u"abcdef");
  EXPECT_EQ(StyleCaptionText(field), u"abc");
  SetStyleCaption(field, u"x");
  EXPECT_EQ(field[1], u'\0');
  EXPECT_EQ(field[3], u'\0');
  // A field without a NUL is read to its end and no further.
  const char16_t full[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(StyleCaptionText(full), u"abc");
}
