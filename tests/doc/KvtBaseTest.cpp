/*
 * Exercises the state a document carries besides its file: path and title, change flag and serial,
 * access levels, times, owner, keys, scripts and attached objects. Nothing here is written to
 * disk, and paths are handled as text only. Many tests check a pair of rules: what a call changes,
 * and whether it also marks the document as modified. Copying is tested with a small document
 * class, because the base class has no image to copy through.
 */
#include "doc/KvtBase.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "KvtTestDoc.h"
#include "doc/KvtIdRegistry.h"
#include "doc/KvtScript.h"
#include "util/HxMemFile.h"
#include "util/HxXmlObject.h"
#include "util/HxNotify.h"

namespace {

TEST(KvtBase, NewDocumentHasTheDefaults) {
  KvtBase doc;
  EXPECT_TRUE(doc.IsUntitled());
  EXPECT_TRUE(doc.IsVisible());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetFormatVersion(), 700);
  EXPECT_EQ(doc.GetId(), 0);
  EXPECT_EQ(doc.GetMgr(), nullptr);
  EXPECT_EQ(doc.GetLoadState(), KvtLoadNormal);
  EXPECT_EQ(doc.GetLockMode(TRUE), KvtLockNone);
  double created = 0;
  EXPECT_TRUE(doc.GetCreateTime(created));
  EXPECT_GT(created, 40000.0);  // some time after 2009
  // Starts at 1 so that the 0 below proves the failing call clears its output.
  double loaded = 1;
  EXPECT_FALSE(doc.GetLoadTime(loaded));
  EXPECT_EQ(loaded, 0.0);
  // The first and the last byte stand for the whole area, which starts zeroed.
  EXPECT_EQ(doc.GetWorkArea()[0], 0);
  EXPECT_EQ(doc.GetWorkArea()[kKvtWorkAreaBytes - 1], 0);
}

// A new path is ignored only if it is the current path with "~bk~" added to the name, in exactly
// this case, as in the first row. Every other path is taken over, including a backup name when
// there is no current path.
TEST(KvtBase, BackupFileNameNeverReplacesAnExistingPath) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    const char16_t* expected;
  } cases[] = {
      {u"C:\\data\\map.kvt", u"C:\\data\\map~bk~.kvt", u"C:\\data\\map.kvt"},
      {u"", u"C:\\data\\map~bk~.kvt", u"C:\\data\\map~bk~.kvt"},
      {u"C:\\data\\map.kvt", u"C:\\data\\~bk~.kvt", u"C:\\data\\~bk~.kvt"},
      {u"C:\\data\\map.kvt", u"C:\\data\\map~BK~.kvt", u"C:\\data\\map~BK~.kvt"},
      {u"C:\\data\\map.kvt", u"C:\\data\\other.kvt", u"C:\\data\\other.kvt"},
  };
  for (const Case& c : cases) {
    KvtBase doc;
    doc.SetPathName(c.first);
    doc.SetPathName(c.second);
    EXPECT_EQ(doc.GetPathName(), c.expected);
  }
}

TEST(KvtBase, EmptyPathMakesTheDocumentUntitled) {
  KvtBase doc;
  doc.SetPathName(u"C:\\data\\map.kvt");
  EXPECT_FALSE(doc.IsUntitled());
  // Untitled only hides the path: the raw getter still returns it, and setting a path shows it
  // again. An empty path, by contrast, erases the stored text too.
  doc.SetUntitled(TRUE);
  EXPECT_EQ(doc.GetPathName(), u"");
  EXPECT_EQ(doc.GetPathNameRaw(), u"C:\\data\\map.kvt");
  doc.SetPathName(u"C:\\data\\map.kvt");
  EXPECT_FALSE(doc.IsUntitled());
  doc.SetPathName(u"");
  EXPECT_TRUE(doc.IsUntitled());
  EXPECT_EQ(doc.GetPathNameRaw(), u"");
}

