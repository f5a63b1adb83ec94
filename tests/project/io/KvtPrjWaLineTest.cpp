// The project's slot-set section: read into the project's slot set, written
// from it, and a section that does not read given back as it came.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/route/NetSlotSet.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/io/KvtPrjFile.h"

using namespace prjtest;

namespace {

// Puts one layer into slot 3 of a project's slot set, writes the project to bytes and reads them
// into a second project, once as written and once with the section's first byte overwritten. A
// section that reads fills the set and leaves nothing under FindKept. One that does not read
// leaves the set without layers, and its bytes stay in the project store for the next Write.
class PrjWaLine : public PinnedTest {};

std::unique_ptr<KvtMgr> ProjectWithSlots() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->AddLayer(NewLayer(u"Base"));
  KvtWaLine* set = project->GetWaLine();
  // This title is the key by which FindSlotSet finds the slot after loading.
  set->GetSlot(3)->SetTitle(u"@NetRoute@");
  // This layer is a local that is gone before the caller writes the project.
  KvtLayer roads;
  roads.SetTitle(u"roads 1");
  roads.SetPathName(u"tiles/roads_1.nav");
  EXPECT_EQ(set->GetSlot(3)->AddLayer(&roads, 0), 0);
  set->GetSlot(3)->SetOrder(2);
  set->SetLayerOrder(1);
  return project;
}

}  // namespace

TEST_F(PrjWaLine, SlotsComeBackAndServeTheRouteSearch) {
  auto project = ProjectWithSlots();
  const ImageBytes image = Write(*project);
  ASSERT_FALSE(image.empty());
  // Without this check the length comparison further down would also pass for two empty sections.
  ASSERT_GT(Header(image).fp[kPrjWaLine].length, 0);

  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  EXPECT_EQ(back.PrjStore().FindKept(kPrjWaLine), nullptr);
  const KvtWaLine* set = back.GetWaLine();
  EXPECT_EQ(set->GetLayerOrder(), 1);
  const KvtWvecSlot* slot = set->GetSlot(3);
  ASSERT_EQ(slot->GetCount(), 1);
  EXPECT_EQ(slot->GetOrder(), 2);
  EXPECT_EQ(std::u16string(slot->GetEntryTitle(slot->GetLayerInfo(0))), u"roads 1");
  // The loaded slot must refer to the project it was read into, not to the one that wrote it.
  EXPECT_EQ(slot->GetMgr(), &back);
  NetSlotSet* net = back.FindSlotSet(u"@NetRoute@");
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->GetEntryCount(), 1);
  EXPECT_EQ(back.FindSlotSet(u"other"), nullptr);

  // Written again from the set: the same section.
  const ImageBytes again = Write(back);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Header(again).fp[kPrjWaLine].length, Header(image).fp[kPrjWaLine].length);

  // Without entries the section is not written at all.
  KvtMgr plain(nullptr, 1);
  plain.AddLayer(NewLayer(u"Base"));
  EXPECT_EQ(Header(Write(plain)).fp[kPrjWaLine].length, 0);
}

TEST_F(PrjWaLine, SectionThatDoesNotReadIsKept) {
  auto project = ProjectWithSlots();
  ImageBytes image = Write(*project);
  const _FILEPTR fp = Header(image).fp[kPrjWaLine];
  ASSERT_GT(fp.length, 8);
  // A set header of a size no reader takes.
  image[static_cast<size_t>(fp.offset)] = 0x11;
  // Copied after the byte was changed, so the altered byte is expected back too.
  const std::vector<uint8_t> section(image.begin() + fp.offset, image.begin() + fp.offset + fp.length);
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  EXPECT_NE(back.PrjStore().FindKept(kPrjWaLine), nullptr);
  EXPECT_EQ(back.GetWaLine()->CountLayers(), 0);
  const ImageBytes again = Write(back);
  const _FILEPTR out = Header(again).fp[kPrjWaLine];
  // The lengths must agree first, because std::equal takes its range from the first section alone.
  // The offsets may differ, so each comes from its own header.
  ASSERT_EQ(out.length, fp.length);
  EXPECT_TRUE(std::equal(section.begin(), section.end(), again.begin() + out.offset));
}
