// Pages run on their own heap with Server, Request and Response, and the
// automation objects they make are released when the page ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// Takes effect where the compiler offers __has_feature and address sanitizer is on. The test is
// nested because a compiler without __has_feature could not parse the call in a single condition.
#define KVT_TEST_LEAK_CHECK 1
#endif
#endif

#include "ProbeClass.h"
#include "platform/inet/InetTestServer.h"
#include "server/host/PageRun.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

// What one page leaves behind once its run has returned. The body holds the blocks the response
// passed on, followed by what it was still holding at the end.
struct PageOutcome {
  PageRunResult run;
  std::string body;
  std::u16string contentType;
};

// Runs a script as a page on the calling thread, which matters to the pooled heap tests below. The
// probe class is registered on each call, so registering has to bear repetition, and also
// concurrent calls, since the last test comes here from four threads. With the default timeoutMs
// of 0 and a null ending, an endless script is left to the heap limit to stop.
PageOutcome RunProbePage(const std::string& script, const std::string& query = "", size_t heapLimit = 64u << 20,
                         int timeoutMs = 0, const std::atomic<bool>* ending = nullptr) {
  RegisterProbeClass();
  AspRequest request;
  request.SetQueryString(query);
  PageOutcome out;
  // The sink writes into out by reference, so out has to be declared before the response and
  // outlive it.
  AspResponse response([&](std::string_view b) { out.body.append(b); });
  out.run = RunPage(script, "page.js", request, response, heapLimit, timeoutMs, ending);
  // Bytes not yet handed to the sink are added after the run, which keeps them behind the blocks
  // already passed on.
  out.body += response.Pending();
  out.contentType = response.ContentType();
  return out;
}

// Class and member names are matched without regard to case (kvttest.PROBE, WIDTH). The numbers
// show the conversions: a width set to 640.4 reads back as 640, while Add(2, 1 + 0.5) keeps its
// fraction and gives 3.5. The twin still has width 100 after p's was changed, and an object passed
// to Echo does not come back undefined.
TEST(PageRun, ObjectPropertiesMethodsAndPageObjects) {
  const PageOutcome o = RunProbePage(R"(
    var p = Server.CreateObject("kvttest.PROBE");
    p.Greet("page");
    Response.Write(";" + p.width);
    p.Width = 640.4;
    Response.Write(";" + p.WIDTH + ";" + p.Name + ";" + p.Add(2, "x".length + 0.5));
    var b = p.Bytes(4);
    Response.Write(";" + (b instanceof Uint8Array) + b.length + b[3]);
    var t = p.Twin();
    Response.Write(";" + t.Width + ";" + (p.Echo(t) === undefined) + ";" + p.Echo(true) + p.Echo(null) + p.Echo("\u65e5"));
    Response.Write(";" + Request.QueryString("w") + ";" + Request("none"));
    Response.ContentType = "text/plain";
  )", "w=9");
  ASSERT_TRUE(o.run.ok) << o.run.message;
  EXPECT_EQ(o.body, "Hello, page;100;640;probe \xE6\x97\xA5;3.5;true43;100;false;truenull\xE6\x97\xA5;9;undefined");
  EXPECT_EQ(o.contentType, u"text/plain");
  // The script's variables still referred to both probes when it ended, so the count reaches 0
  // through the end of the page and not through the script letting go.
  EXPECT_EQ(Probes().live, 0);
}

TEST(PageRun, ObjectsAreReleasedWhateverTheScriptHolds) {
  // These two counters run on across the tests of the process, so the checks compare differences.
  // The live count is compared with 0 itself.
  const int started = Probes().started, ended = Probes().ended;
  const PageOutcome o = RunProbePage(R"(
    var kept = [Server.CreateObject("KvtTest.Probe"), Server.CreateObject("KvtTest.Probe")];
    kept.push(kept[0].Twin());
    this.global = kept;
    throw new Error("stop here");
  )");
  EXPECT_FALSE(o.run.ok);
  EXPECT_EQ(o.run.message, "Error: stop here");
  EXPECT_EQ(Probes().live, 0);
  EXPECT_EQ(Probes().started - started, 2);
  EXPECT_EQ(Probes().ended - ended, 2);  // the twin was never started, so it gets no OnEndPage
}