TEST(KvtBase, TitleChangeSetsTheFlagWithoutSerial) {
  KvtBase doc;
  doc.SetTitle(u"Roads");
  EXPECT_TRUE(doc.IsModified());
  // A title change raises the flag but takes no serial and no time stamp; both stay 0.
  EXPECT_EQ(doc.GetChangeSerial(), 0);
  EXPECT_EQ(doc.GetTimeStamp(), 0);
  doc.ClearModified();
  // The title is the same as before, so it does not count as a change.
  doc.SetTitle(u"Roads");
  EXPECT_FALSE(doc.IsModified());
  doc.SetTitle(u"");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetTitle(), u"");
}

TEST(KvtBase, SerialsFollowTheOrderOfChanges) {
  KvtBase a, b;
  a.SetModified(TRUE);
  b.SetModified(TRUE);
  int64_t serialB = b.GetChangeSerial64();
  // All documents draw from one counter: a gets a serial, then b, and the second change of a must
  // be higher than that of b, although a was already modified.
  a.SetModified(TRUE);
  EXPECT_GT(a.GetChangeSerial64(), serialB);
  EXPECT_NE(a.GetTimeStamp(), 0);
  int64_t kept = a.GetChangeSerial64();
  // Clearing the flag takes no new serial; the last one stays readable.
  a.SetModified(FALSE);
  EXPECT_FALSE(a.IsModified());
  EXPECT_EQ(a.GetChangeSerial64(), kept);
  // The short form is the lower 32 bits of the 64-bit serial.
  EXPECT_EQ(a.GetChangeSerial(), static_cast<int>(static_cast<uint32_t>(kept)));
}

TEST(KvtBase, SerialsAreUniqueAcrossThreads) {
  constexpr int kThreads = 4, kChanges = 500;
  // Sized before the threads start, so each thread appends to its own list and no lock is needed.
  std::vector<std::vector<int64_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      KvtBase doc;
      for (int i = 0; i < kChanges; ++i) {
        doc.SetModified(TRUE);
        seen[t].push_back(doc.GetChangeSerial64());
      }
    });
  }
  for (auto& th : threads) th.join();
  // A set drops duplicates, so it reaches 4 * 500 = 2000 entries only if no serial was given out
  // twice.
  std::set<int64_t> all;
  for (const auto& list : seen) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kChanges));
}

TEST(KvtBase, OnlyTheLowByteOfALevelCounts) {
  KvtBase doc;
  EXPECT_TRUE(doc.SetViewLevel(0, 10));
  EXPECT_FALSE(doc.CheckViewLevel(256));  // 256 counts as 0
  // 266 is 256 + 10, so it counts as 10 and just reaches the required level.
  EXPECT_TRUE(doc.CheckViewLevel(266));
  EXPECT_TRUE(doc.SetViewLevel(0, 0));
  EXPECT_TRUE(doc.CheckViewLevel(256));
}

TEST(KvtBase, EditLockFollowsLevelAndLockBit) {
  KvtBase doc;
  ASSERT_TRUE(doc.SetEditLevel(0, 10));
  EXPECT_FALSE(doc.IsEditable(9));
  EXPECT_TRUE(doc.IsEditable(10));
  // Level 9 is below 10 and may not set the lock. The second argument says whether editing is
  // allowed: FALSE locks, TRUE unlocks.
  EXPECT_FALSE(doc.SetEditLock(9, FALSE));
  EXPECT_TRUE(doc.SetEditLock(10, FALSE));
  // The lock holds even for a user whose level is high enough.
  EXPECT_FALSE(doc.IsEditable(10));
  EXPECT_EQ(doc.GetLockFlags(), 1);
  EXPECT_TRUE(doc.IsEditable2(0));
  EXPECT_TRUE(doc.SetEditLock2(0, FALSE));
  EXPECT_FALSE(doc.IsEditable2(0));
  // The two locks are separate bits: 1 for the first and 2 for the second. Releasing the first
  // leaves 2.
  EXPECT_EQ(doc.GetLockFlags(), 3);
  EXPECT_TRUE(doc.SetEditLock(10, TRUE));
  EXPECT_TRUE(doc.IsEditable(10));
  EXPECT_EQ(doc.GetLockFlags(), 2);
}

