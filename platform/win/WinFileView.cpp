#include "platform/win/WinFileView.h"

#include "platform/win/WinBlockPool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr int kSlots = 512;
constexpr size_t kNameBytes = 240;

enum SlotState : int { kFree = 0, kClaimed = 1, kMapped = 2, kDamaged = 3, kReported = 4 };

// One registered view. The bus-error handler reads `state`, `begin` and `end`
// without a lock; everything else is written under g_lock while the slot is
// claimed or mapped.
struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  dev_t dev = 0;
  ino_t ino = 0;  // 0 once detached: the view no longer shows the file
  char name[kNameBytes] = {};
};

Slot g_slots[kSlots];
std::mutex g_lock;  // claims, releases and detaches
std::atomic<size_t> g_views{0};
std::atomic<uint64_t> g_bytes{0};
std::atomic<uint64_t> g_damages{0};  // bus errors met inside views, ever
struct sigaction g_previous;
std::once_flag g_installed;

size_t PageBytes() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

void WriteAll(const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

// Runs on the thread that touched the lost page: only calls that are safe in
// a signal handler (mmap, write, sigaction).
void OnBusError(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& s : g_slots) {
    const int state = s.state.load(std::memory_order_acquire);
    if (state < kMapped) continue;
    const uintptr_t begin = s.begin.load(std::memory_order_acquire), end = s.end.load(std::memory_order_acquire);
    if (at < begin || at >= end) continue;
    // Pages from the faulting one to the end of the view lie past the
    // file's new end: zeros in their place, and the touch is done again.
    const uintptr_t page = at & ~(PageBytes() - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    int expected = kMapped;
    s.state.compare_exchange_strong(expected, kDamaged);
    g_damages.fetch_add(1);
    static const char kLead[] = "mapped file cut short while in use, its lost part reads as zeros: ";
    WriteAll(kLead, sizeof kLead - 1);
    WriteAll(s.name, ::strnlen(s.name, kNameBytes));
    WriteAll("\n", 1);
    return;
  }
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) return g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    return g_previous.sa_handler(sig);
  }
  // No handler before ours: the touch is done again and ends the process.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigemptyset(&plain.sa_mask);
  ::sigaction(SIGBUS, &plain, nullptr);
}

void InstallGuard() {
  struct sigaction guard {};
  guard.sa_sigaction = OnBusError;
  guard.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  ::sigemptyset(&guard.sa_mask);
  ::sigaction(SIGBUS, &guard, &g_previous);
}

// Copies what the view shows into fresh private pages and moves them over
// it in one step: a reader on another thread sees the file's pages or the
// copy, never a gap.
void MakePrivate(Slot& s) {
  const uintptr_t begin = s.begin.load(), end = s.end.load();
  const size_t length = end - begin;
  void* copy = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) return;
  std::memcpy(copy, reinterpret_cast<const void*>(begin), length);
  if (::mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(begin)) == MAP_FAILED) {
    ::munmap(copy, length);
    return;
  }
  s.ino = 0;
}

// The file open as `fd` opened anew for reading (a description without
// locks), -1 when it cannot be or is no longer the same file.
int OpenAgain(int fd, const struct stat& st) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat now {};
  if (own >= 0 && (::fstat(own, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
    ::close(own);
    return -1;
  }
  return own;
}

}  // namespace

