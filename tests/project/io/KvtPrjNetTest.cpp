/*
 * Checks how a KvtMgr project linked to a network service is written, loaded and kept alive,
 * against test services that record the requests they receive. The usual path has three steps:
 * NetRemoteProject builds the full project, NetRemote serves it under kNetRemotePath, and a stub
 * holding little more than the link is read back, which has to fetch the rest. ClientForm supplies
 * the link that the stubs and kNetRemotePath depend on. Content has to be put on the service
 * before the load, and each test that uses NetRemote creates its SettingsScope first. The outcome
 * is judged both by the loaded project and by the requests that arrived.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/FuzzOffline.h"
#include "net/NetTestKit.h"
#include "project/io/NetRemoteFiles.h"
#include "project/KvtDispMode.h"
#include "project/io/KvtPrjFile.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "net/filesvc/NetConnectParams.h"
#include "shape/QShape.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxScrambler.h"
#include "util/HxTestDir.h"

using namespace prjtest;

namespace {

class PrjNet : public PinnedTest {};

// Leaves the request flags alone, so a fresh record becomes form 1. Callers that talk to a test
// service have to set m_strUrl after this call, because it overwrites the URL. The path contains a
// slash and a space on purpose, so that both need escaping in a request.
void ClientForm(NetConnectParams& p) {
  p.m_strUrl = u"http://127.0.0.1:8080/kvt";
  p.m_strOrgPath = u"maps/remote project.kvt";
  p.m_strUserName = u"hanako";
  p.m_strPasswd = u"s3cret";
  p.m_nConnectionFlags = 0x1003;
}

TEST_F(PrjNet, RecordRoundTripScramblesItsStrings) {
  NetConnectParams p;
  ClientForm(p);
  p.m_strDirectServer = u"files.example";
  p.m_nDirectPort = 7000;
  HxMemFile file;
  p.Write(&file);
  const ImageBytes bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
  const std::u16string secret = u"s3cret";
  const auto* unit = reinterpret_cast<const uint8_t*>(secret.data());
  // The needle is the raw UTF-16 form of the password: six units of two bytes, hence 12. Getting
  // the end iterator back means the plain text occurs nowhere in the record.
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), unit, unit + 12), bytes.end());
  file.SeekToBegin();
  NetConnectParams back;
  ASSERT_EQ(back.Read(&file, static_cast<int>(bytes.size())), 1);
  EXPECT_EQ(back.m_strUrl, p.m_strUrl);
  EXPECT_EQ(back.m_strPasswd, u"s3cret");
  EXPECT_EQ(back.m_strDirectServer, u"files.example");
  EXPECT_EQ(back.m_nConnectionFlags, 0x1003u);
  EXPECT_EQ(back.GetForm(), 1);

  // The record opens with a four-byte value that Read checks. With 303 written over it and the
  // rest left intact, Read has to return 0 and leave the target's URL empty.
  ImageBytes bad = bytes;
  const int32_t size = 303;
  std::memcpy(bad.data(), &size, 4);
  HxMemFile badFile(bad.data(), static_cast<unsigned>(bad.size()), 0, FALSE);
  NetConnectParams refused;
  EXPECT_EQ(refused.Read(&badFile, static_cast<int>(bad.size())), 0);
  EXPECT_EQ(refused.m_strUrl, u"");
}

TEST_F(PrjNet, FormsAndSessions) {
  // The expected form and session value for each combination of URL and flags.
  struct Case {
    const char16_t* url;
    uint32_t request, connection;
    int form, session;
  };
  // An empty URL gives form 0. With a URL, request flags of 0 give form 1, and there the
  // connection flag 0x10000 makes it a session. Nonzero request flags give form 2, where the value
  // 2 is a session and the value 1 is not.
  const Case cases[] = {
      {u"", 0, 0, 0, 0},
      {u"http://h/", 0, 0, 1, 0},
      {u"http://h/", 0, 0x10000, 1, 1},
      {u"http://h/", 1, 0, 2, 0},
      {u"http://h/", 2, 0, 2, 1},
  };
  for (const Case& c : cases) {
    KvtMgr project(nullptr, 1);
    // The argument 1 yields a record even on a project that has none yet. Elsewhere 0 is passed to
    // look at the record already there, and that result is checked for null after a load.
    NetConnectParams* p = project.GetNetConnectParams(1);
    p->m_strUrl = c.url;
    p->m_nRequestFlags = c.request;
    p->m_nConnectionFlags = c.connection;
    EXPECT_EQ(p->GetForm(), c.form);
    EXPECT_EQ(project.IsNetLinked(), c.form != 0);
    EXPECT_EQ(project.IsNetSession(), c.session);
    // Completeness follows the session value, not the mere presence of a link: the second row is
    // linked, yet its data do not count as complete.
    EXPECT_EQ(project.IsNetDataComplete(), c.session);
  }
}

TEST_F(PrjNet, KeepAliveGoesToTheLinkedService) {
  nettest::SettingsScope settings;
  // Every request gets the same default reply, since the test looks only at what was sent.
  nettest::RecordingService service([](const InetTestRequest&) { return InetTestReply{}; });
  HxConfWriteString(u"Inet", u"AllowedHosts", u"127.0.0.1");
  HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 1);
  struct Case {
    uint32_t request;
    const char* asks;  // what the keep-alive request carries
  };
  // The two forms differ in letter case alone, so the search further down has to stay
  // case-sensitive to tell them apart.
  const Case cases[] = {{0, "ALIVE=1"}, {1, "alive=1"}};
  for (const Case& c : cases) {
    KvtMgr project(nullptr, 1);
    EXPECT_EQ(project.KeepNetAlive(), 0) << "no network source";
    NetConnectParams* p = project.GetNetConnectParams(1);
    p->m_strUrl = service.WUrl("/svc");
    p->m_nRequestFlags = c.request;
    if (c.request) p->GetHttp();  // the request form's session, as opening the project makes it
    // The service's list grows across both cases, so only a count taken just before the call
    // separates the new request from older ones. The wait below polls at most 500 times for 10 ms,
    // about five seconds, and stops once the count changes.
    const size_t before = service.Requests().size();
    ASSERT_EQ(project.KeepNetAlive(), 1) << c.asks;
    // The request goes out on a thread of its own.
    for (int i = 0; i < 500 && service.Requests().size() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<InetTestRequest> seen = service.Requests();
    ASSERT_GT(seen.size(), before) << c.asks;
    const InetTestRequest& r = seen.back();
    // Target and body are joined so that the text is found whether it travels in the query string
    // or in the posted data.
    EXPECT_NE((r.target + r.body).find(c.asks), std::string::npos) << r.target << " " << r.body;
  }
  // A request form whose service refuses plain http sends nothing and says so.
  HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 0);
  // A new project is used so that its session is created by GetHttp after the setting has changed,
  // not carried over from the loop.
  KvtMgr refused(nullptr, 1);
  NetConnectParams* p = refused.GetNetConnectParams(1);
  p->m_strUrl = service.WUrl("/svc");
  p->m_nRequestFlags = 1;
  p->GetHttp();
  EXPECT_EQ(refused.KeepNetAlive(), 0);
}

// The stream state is not checked: a file that cannot be opened gives an empty buffer instead of
// an error.
ImageBytes NetFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ImageBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stub of a project with two display modes linked to `url`, written with the
// local display modes (mask 0x8) when `withModes`.
ImageBytes NetStub(const std::u16string& url, uint32_t connectionFlags, bool withModes, uint32_t requestFlags = 0) {
  KvtMgr project(nullptr, 1);
  project.SetTitle(u"Linked");
  NetConnectParams* p = project.GetNetConnectParams(1);
  ClientForm(*p);
  // Has to follow ClientForm, which puts its own URL here.
  p->m_strUrl = url;
  p->m_strUserName.clear();
  p->m_strPasswd.clear();
  p->m_nConnectionFlags = connectionFlags;
  p->m_nRequestFlags = requestFlags;
  for (const char16_t* title : {u"Stub A", u"Stub B"}) {
    auto* mode = new KvtDispMode;
    mode->SetTitle(title);
    // A mode kept in a file of its own still travels whole in the stub.
    if (title[5] == u'B') mode->SetPathName(u"/nonexistent/stub-b.kvtd");
    project.AddDispMode(mode, 0);
  }
  HxMemFile file;
  int error = 0;
  // EXPECT is used because the ASSERT macros return without a value and so cannot be used in a
  // function that returns bytes.
  EXPECT_TRUE(KvtPrjWriteStub(project, &file, &error, nullptr, withModes ? 0x8u : 0u)) << error;
  return ImageBytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// Other tests rely on these exact contents: two layers with R1 first, and one display mode titled
// "Remote mode".
ImageBytes NetRemoteProject() {
  KvtMgr remote(nullptr, 1);
  remote.SetTitle(u"Remote");
  remote.GetLayerFolder()->Add(NewLayer(u"R1"));
  remote.GetLayerFolder()->Add(NewLayer(u"R2"));
  auto* mode = new KvtDispMode;
  mode->SetTitle(u"Remote mode");
  remote.AddDispMode(mode, 0);
  return Write(remote);
}

// The escaped form of m_strOrgPath from ClientForm, with the slash as %2F and the space as %20.
// The two have to change together, or the service will not find the project.
constexpr char kNetRemotePath[] = "maps%2Fremote%20project.kvt";

TEST_F(PrjNet, StubCarriesTitleAndSourceAndLoadsTheRemoteProject) {
  nettest::SettingsScope settings;
  NetRemote remote;
  remote.Put(kNetRemotePath, NetRemoteProject());
  const std::string dir = TempDir("stub");
  KvtMgr project(nullptr, 1);
  project.SetTitle(u"Linked");
  project.GetLayerFolder()->Add(NewLayer(u"Local"));
  ClientForm(*project.GetNetConnectParams(1));
  project.GetNetConnectParams(0)->m_strUrl = remote.Url();
  // The upper-case extension shows that the choice of the stub format ignores case; the plain
  // project further down uses lower case.
  const std::string stub = dir + "/p.KVTL";
  Save(project, stub);
  const ImageBytes bytes = NetFileBytes(stub);
  const _MGRHEADER head = Header(bytes);
  EXPECT_EQ(head.nMode, 1);
  EXPECT_EQ(head.nLockMode, 0);
  // Of the 64 section entries only 0 and 31 may be filled, so the "Local" layer is not in the
  // stub.
  for (int e = 0; e < 64; ++e) EXPECT_EQ(!FilePtrIsEmpty(head.fp[e]), e == 0 || e == 31) << e;

  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(back.LoadFile(U16(stub), &error, nullptr)) << error;
  // Two, not three: both layers come from the service and "Local" was left behind when the stub
  // was saved.
  EXPECT_EQ(back.GetLayerCount(), 2);
  EXPECT_EQ(back.GetLayerAt(0)->GetTitle(), u"R1");
  ASSERT_NE(back.GetNetConnectParams(0), nullptr);
  EXPECT_FALSE(back.IsModified());

  // One form POST: the scrambled credentials, the OrgPath as file and
  // reference path, compressed, of the project type, with a tick count.
  const auto requests = remote.Requests();
  // Saving the stub sent nothing, and loading it took a single request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  const nettest::FormPairs pairs = nettest::SplitForm(requests[0].body);
  ASSERT_EQ(pairs.size(), 7u) << requests[0].body;
  const char* keys[] = {"User", "Passwd", "FilePath", "RefPath", "Compress", "KVTTYPE", "TT"};
  // The position of each key is checked, not just its presence, so reordering the form fields
  // fails here.
  for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].first, keys[i]);
  std::vector<uint8_t> user, password;
  ASSERT_TRUE(HxHexUnscramble(pairs[0].second.c_str(), user));
  ASSERT_TRUE(HxHexUnscramble(pairs[1].second.c_str(), password));
  EXPECT_EQ(std::string(user.begin(), user.end()), "hanako");
  EXPECT_EQ(std::string(password.begin(), password.end()), "s3cret");
  EXPECT_EQ(requests[0].body.find("s3cret"), std::string::npos);
  // The value is compared in its escaped form, the same text under which the project was put on
  // the service.
  EXPECT_EQ(pairs[2].second, kNetRemotePath);
  EXPECT_EQ(pairs[3].second, kNetRemotePath);
  EXPECT_EQ(pairs[4].second, "1");
  EXPECT_EQ(pairs[5].second, "KVT");

  // A project without a network source saved as ".kvtl" is a full project.
  KvtMgr plain(nullptr, 1);
  plain.GetLayerFolder()->Add(NewLayer(u"L"));
  Save(plain, dir + "/q.kvtl");
  const ImageBytes full = NetFileBytes(dir + "/q.kvtl");
  // nMode is 1 for a stub and 0 for a full project. This save and the next one show that a stub
  // needs both a network source and the ".kvtl" extension.
  EXPECT_EQ(Header(full).nMode, 0);
  EXPECT_EQ(Header(full).fp[kPrjLayers].count, 1);
  // A project with a network source saved under the ordinary extension is
  // written in full too.
  Save(project, dir + "/p.kvt");
  const ImageBytes whole = NetFileBytes(dir + "/p.kvt");
  EXPECT_EQ(Header(whole).nMode, 0);
  EXPECT_EQ(Header(whole).fp[kPrjLayers].count, 1);
}

TEST_F(PrjNet, StubSectionsLieOverTheRemoteDataUnlessItIsASession) {
  nettest::SettingsScope settings;
  NetRemote remote;
  remote.Put(kNetRemotePath, NetRemoteProject());
  // The stub's display modes are read after the remote ones, unless the
  // source is a session form whose data stand as the server gave them.
  struct Case {
    uint32_t connection;
    int modes;
    const char16_t* lastMode;
  };
  // Both stubs carry two modes. Without a session they follow the remote one, 1 + 2 = 3, and "Stub
  // B" is last at index 2. In a session only the remote mode remains, so the first and last checks
  // look at the same entry.
  const Case cases[] = {{0, 3, u"Stub B"}, {NetConnectParams::kConnectEdit, 1, u"Remote mode"}};
  for (const Case& c : cases) {
    KvtMgr back(nullptr, 1);
    int error = 0;
    ASSERT_TRUE(Read(back, NetStub(remote.Url(), c.connection, true), &error)) << error;
    EXPECT_EQ(back.GetLayerCount(), 2);
    ASSERT_EQ(back.GetDispModeCount(), c.modes) << c.connection;
    EXPECT_EQ(back.GetDispModeAt(0)->GetTitle(), u"Remote mode");
    EXPECT_EQ(back.GetDispModeAt(c.modes - 1)->GetTitle(), c.lastMode) << c.connection;
  }
}

TEST_F(PrjNet, RemoteDataThatCannotBeObtainedGives102) {
  nettest::SettingsScope settings;
  NetRemote remote;
  remote.Put(kNetRemotePath, NetRemoteProject());
  struct Case {
    const char* what;
    const char16_t* maxKB;
    const char16_t* allowed;
    bool down;
    uint32_t request;
  };
  // Each row blocks the fetch in a different way, yet all have to end in the same error code.
  const Case cases[] = {
      {"server down", u"262144", u"", true, 0},
      {"beyond MaxDownloadKB", u"1", u"", false, 0},  // the project inflates to more than 1 KiB
      {"outside AllowedHosts", u"262144", u"maps.example.org", false, 0},
      {"session request form", u"262144", u"", false, 2},  // not fetched by this build
  };
  for (const Case& c : cases) {
    // Both settings are written on every pass, so a limit from one row does not carry over into
    // the next.
    HxConfWriteString(u"Inet", u"MaxDownloadKB", c.maxKB);
    HxConfWriteString(u"Inet", u"AllowedHosts", c.allowed);
    const ImageBytes stub =
        NetStub(c.down ? u"http://127.0.0.1:1/svc/main.aspx" : remote.Url(), 0, false, c.request);
    KvtMgr back(nullptr, 1);
    int error = 0;
    EXPECT_FALSE(Read(back, stub, &error)) << c.what;
    EXPECT_EQ(error, 102) << c.what;
    EXPECT_EQ(back.GetTitle(), u"Linked") << c.what;  // what the stub gave
    EXPECT_EQ(back.GetLayerCount(), 0) << c.what;
  }
  // The count covers all four rows. The first row points at another address, and the last two are
  // turned down before a request is sent.
  EXPECT_EQ(remote.Requests().size(), 1u);  // only the capped fetch reached the server
}

TEST_F(PrjNet, MembersOfALinkedProjectComeFromTheService) {
  nettest::SettingsScope settings;
  NetRemote remote;
  const std::string dir = TempDir("netmember");
  {
    std::unique_ptr<KvtLayer> served(NewLayer(u"FromNet"));
    Save(*served, dir + "/served.nav");
  }
  KvtMgr project(nullptr, 1);
  auto* referenced = NewLayer(u"Ref");
  // The served layer is titled "FromNet" and this one "Ref", so the title after loading tells
  // which of them was used.
  referenced->SetPathName(u"data\\roads.nav");
  project.GetLayerFolder()->Add(referenced);
  remote.Put(kNetRemotePath, Write(project));
  // The backslash is escaped as %5C, so the path has to be requested exactly as stored, without
  // being turned into a slash.
  remote.Put("data%5Croads.nav", NetFileBytes(dir + "/served.nav"));
  KvtMgr back(nullptr, 1);
  int error = 0;
  // The layer's fetch is logged with the path asked for and the file that came back.
  HxTestDir logDir;
  ASSERT_TRUE(HxLogOpen(logDir.WPath("net.log").c_str(), 1));
  const bool read = Read(back, NetStub(remote.Url(), 0, false), &error);
  // The log is closed before the result is asserted, so a failed read does not leave it open and
  // the text is complete when it is read below.
  HxLogClose();
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(back.GetLayerCount(), 1);
  EXPECT_EQ(back.GetLayerAt(0)->GetTitle(), u"FromNet");
  EXPECT_EQ(back.GetLayerAt(0)->GetPathName(), u"data\\roads.nav");
  const std::string log = logDir.Read("net.log");
  const std::string line = "KvtMgr::_Read& GetDataByNet path=<data\\roads.nav> return pFile=";
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  // Takes the text between the end of the fixed message and the carriage return that ends the log
  // line.
  const std::string file = log.substr(at + line.size(), log.find('\r', at) - at - line.size());
  EXPECT_FALSE(file.empty());
  EXPECT_NE(file, "(nil)");
  // A null pointer may be printed as "(nil)" or as a row of zeros, depending on the C library, so
  // both spellings are ruled out.
  EXPECT_NE(file.find_first_not_of('0'), std::string::npos) << file;
}

// A quick-shape set the linked project names by reference comes from the
// service and is marked as fetched from there.
TEST_F(PrjNet, QuickShapesOfALinkedProjectComeFromTheService) {
  nettest::SettingsScope settings;
  NetRemote remote;
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(NewLayer(u"Base"));
  KvtQShape& set = *project.GetQShape();
  set.SetTitle(u"Remote marks");
  auto spot = std::make_unique<QShapeS>();
  spot->Type = 11;
  spot->uID = 0x51;
  spot->Pos = _FPOINT(3, 4);
  set.AddElm(std::move(spot));
  HxMemFile image;
  // The image is taken before the set receives its path name. It is served in binary form under a
  // name ending in .xml, so the content and not the extension has to decide how it is read.
  set.WriteBinary(&image, nullptr, nullptr);
  set.SetPathName(u"data\\marks.xml");
  set.ClearModified();
  remote.Put(kNetRemotePath, Write(project));
  remote.Put("data%5Cmarks.xml", ImageBytes(image.GetBufferPtr(), image.GetBufferPtr() + image.GetLength()));
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(Read(back, NetStub(remote.Url(), 0, false), &error)) << error;
  ASSERT_NE(back.GetQShape(), nullptr);
  EXPECT_EQ(back.GetQShape()->GetTitle(), u"Remote marks");
  ASSERT_EQ(back.GetQShape()->GetElmCount(), 1);
  // Elements are fetched starting from 1, unlike layers and display modes, which start from 0.
  EXPECT_EQ(back.GetQShape()->GetElm(1)->uID, 0x51);
  EXPECT_EQ(back.GetQShape()->NetFlag, 1);
}

TEST_F(PrjNet, DownloadsGoToNamesOfTheirOwn) {
  nettest::SettingsScope settings;
  NetRemote remote;
  // Six bytes with a zero in the middle: the length is what DownloadNetFile returns on success,
  // and the zero would expose any handling of the data as a string.
  const ImageBytes content{'k', 'v', 't', 0, 1, 2};
  remote.Put("a%2Fb%2Froads.nav", content);
  remote.Put("c%2Froads.nav", content);
  KvtMgr project(nullptr, 1);
  std::u16string out;
  EXPECT_EQ(project.DownloadNetFile(u"a/b/roads.nav", out, 0, nullptr), 0);  // not network-linked
  ClientForm(*project.GetNetConnectParams(1));
  project.GetNetConnectParams(0)->m_strUrl = remote.Url();
  std::u16string first, second;
  ASSERT_EQ(project.DownloadNetFile(u"a/b/roads.nav", first, 0, nullptr), 6);
  ASSERT_EQ(project.DownloadNetFile(u"c/roads.nav", second, 0, nullptr), 6);
  EXPECT_EQ(project.DownloadNetFile(u"c/missing.nav", out, 0, nullptr), 0);
  // Both remote paths end in roads.nav, so a local name built from that part alone would let the
  // second download overwrite the first.
  EXPECT_NE(first, second);
  for (const std::u16string& path : {first, second}) {
    const std::string p(path.begin(), path.end());
    EXPECT_NE(p.find("roads"), std::string::npos);
    EXPECT_EQ(p.substr(p.size() - 4), ".nav");
    EXPECT_EQ(NetFileBytes(p), content);
    // The downloaded files stay on disk after the call, so the test removes them itself.
    std::remove(p.c_str());
  }
}

}  // namespace

// The services the fuzz harnesses read projects with: a network-linked
// project is refused without a request reaching its service, and a URL
// member is never opened.
TEST_F(PrjNet, FuzzHarnessServicesNeverReachTheNetwork) {
  nettest::SettingsScope settings;
  EngineServicesScope services;
  NetRemote remote;
  // The project really is available, so the refusal below cannot be put down to missing content.
  remote.Put(kNetRemotePath, NetRemoteProject());
  HxTestDir dir;
  kvtfuzz::InstallOfflineServices(dir.Path());
  KvtMgr back(nullptr, 1);
  int error = 0;
  EXPECT_FALSE(Read(back, NetStub(remote.Url(), 0, false), &error));
  EXPECT_EQ(error, 102);
  // The counter is compared with its value just before the call, because it may already be above
  // zero by then.
  const int refusedBefore = kvtfuzz::RefusedUrls().load();
  EXPECT_EQ(HxOpenReadFile(remote.Url().c_str()), nullptr);
  EXPECT_EQ(kvtfuzz::RefusedUrls().load(), refusedBefore + 1);
  EXPECT_TRUE(remote.Requests().empty());
}

namespace {

// A background project behind a network source is stored by that source and
// read back from the service, with the parent's own record around it; one
// whose service cannot be reached is not placed.
TEST_F(PrjNet, NestedProjectsBehindANetworkSourceComeFromTheService) {
  nettest::SettingsScope settings;
  NetRemote remote;
  remote.Put(kNetRemotePath, NetRemoteProject());
  const std::string dir = TempDir("bknet");
  for (const bool down : {false, true}) {
    KvtMgr parent(nullptr, 1);
    parent.GetLayerFolder()->Add(NewLayer(u"Local"));
    auto* nested = new KvtMgr(nullptr, 1);
    ClientForm(*nested->GetNetConnectParams(1));
    nested->GetNetConnectParams(0)->m_strUrl = down ? u"http://127.0.0.1:1/svc/main.aspx" : remote.Url();
    // The served project does not set this, so finding the nested project hidden after the load
    // shows that the value came from the parent's record.
    nested->SetVisible(0);
    parent.AddSubProject(nested);
    Save(parent, dir + "/p.kvt");

    KvtMgr back(nullptr, 1);
    int error = 0;
    // The parent has to load even when the nested project's service is down; only the nested
    // project is dropped.
    ASSERT_TRUE(back.LoadFile(U16(dir + "/p.kvt"), &error, nullptr)) << error;
    EXPECT_EQ(back.GetLayerCount(), 1) << down;
    if (down) {
      EXPECT_EQ(back.GetSubProjectCount(), 0);
      continue;
    }
    ASSERT_EQ(back.GetSubProjectCount(), 1);
    KvtMgr* inner = back.GetSubProject(0, 1);
    // No layer was added to the nested project before saving, so these two can only have come from
    // the service.
    EXPECT_EQ(inner->GetLayerCount(), 2);
    EXPECT_EQ(inner->GetLayerAt(0)->GetTitle(), u"R1");
    ASSERT_NE(inner->GetNetConnectParams(0), nullptr);
    EXPECT_EQ(inner->GetNetConnectParams(0)->m_strOrgPath, u"maps/remote project.kvt");
    EXPECT_FALSE(inner->IsVisible());
  }
}

}  // namespace