TEST(KvtBase, LevelsAndFlagsChangeOnlyForAdministrators) {
  KvtBase doc;
  // A new document accepts user level 0 as administrator, so this call works; from here on a level
  // of at least 200 is needed.
  ASSERT_TRUE(doc.SetAdminLevel(0, 200));
  EXPECT_EQ(doc.GetAdminLevel(), 200);
  EXPECT_FALSE(doc.SetViewLevel(100, 20));
  EXPECT_FALSE(doc.SetLockFlags(199, 3));
  EXPECT_FALSE(doc.SetAccessFlags(100, KvtAccessSelfOnly));
  EXPECT_EQ(doc.GetViewLevel(), 0);
  EXPECT_EQ(doc.GetLockFlags(), 0);
  EXPECT_TRUE(doc.SetEditLevel2(200, 0x1FF));
  // Only the low byte is stored, here 0xFF of 0x1FF.
  EXPECT_EQ(doc.GetEditLevel2(), 0xFF);
  EXPECT_TRUE(doc.SetLockFlags(200, 3));
  EXPECT_TRUE(doc.SetAccessFlags(255, KvtAccessSelfOnly));
  EXPECT_EQ(doc.GetAccessFlags(), KvtAccessSelfOnly);
}

TEST(KvtBase, PasswordInTheNarrowCodePage) {
  KvtBase doc;
  // Filled in advance, so the empty string below shows that the call writes a terminator even
  // without a password.
  char buffer[32] = "xx";
  EXPECT_EQ(doc.GetPasswordA(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  doc.SetPassword(u"秘密pw", 3);
  EXPECT_EQ(doc.GetProtectMode(), 3);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetPasswordA(buffer, sizeof buffer), 6);  // two double-byte characters and "pw"
  EXPECT_STREQ(buffer, "\x94\xe9\x96\xa7pw");
  // Four bytes cannot hold the six of the password and its terminator; the result is 0 and not a
  // shortened length.
  EXPECT_EQ(doc.GetPasswordA(buffer, 4), 0);  // does not fit
  doc.SetPassword(u"", 0);
  EXPECT_EQ(doc.GetPassword(), u"");
}

TEST(KvtBase, FormatVersionZeroMeansCurrent) {
  KvtBase doc;
  // The setter returns the version that was set before: first 700, then 500.
  EXPECT_EQ(doc.SetFormatVersion(500), 700);
  EXPECT_EQ(doc.SetFormatVersion(0), 500);
  EXPECT_EQ(doc.GetFormatVersion(), 700);
}

TEST(KvtBase, TimeSlotsOutsideTheRangeAreIgnored) {
  KvtBase doc;
  doc.SetTime(3, 45000.5);
  doc.SetTime(4, 1.0);
  doc.SetTime(-1, 1.0);
  EXPECT_EQ(doc.GetTime(3), 45000.5);
  // Slots 0 to 3 exist; reading outside them gives 0. Slot 3 is the one the spare time getter
  // returns.
  EXPECT_EQ(doc.GetTime(4), 0.0);
  EXPECT_EQ(doc.GetTime(-1), 0.0);
  double spare = 0;
  EXPECT_TRUE(doc.GetSpareTime(spare));
  EXPECT_EQ(spare, 45000.5);
}

TEST(KvtBase, PathsRelativeToTheProjectFile) {
  KvtBase doc;
  doc.MakePathRelative(u"C:\\data\\proj.kvt");  // no path: nothing
  EXPECT_EQ(doc.GetPathNameRaw(), u"");
  doc.SetPathName(u"C:\\data\\layers\\roads.nav");
  doc.MakePathRelative(u"C:\\data\\proj.kvt");
  EXPECT_EQ(doc.GetPathNameRaw(), u"layers\\roads.nav");
  // Without a project path there is nothing to join, so the relative path stays as it is.
  doc.MakePathAbsolute(u"");
  EXPECT_EQ(doc.GetPathNameRaw(), u"layers\\roads.nav");
  // The relative part is joined to the folder of whichever project is given, so a project that has
  // moved takes its layers along.
  doc.MakePathAbsolute(u"D:\\other\\proj.kvt");
  EXPECT_EQ(doc.GetPathNameRaw(), u"D:\\other\\layers\\roads.nav");
  doc.MakePathRelative(u"C:\\data\\proj.kvt");  // another drive: stays absolute
  EXPECT_EQ(doc.GetPathNameRaw(), u"D:\\other\\layers\\roads.nav");
}

TEST(KvtBase, OwnerIsFoundWhileItLives) {
  KvtBase doc;
  {
    KvtMgr mgr;
    doc.SetMgr(&mgr);
    EXPECT_EQ(doc.GetMgrId(), mgr.GetId());
    EXPECT_EQ(doc.GetMgr(), &mgr);
  }
  // The manager is gone, but its number is still stored. The owner is looked up by that number, so
  // the result is null and not a pointer to a destroyed object.
  EXPECT_NE(doc.GetMgrId(), 0);
  EXPECT_EQ(doc.GetMgr(), nullptr);
  doc.SetMgr(nullptr);
  EXPECT_EQ(doc.GetMgrId(), 0);
}

TEST(KvtBase, DupCopiesContentAndMarksTheTitle) {
  KvtTestDoc doc;
  doc.payload = "abc";
  doc.SetTitle(u"Roads");
  // The caller owns the copy, hence the smart pointer.
  std::unique_ptr<KvtBase> copy(doc.Dup());
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->IsKindOf(&KvtTestDoc::classRuntimeKvtTestDoc));
  EXPECT_EQ(copy->GetTitle(), u"Roads(Dup)");
  EXPECT_EQ(static_cast<KvtTestDoc*>(copy.get())->payload, "abc");
}