TEST(PageRun, ErrorsReachTheScriptWithTheirMessage) {
  struct Case {
    const char* script;
    // Looked for as a part of the page's message, so an entry such as "SyntaxError" need not
    // repeat the engine's whole text. In the BinaryWrite case the character is 256, one above the
    // largest that fits a byte.
    const char* message;
  } cases[] = {
      {"Server.CreateObject('No.Such').x", "Server.CreateObject(\"No.Such\"): no class is registered under this ProgID"},
      {"Server.CreateObject('KvtTest.Probe').Nope", "Object doesn't support this property or method: 'Nope'"},
      {"Server.CreateObject('KvtTest.Probe').Fail('no project')", "Fail: no project"},
      {"Server.CreateObject('KvtTest.Probe').Name = 'x'", "Name: error 0x80020003"},
      {"Server.CreateObject('KvtTest.Probe').Width = 'wide'", "Width: error 0x80020005"},
      {"Server.CreateObject('KvtTest.Probe').Add({}, 1)", "Argument 1 of 'Add' can't be passed to the object"},
      {"Response.BinaryWrite('\\u0100')", "Response.BinaryWrite takes bytes or a string of characters 0 to 255"},
      {"syntax error here", "SyntaxError"},
  };
  for (const Case& c : cases) {
    const PageOutcome o = RunProbePage(c.script);
    EXPECT_FALSE(o.run.ok) << c.script;
    EXPECT_NE(o.run.message.find(c.message), std::string::npos) << c.script << " gave " << o.run.message;
    // Most of these scripts fail after their probe was made, so the error path has to release it
    // too.
    EXPECT_EQ(Probes().live, 0) << c.script;
  }
}

TEST(PageRun, ResponseBytesPassUnchanged) {
  const PageOutcome o = RunProbePage(R"(
    Response.BinaryWrite("\u0000\u00ff");
    Server.CreateObject("KvtTest.Probe").PutHttp();
  )");
  ASSERT_TRUE(o.run.ok) << o.run.message;
  // The length 2 is needed: the first byte is zero, and a string built from the bare literal would
  // end before it. The status line and headers written by PutHttp are expected in the body exactly
  // as they are.
  EXPECT_EQ(o.body, std::string("\0\xFF", 2) + "HTTP/1.0 200 Okay\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nPNG");
}

// No time limit is given, so the 4 MB cap is all that can end the endless loop.
TEST(PageRun, HeapCapStopsARunawayPage) {
  const PageOutcome o = RunProbePage(R"(
    var p = Server.CreateObject("KvtTest.Probe");
    var a = []; for (;;) a.push("grow" + a.length);
  )", "", 4u << 20);
  EXPECT_FALSE(o.run.ok);
  EXPECT_NE(o.run.message.find("alloc"), std::string::npos) << o.run.message;
  EXPECT_EQ(Probes().live, 0);
}

TEST(PageRun, APageIsEndedAtItsTimeWhateverItCatches) {
  const char* scripts[] = {
      "var p = Server.CreateObject('KvtTest.Probe'); while (true) {}",
      "var p = Server.CreateObject('KvtTest.Probe'); for (;;) { try { while (true) {} } catch (e) {} }",
      // Endless allocation at the heap cap, every failure caught.
      "var p = Server.CreateObject('KvtTest.Probe');\n"
      "for (;;) { try { var a = []; for (;;) a.push('grow' + a.length); } catch (e) {} }",
      "var p = Server.CreateObject('KvtTest.Probe'); try { while (true) {} } finally { for (;;) {} }",
      // Ever longer strings: each step copies megabytes, so the engine's
      // instruction count alone would end it long after its time.
      "var p = Server.CreateObject('KvtTest.Probe'); var s = ''; for (;;) { s += 'x'; }",
      "var p = Server.CreateObject('KvtTest.Probe'); var s = 'x';\n"
      "for (;;) { try { s += s.length < 1e6 ? s : 'x'; } catch (e) {} }",
  };
  for (const char* script : scripts) {
    // Read afresh for each script, as the count grows with each page. The check for ended + 1 then
    // shows that a page cut off by its time still ends its probe, and does so exactly once.
    const int ended = Probes().ended;
    const PageOutcome o = RunProbePage(script, "", 4u << 20, 300);
    EXPECT_FALSE(o.run.ok) << script;
    EXPECT_NE(o.run.message.find("longer than its limit of 300 ms"), std::string::npos) << o.run.message;
    EXPECT_EQ(Probes().live, 0) << script;
    EXPECT_EQ(Probes().ended, ended + 1) << script;
  }
}

TEST(PageRun, APageIsEndedWhenTheHostSaysSo) {
  // Declared before the thread that sets it and the page that reads it, so it outlives both. With
  // a time limit of 0 this flag is the sole way out of the script's loop.
  std::atomic<bool> ending{false};
  std::thread stop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ending = true;
  });
  const PageOutcome o = RunProbePage("for (;;) {}", "", 4u << 20, 0, &ending);
  stop.join();
  EXPECT_FALSE(o.run.ok);
  EXPECT_NE(o.run.message.find("stopping"), std::string::npos) << o.run.message;
}


