// The per-user registry file: changes made at once by several processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/reg/RegKeyTree.h"

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A fresh folder under the build's scratch folder, removed afterwards.
class Folder {
public:
  Folder() {
    const char* base = std::getenv("KVT_TEST_TMP");
    const fs::path root = base && *base ? base : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "regtree-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

constexpr char16_t kKey[] = u"Software\\Ondrivelia\\Test";

}  // namespace

// Each process writes values of its own into one registry file at the same
// time; every value of every process is there afterwards.
TEST(RegKeyTree, ChangesOfSeveralProcessesAtOnceAllStay) {
  Folder folder;
  const std::string path = folder.Path() + "/ondrivelia/registry.txt";
  RegKeyTree(path).SetValue(kKey, u"before", u"0");
  constexpr int kProcesses = 4, kValues = 60;
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      RegKeyTree tree(path);
      bool ok = true;
      for (int i = 0; i < kValues; ++i)
        ok = tree.SetValue(kKey, Wide("p" + std::to_string(p) + "-" + std::to_string(i)), Wide(std::to_string(i))) && ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegKeyTree back(path);
  EXPECT_EQ(back.Values(kKey).size(), size_t{kProcesses * kValues + 1});
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kValues; i += 7)
      EXPECT_EQ(back.GetValue(kKey, Wide("p" + std::to_string(p) + "-" + std::to_string(i))),
                std::optional<std::u16string>(Wide(std::to_string(i))))
          << p << " " << i;
  EXPECT_EQ(back.GetValue(kKey, u"before"), std::optional<std::u16string>(u"0"));
  // A deletion by one tree keeps what another wrote after its own read.
  RegKeyTree first(path), second(path);
  ASSERT_TRUE(first.GetValue(kKey, u"before"));
  ASSERT_TRUE(second.SetValue(kKey, u"later", u"1"));
  ASSERT_TRUE(first.DeleteValue(kKey, u"before"));
  EXPECT_EQ(RegKeyTree(path).GetValue(kKey, u"later"), std::optional<std::u16string>(u"1"));
  EXPECT_FALSE(RegKeyTree(path).GetValue(kKey, u"before"));
}