TEST(KvtBase, DupOfAClassWithoutImageGivesNull) {
  KvtBase doc;
  EXPECT_EQ(doc.Dup(), nullptr);
  KvtTestAbstractDoc abstract(1);
  EXPECT_TRUE(abstract.IsKindOf(&KvtTestDoc::classRuntimeKvtTestDoc));
  EXPECT_FALSE(doc.IsKindOf(&KvtTestDoc::classRuntimeKvtTestDoc));
  // The copy is made by creating an object of the same class and passing the image through it. It
  // fails if the class has no creator, and also if the image cannot be written, as below.
  EXPECT_EQ(abstract.Dup(), nullptr);  // no creator
  KvtTestDoc failing;
  failing.failWrite = true;
  EXPECT_EQ(failing.Dup(), nullptr);
}

// Reports its modified flag as the document classes do.
class NotifyingDoc : public KvtTestDoc {
public:
  void SetModified(BOOL modified) override { SetModifiedAndNotify(modified, 7, GetId()); }
};

// The callback is a plain function without a context argument, so the count has to be global and
// is reset by the test.
int g_notices = 0;
INT_PTR CountNotice(UINT_PTR kind, UINT_PTR, UINT_PTR, UINT_PTR code, UINT_PTR, UINT_PTR) {
  if (kind == 7 && code == 1) ++g_notices;
  return 0;
}

TEST(KvtBase, CopyFromKeepsTheFlagAndStaysQuiet) {
  NotifyCallback old = NotifySetCallback(&CountNotice);
  g_notices = 0;
  KvtTestDoc source;
  source.payload = "xyz";
  NotifyingDoc target;
  target.SetModified(TRUE);
  EXPECT_EQ(g_notices, 1);
  target.SetModified(TRUE);  // no change of the flag: no notice
  EXPECT_EQ(g_notices, 1);
  // The target was modified before and stays so. Whatever the load does to the flag inside must
  // not reach the callback, so the count remains at 1.
  EXPECT_TRUE(target.CopyFrom(source));
  EXPECT_EQ(target.payload, "xyz");
  EXPECT_TRUE(target.IsModified());
  EXPECT_EQ(g_notices, 1);
  target.ClearModified();
  // Clearing the flag is a change as well and is reported like setting it.
  EXPECT_EQ(g_notices, 2);
  // The callback is shared by the whole process; later tests must find the old one.
  NotifySetCallback(old);
}

}  // namespace