// A member waiting on a trickling peer ends by the download's own time, by
// the page's time or when the server stops, each with its text: the
// member's failure names what ended the transfer, the page's what ended it.
TEST(PageRun, AMemberWaitingOnASlowPeerEndsByTheDownloadsTimeOrThePages) {
  HxTestDir dir;
  InetTestServer trickle(InetTestTrickle);
  const std::string script = "var p = Server.CreateObject('KvtTest.Probe');\n"
                             "try { p.Fetch('" + trickle.Url("/slow") + "'); Response.Write('fetched'); }\n"
                             "catch (e) { Response.Write('failed: ' + e.message); }\n";
  std::atomic<bool> ending{false};
  struct Case {
    const char* name;
    const char* settings;
    int pageMs;
    bool stopServer;
    // True where the member's failure reaches the script's catch and the page runs to its end.
    // False where the page itself is ended: the catch in the script can't keep it going, and the
    // text is then looked for in the run's message.
    bool pageOk;
    const char* pageText;    // in the page's message (or its answer when it ran to its end)
    const char* memberText;  // in the member's failure
  };
  // In each case one limit comes well before the others. The first ends the transfer after 1000 ms
  // with 20000 ms left to the page, the third turns this round, and the last has neither a total
  // time nor a page time, so the stop flag has to end it.
  const Case cases[] = {
      {"the download's total time", "TotalTimeout=1000\nMinSpeed=0\n", 20000, false, true, "failed: Fetch: ",
       "TotalTimeout"},
      {"the download's low-speed floor", "TotalTimeout=0\nMinSpeed=50\nMinSpeedTime=1000\n", 20000, false, true,
       "failed: Fetch: ", "under 50 bytes a second"},
      {"the page's time", "TotalTimeout=20000\n", 1000, false, false, "longer than its limit of 1000 ms",
       "the page's time limit ended the transfer"},
      {"the server stopping", "TotalTimeout=0\nMinSpeed=0\n", 0, true, false, "stopping", "its page was ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("host.ini", std::string("[Inet]\n") + c.settings);
    HxConfSetTarget(dir.WPath("host.ini").c_str());
    {
      // Clears the text of the previous case, which could otherwise satisfy this one's check. The
      // block gives the lock back before the page runs, leaving it free for the probe during the
      // fetch.
      std::lock_guard<std::mutex> lock(Probes().lock);
      Probes().fetchError.clear();
    }
    // Reset before the stopper starts; done later, it could wipe out the stop and leave the last
    // case waiting.
    ending = false;
    std::thread stopper([&] {
      if (!c.stopServer) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      ending = true;
    });
    const PageOutcome o = RunProbePage(script, "", 4u << 20, c.pageMs, &ending);
    stopper.join();
    // Comes ahead of the checks and the next case, so the settings written for this case are no
    // longer the target once its page is over.
    HxConfSetTarget(u"@None");
    EXPECT_EQ(o.run.ok, c.pageOk) << o.run.message;
    EXPECT_NE((c.pageOk ? o.body : o.run.message).find(c.pageText), std::string::npos) << o.run.message << o.body;
    std::lock_guard<std::mutex> lock(Probes().lock);
    EXPECT_NE(Probes().fetchError.find(c.memberText), std::string::npos) << Probes().fetchError;
    EXPECT_EQ(Probes().live, 0);
  }
}

// A member's result is released whatever state the call ends in: a result
// that comes back after the page's time (an object, a block of bytes), and
// one whose script value the page's heap refuses.
TEST(PageRun, AMembersResultIsReleasedHoweverTheCallEnds) {
  struct Case {
    const char* name;
    const char* script;
    // The refused block asks for 8000000 bytes against a cap of 4194304, so it can't fit however
    // empty the heap is. The page catches the failure and still ends well.
    size_t heap;
    // Set to 300 where the script calls Late with 600, so the result arrives when the page's time
    // is already over. With 0 the page has no time to run into.
    int pageMs;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"an object after the page's time", "var p = Server.CreateObject('KvtTest.Probe'); var t = p.Late(600, true);",
       4u << 20, 300, false, "longer than its limit of 300 ms"},
      {"bytes after the page's time", "var p = Server.CreateObject('KvtTest.Probe'); var b = p.Late(600, false);",
       4u << 20, 300, false, "longer than its limit of 300 ms"},
      {"bytes the heap refuses",
       "var p = Server.CreateObject('KvtTest.Probe');\n"
       "try { var b = p.Block(8000000); Response.Write('kept'); } catch (e) { Response.Write('refused'); }",
       4u << 20, 0, true, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageOutcome o = RunProbePage(c.script, "", c.heap, c.pageMs);
    EXPECT_EQ(o.run.ok, c.ok) << o.run.message;
    EXPECT_NE((c.ok ? o.body : o.run.message).find(c.text), std::string::npos) << o.run.message << o.body;
    EXPECT_EQ(Probes().live, 0);
#ifdef KVT_TEST_LEAK_CHECK
    // Returns nonzero when something has leaked and lets the process go on, so a leak is reported
    // under the case that caused it.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a leak after " << c.name;
#endif
  }
}

}  // namespace

