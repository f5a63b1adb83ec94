// The module's settings file on a real `kvtsv serve` while pages draw: the
// file emptied, cut within a line, cut before a section and removed leaves
// every picture as it was drawn with the whole file, each refusal is in the
// daily log, a whole file is taken again, and SIGHUP takes a whole file that
// drops a section. The picture memory budget is read at start.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServedSite.h"

namespace fs = std::filesystem;

namespace {

using Site = servedsite::ServedSite;
using servedsite::Slurp;
using servedsite::WriteText;

// Waits until the module's log holds `text` (a page has read the settings
// since); false when it never does.
bool LogShows(const Site& site, const std::string& text) {
  for (int i = 0; i < 400; ++i) {
    if (site.ModuleLog().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Clients that draw the same picture over and over, counting those that are
// not `expected`.
class DrawingClients {
public:
  DrawingClients(const Site& site, std::string expected, int count) : m_expected(std::move(expected)) {
    for (int i = 0; i < count; ++i)
      m_threads.emplace_back([this, &site] {
        while (!m_stop.load()) {
          int status = 0;
          const std::string png = site.Picture(256, &status);
          ++m_drawn;
          if (status != 200 || png != m_expected) {
            ++m_wrong;
            const std::lock_guard<std::mutex> hold(m_lock);
            if (m_firstWrong.empty()) m_firstWrong = "status " + std::to_string(status) + ", " + std::to_string(png.size()) + " bytes";
          }
        }
      });
  }
  ~DrawingClients() { Stop(); }
  void Stop() {
    m_stop = true;
    for (std::thread& t : m_threads)
      if (t.joinable()) t.join();
  }
  int Drawn() const { return m_drawn.load(); }
  int Wrong() const { return m_wrong.load(); }
  std::string FirstWrong() {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_firstWrong;
  }

private:
  const std::string m_expected;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_drawn{0}, m_wrong{0};
  std::mutex m_lock;
  std::string m_firstWrong;
  std::vector<std::thread> m_threads;
};

}  // namespace

TEST(SettingsUnderLoad, PicturesKeepTheLastWholeSettingsAndEachRefusalIsLogged) {
  // The demo's settings: lines and outlines anti-aliased through the GDI+ layer.
  const std::string whole = Slurp(fs::path(kSamplesDir) / "world" / "KvtSv1.ini");
  ASSERT_NE(whole.find("[HxGdi]\nLineDraw=1\n"), std::string::npos);
  const size_t hxgdi = whole.find("[HxGdi]"), after = whole.find("\n\n", hxgdi);
  ASSERT_NE(after, std::string::npos);
  const std::string withoutHxGdi = whole.substr(0, hxgdi) + whole.substr(after + 2);
  Site site("settings-under-load", whole, {{"picture.js", servedsite::kWorldPicturePage}}, {"--threads", "4"});
  ASSERT_TRUE(site.Up()) << site.Log();
  int status = 0;
  const std::string before = site.Picture(256, &status);
  ASSERT_EQ(status, 200) << before << site.Log();

  const struct {
    const char* what;
    std::string bytes;  // the file's new content
    bool remove;
    const char* logged;
  } states[] = {
      {"emptied", "", false, "is empty: the settings in use are kept"},
      {"cut within a line", whole.substr(0, hxgdi + 12), false, "does not end with a line end"},
      {"cut before a section", withoutHxGdi, false, "has no section [HxGdi] of the settings in use"},
      {"removed", "", true, "is missing: the settings in use are kept"},
      {"whole again", "; rewritten\n" + whole, false, "read again (changed): 2 sections, 4 keys"},
  };
  {
    DrawingClients clients(site, before, 3);
    for (const auto& state : states) {
      SCOPED_TRACE(state.what);
      const int drawnBefore = clients.Drawn();
      if (state.remove) fs::remove(site.Settings());
      else WriteText(site.Settings(), state.bytes);
      EXPECT_TRUE(LogShows(site, state.logged)) << site.ModuleLog();
      while (clients.Drawn() < drawnBefore + 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    clients.Stop();
    EXPECT_EQ(clients.Wrong(), 0) << clients.FirstWrong() << " of " << clients.Drawn();
  }

  // An operator's reload takes the file that drops [HxGdi]: the next picture
  // is drawn with the layer's defaults, aliased lines.
  WriteText(site.Settings(), withoutHxGdi);
  ASSERT_EQ(::kill(site.Pid(), SIGHUP), 0);
  EXPECT_TRUE(LogShows(site, "read again (on request): 1 sections, 1 keys")) << site.ModuleLog();
  for (int i = 0; i < 400 && site.Log().find("SIGHUP: the settings file was read again") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(site.Log().find("SIGHUP: the settings file was read again"), std::string::npos) << site.Log();
  const std::string reloaded = site.Picture(256, &status);
  ASSERT_EQ(status, 200) << site.Log();
  EXPECT_NE(reloaded, before) << "the settings file decides how lines are drawn";
}

// "PictureBudgetMB" is read at start: a value written later is not taken
// (a picture of 512 x 512 needs about 2.3 MB, more than the 1 MB written).
TEST(SettingsUnderLoad, ThePictureBudgetIsReadAtStart) {
  Site site("settings-budget", "[SvApp]\r\nPictureBudgetMB=400\r\n", {{"picture.js", servedsite::kWorldPicturePage}}, {});
  ASSERT_TRUE(site.Up()) << site.Log();
  int status = 0;
  site.Picture(64, &status);
  ASSERT_EQ(status, 200) << site.Log();
  WriteText(site.Settings(), "[SvApp]\r\nPictureBudgetMB=1\r\nPictureWaitMs=0\r\n");
  site.Picture(64, &status);  // a page that reads the settings
  ASSERT_EQ(status, 200) << site.Log();
  EXPECT_TRUE(LogShows(site, "read again (changed)")) << site.ModuleLog();
  const std::string png = site.Picture(512, &status);
  EXPECT_EQ(status, 200) << png << site.Log();
}