namespace {

TEST(KvtBaseKeys, TypedKeysGoThroughTheDocument) {
  KvtBase doc;
  doc.SetKeyDouble(u"scale", 0.1 + 0.2);
  // Compared exactly and not within a tolerance: the value must survive storage to the last bit.
  EXPECT_EQ(doc.GetKeyDouble(u"scale", 0), 0.1 + 0.2);
  doc.SetKeyColor(u"pen", RGB(64, 128, 255));
  EXPECT_EQ(doc.GetKeyString(u"pen"), u"RGB(64,128,255)");
  doc.SetKeyTextInt(u"N=", 5);
  EXPECT_EQ(doc.GetKeyTextInt(u"N=", 0), 5);
  EXPECT_EQ(doc.GetKeyInt(u"N", 0), 5);  // the key list follows the key text
  EXPECT_TRUE(doc.SetKey(u"scale", nullptr));
  // Setting a key to null removed it, so the caller's default comes back.
  EXPECT_EQ(doc.GetKeyDouble(u"scale", -1), -1);
  // None of the key calls above marks the document; code that needs the flag has to set it.
  EXPECT_FALSE(doc.IsModified());
}

TEST(KvtBaseKeys, ScriptChangesMarkTheDocument) {
  KvtBase doc;
  doc.SetScript(u"", 1);
  EXPECT_FALSE(doc.IsModified());
  doc.SetScript(u"print(1)", 0);
  EXPECT_TRUE(doc.IsModified());
  doc.ClearModified();
  // Same text with other flags: the flags are stored, but only a change of the text marks the
  // document.
  doc.SetScript(u"print(1)", 1);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.Script().GetScriptFlags(), 1);
  // The event already has the value 0, so this is no change.
  doc.SetScriptEvent(3, 0);
  EXPECT_FALSE(doc.IsModified());
  doc.SetScriptEvent(3, 1);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetScriptEvent(3), 1);
}

}  // namespace

namespace {

TEST(KvtBaseKeys, StoresKeepWhatTheyAreGiven) {
  KvtBase doc;
  auto* blob = new HxMemFile;
  blob->Write("abc", 3);
  // The document takes over the stream, so the test must not delete it.
  doc.SetBlob(5, blob);
  HxMemFile* back = doc.GetBlob(5);
  ASSERT_EQ(back, blob);
  char bytes[3] = {};
  // The write left the position at the end. Reading three bytes works only because the getter sets
  // it back to the start.
  EXPECT_EQ(back->Read(bytes, 3), 3u);  // rewound
  EXPECT_EQ(std::string(bytes, 3), "abc");
  // The name is refused for its control character, yet the stream was handed over all the same.
  // The literal is split because "bad" consists of hex digits and would be read as part of the
  // escape.
  doc.SetNamedBlob(u"\x01" u"bad", new HxMemFile);  // deleted at once
  std::vector<std::u16string> names;
  EXPECT_EQ(doc.GetNamedBlobNames(names), 0);
  doc.SetStringProperty(u"k", u"v");
  std::u16string value;
  EXPECT_TRUE(doc.GetStringProperty(u"k", value));
  EXPECT_EQ(value, u"v");
  // Null removes the property; an empty string would be a value.
  doc.SetStringProperty(u"k", nullptr);
  EXPECT_FALSE(doc.GetStringProperty(u"k", value));
}

}  // namespace

namespace {

TEST(KvtBaseKeys, AttachedTreeBelongsToTheDocument) {
  KvtBase doc;
  EXPECT_EQ(doc.GetXmlObject(), nullptr);
  auto* tree = new HxXmlObject(u"Root");
  doc.SetXmlObject(tree);
  EXPECT_EQ(doc.GetXmlObject(), tree);
  // The document must notice that it is the same tree. If it deleted the old one first, it would
  // go on holding a destroyed object.
  doc.SetXmlObject(tree);  // the same tree stays
  EXPECT_EQ(doc.GetXmlObject(), tree);
  doc.SetXmlObject(nullptr);
  EXPECT_EQ(doc.GetXmlObject(), nullptr);
}

}  // namespace
