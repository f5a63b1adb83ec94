// How objects of "KvtSv1.Auto" use the project source and the page: every
// session given back, renders bracketed, objects on several threads at once.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "AutoTestKit.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerProjects.h"

using namespace autotest;

namespace {

// A source that loads directly and counts what sessions hold and use.
class CountingSource : public ServerProjectSource {
public:
  // Constructing the object installs it as the process's project source and destroying it
  // uninstalls it, so a test declares it before the pages that draw from it and it outlives them.
  CountingSource() { ServerSetProjectSource(this); }
  ~CountingSource() override { ServerSetProjectSource(nullptr); }
  KvtMgr* Acquire(const std::u16string& key, uint32_t session) override {
    // Loading runs before the lock is taken, so several threads can load at once; the mutex covers
    // only the bookkeeping.
    KvtMgr* project = ServerLoadProject(key);
    std::lock_guard<std::mutex> lock(mutex);
    // Failed loads count too, while held records only sessions that got a project.
    ++acquired;
    if (project) held[session] = project;
    return project;
  }
  void Release(const std::u16string&, KvtMgr* project, uint32_t session) override {
    {
      // The inner scope drops the lock before the project is deleted.
      std::lock_guard<std::mutex> lock(mutex);
      // For a session that holds nothing, operator[] adds a null entry, so a stray release of a
      // real project fails here; the erase then removes the entry.
      EXPECT_EQ(held[session], project);
      held.erase(session);
      EXPECT_EQ(inUse.count(project), 0u);  // never released while drawing
    }
    delete project;
  }
  void BeginUse(KvtMgr* project, MgrUse) override {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(inUse.insert(project).second);  // never nested
    ++uses;
  }
  void EndUse(KvtMgr* project) override {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(inUse.erase(project), 1u);
  }
  // Guards the four members below. The tests read them without it only while no other thread is
  // running.
  std::mutex mutex;
  std::map<uint32_t, KvtMgr*> held;
  std::set<KvtMgr*> inUse;
  int acquired = 0;
  int uses = 0;
};

class AutoSessions : public AutoFixtureTest {
protected:
  void Open(AutoObject& page) { AutoFixtureTest::Open(page, 64, 48); }
};

TEST_F(AutoSessions, EverySessionIsGivenBack) {
  CountingSource source;
  {
    AutoObject page;
    Open(page);
    EXPECT_EQ(page.Get(u"NumOfLayer").lVal, 1);
    EXPECT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
    EXPECT_EQ(source.acquired, 1);  // obtained once, kept
    EXPECT_EQ(source.held.size(), 1u);
    page.Put(u"DataFileName", Text(u"map.kvt"));  // setting the name gives it back
    EXPECT_TRUE(source.held.empty());
    EXPECT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
    EXPECT_EQ(source.acquired, 2);
    EXPECT_GT(source.uses, 0);
  }
  EXPECT_TRUE(source.held.empty());  // the final release gives it back
  EXPECT_TRUE(source.inUse.empty());
}

TEST_F(AutoSessions, PageBinding) {
  AutoObject page;
  Open(page);
  VARIANT image = page.Call(u"GetImage");
  EXPECT_EQ(image.vt, VT_ARRAY | VT_UI1);  // an empty array before the first picture
  // Starts at 0 so that the expected -1, the upper bound of a zero-based array with no elements,
  // must come from the call.
  LONG upper = 0;
  SafeArrayGetUBound(image.parray, 1, &upper);
  EXPECT_EQ(upper, -1);
  VariantClear(&image);
  // Something that is no scripting context is refused and nothing is held.
  auto* notContext = new AspBufferResponse;
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = notContext;
  EXPECT_EQ(page.Call(u"OnStartPage", {arg}).scode, E_NOINTERFACE);
  EXPECT_EQ(page.Call(u"PutImage", {Int(0)}).boolVal, VARIANT_FALSE);
  AspBufferResponse* response = page.StartPage();
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"PutImage", {Int(0)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(page.Call(u"OnEndPage").scode, S_OK);
  // Measured after OnEndPage, so the last check sees only what the refused PutImage might add.
  const size_t written = response->Body().size();
  EXPECT_EQ(page.Call(u"PutImage", {Int(0)}).boolVal, VARIANT_FALSE);
  EXPECT_EQ(response->Body().size(), written);
}

TEST_F(AutoSessions, AnotherObjectDrawsAfterOneIsReleased) {
  // Held by pointer so that it can be destroyed in mid-test while the second object lives on.
  auto first = std::make_unique<AutoObject>();
  AutoObject second;
  Open(*first);
  Open(second);
  EXPECT_EQ(first->Call(u"MakePicture").boolVal, VARIANT_TRUE);
  first.reset();
  EXPECT_EQ(second.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  EXPECT_EQ(second.Call(u"MakePictureJpeg").boolVal, VARIANT_TRUE);
}

TEST_F(AutoSessions, ObjectsOnSeveralThreads) {
  CountingSource source;
  const std::string pictures = dir + "/pictures";
  std::filesystem::create_directories(pictures);
  std::mutex namesMutex;
  std::set<std::u16string> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        AutoObject page;
        Open(page);
        page.Put(u"TempFolder", Text(U16(pictures).c_str()));
        // Threads 0 and 2 draw at 8 bits, 1 and 3 at 24, so both depths are rendered side by side.
        page.Put(u"bits", Int(t % 2 ? 24 : 8));
        EXPECT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
        const std::u16string name = page.Call(u"SavePicturePng").bstrVal;
        EXPECT_FALSE(name.empty());
        std::lock_guard<std::mutex> lock(namesMutex);
        // All threads save into one folder, so a name handed out twice would fail the insert.
        EXPECT_TRUE(names.insert(name).second);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Four threads with three pages each give 12 distinct names.
  EXPECT_EQ(names.size(), 12u);
  EXPECT_TRUE(source.held.empty());
}

}  // namespace