std::unique_ptr<WinFileView> WinFileView::Map(int fd, uint64_t offset, uint64_t bytes, const std::string& name) {
  struct stat st {};
  if (fd < 0 || bytes == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (offset > static_cast<uint64_t>(st.st_size) || bytes > static_cast<uint64_t>(st.st_size) - offset) return nullptr;
  std::call_once(g_installed, InstallGuard);
  const uint64_t page = PageBytes();
  uint64_t start = offset & ~(page - 1);
  uint64_t stop = (offset + bytes + page - 1) & ~(page - 1);
  // A view of a few huge pages or more reaches out to the huge pages its
  // ends lie in where the file fills them, so that the file's cache can be
  // mapped two megabytes at a time from its first byte to its last.
  if (bytes >= 2 * kWinHugePageBytes) {
    const uint64_t huge = kWinHugePageBytes;
    const uint64_t fileEnd = static_cast<uint64_t>(st.st_size);
    start = offset & ~(huge - 1);
    if (((stop + huge - 1) & ~(huge - 1)) <= fileEnd) stop = (stop + huge - 1) & ~(huge - 1);
  }
  const uint64_t lead = offset - start;
  const size_t length = static_cast<size_t>(stop - start);

  // The view maps a description of the file of its own: a mapping keeps its
  // description open, and with it the sharing locks the reader's descriptor
  // holds, which would refuse every later opener for writing.
  const int own = OpenAgain(fd, st);
  if (own < 0) return nullptr;
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, own, static_cast<off_t>(start));
  ::close(own);
  if (base == MAP_FAILED) return nullptr;
  // The file's cached pages are laid in at once, without copying them: a
  // reader walks all of them, and one call costs less than a fault per run.
  // Where the cache holds them in huge pages (kept so from the first view of
  // the file on) each two megabytes take one entry, at an eighth of the cost.
  // (A page lost meanwhile fails the call, never raises a bus error.)
  const uint64_t usedFrom = lead & ~(page - 1), usedTo = (lead + bytes + page - 1) & ~(page - 1);
  ::madvise(static_cast<uint8_t*>(base) + usedFrom, static_cast<size_t>(usedTo - usedFrom), MADV_POPULATE_READ);
  WinCollapseFilePages(base, length);

  std::lock_guard<std::mutex> lock(g_lock);
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i)
    if (g_slots[i].state.load() == kFree) slot = i;
  if (slot < 0) {
    ::munmap(base, length);
    return nullptr;
  }
  Slot& s = g_slots[slot];
  s.state = kClaimed;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  std::memset(s.name, 0, kNameBytes);
  std::memcpy(s.name, name.data(), std::min(name.size(), kNameBytes - 1));
  s.begin.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
  s.end.store(reinterpret_cast<uintptr_t>(base) + length, std::memory_order_release);
  s.state.store(kMapped, std::memory_order_release);
  ++g_views;
  g_bytes += length;
  return std::unique_ptr<WinFileView>(
      new WinFileView(slot, base, length, static_cast<uint8_t*>(base) + lead, bytes));
}

WinFileView::~WinFileView() {
  std::lock_guard<std::mutex> lock(g_lock);
  Slot& s = g_slots[m_slot];
  // Out of the guard's sight before the pages go, so a bus error can never
  // lay zeros over memory that is no longer ours.
  s.state.store(kClaimed, std::memory_order_release);
  s.begin = 0;
  s.end = 0;
  ::munmap(m_base, m_length);
  s.ino = 0;
  s.state.store(kFree, std::memory_order_release);
  --g_views;
  g_bytes -= m_length;
}

bool WinFileView::Contains(const void* p) const {
  const auto a = reinterpret_cast<uintptr_t>(p), d = reinterpret_cast<uintptr_t>(m_data);
  return p && a >= d && a - d < m_size;
}

bool WinFileView::Damaged() const { return g_slots[m_slot].state.load() >= kDamaged; }

void WinFileViewsDetach(int fd) {
  if (g_views.load() == 0) return;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::lock_guard<std::mutex> lock(g_lock);
  for (Slot& s : g_slots)
    if (s.state.load() >= kMapped && s.ino == st.st_ino && s.dev == st.st_dev) MakePrivate(s);
}

std::vector<std::string> WinFileViewsTakeDamaged() {
  std::vector<std::string> names;
  // Called after every use of a project: without a damage it touches
  // nothing but the counter.
  if (g_damages.load() == 0) return names;
  std::lock_guard<std::mutex> lock(g_lock);
  for (Slot& s : g_slots) {
    int expected = kDamaged;
    if (s.state.load() == kDamaged && s.state.compare_exchange_strong(expected, kReported))
      names.emplace_back(s.name, ::strnlen(s.name, kNameBytes));
  }
  return names;
}

size_t WinFileViewCount() { return g_views.load(); }
uint64_t WinFileViewBytes() { return g_bytes.load(); }