// Pages that follow one another on one thread share its script heap, never
// what a page left in its globals or built-ins.
TEST(PageRunPooledHeap, NothingAPageSetIsSeenByTheNextOnItsThread) {
  struct Leak {
    const char* set;
    const char* probe;  // writes "clean" when nothing of `set` is seen
  };
  const Leak leaks[] = {
      {"var left = 1;", "Response.Write(typeof left === 'undefined' ? 'clean' : 'seen');"},
      {"this.left = 2;", "Response.Write(this.left === undefined ? 'clean' : 'seen');"},
      {"left = function () {};", "Response.Write(typeof left === 'undefined' ? 'clean' : 'seen');"},
      {"Object.prototype.left = 3;", "Response.Write(({}).left === undefined ? 'clean' : 'seen');"},
      {"Array.prototype.push = function () { return -1; };",
       "var a = []; a.push(1); Response.Write(a.length === 1 ? 'clean' : 'seen');"},
      {"Response.Write = function () {};", "Response.Write('clean');"},
      {"Math.max = null; JSON.left = 4;", "Response.Write(Math.max && JSON.left === undefined ? 'clean' : 'seen');"},
  };
  for (const Leak& leak : leaks) {
    SCOPED_TRACE(leak.set);
    // Each change is tried with a page that ends normally and with one that throws, as both have
    // to leave the heap clean for the page that follows on this thread.
    for (bool failed : {false, true}) {
      const PageOutcome first = RunProbePage(std::string(leak.set) + (failed ? " throw new Error('x');" : ""));
      EXPECT_EQ(first.run.ok, !failed) << first.run.message;
      const PageOutcome next = RunProbePage(leak.probe);
      ASSERT_TRUE(next.run.ok) << next.run.message;
      // Where the first page replaced Response.Write, a leak would show as an empty body, not as
      // "seen".
      EXPECT_EQ(next.body, "clean");
    }
  }
}

// The string doubles from 1 to 4194304 characters and the copy with "y" adds 4194305 more, about 8
// MB in all under the default 64 MB limit. Were any large part of it still counted, the second
// page would start above its 2 MB cap and fail.
TEST(PageRunPooledHeap, WhatAPageHeldIsNotCountedAgainstTheNext) {
  // 8 MB held in globals until the page ends, then a page whose whole heap
  // may be 2 MB.
  const PageOutcome big = RunProbePage(R"(
    var s = "x"; while (s.length < (4 << 20)) s += s;
    this.kept = [s, s + "y"];
    Response.Write(this.kept[1].length);
  )");
  ASSERT_TRUE(big.run.ok) << big.run.message;
  EXPECT_EQ(big.body, std::to_string((4 << 20) + 1));
  const PageOutcome small = RunProbePage("var a = []; for (var i = 0; i < 100; ++i) a.push('v' + i); Response.Write(a[99]);",
                                         "", 2u << 20);
  ASSERT_TRUE(small.run.ok) << small.run.message;
  EXPECT_EQ(small.body, "v99");
}

TEST(PageRunPooledHeap, EachPageThreadKeepsItsOwnHeap) {
  // Counted from four threads at once, hence atomic, and read after all of them are joined. Four
  // threads of five rounds give 20; a failed run or a mark still visible in any round leaves the
  // count lower.
  std::atomic<int> clean{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        const PageOutcome set = RunProbePage("var mark = " + std::to_string(t * 10 + round) + ";");
        // Runs on the same thread straight after the page that set the mark, while the other
        // threads set marks of their own, so "undefined" rules out a leak from either side.
        const PageOutcome probe = RunProbePage("Response.Write(typeof mark);");
        if (set.run.ok && probe.run.ok && probe.body == "undefined") ++clean;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(clean.load(), 20);
}
