// The undo store: the record block, the step list, the limits and the replay.
#include "project/KvtUndo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"

namespace {

constexpr int64_t kMegabyte = 1048576;
// Slack added on top of the bytes a record needs, so that a run of small records does not
// reallocate each time: a 100-byte record in an empty buffer allocates 65636 bytes.
constexpr int64_t kGrowStep = 65536;

// The header is copied out rather than read through a cast pointer, because records follow each
// other at any byte offset and may not be aligned.
_UNDOREC HeaderAt(const uint8_t* buffer, int32_t position) {
  _UNDOREC header;
  std::memcpy(&header, buffer + position, sizeof header);
  return header;
}

void RemoveOsFile(const std::u16string& name) {
  const std::string path = HxOsPath(name);
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace

// The folder is made once per process and shared by all buffers. If the temp folder is unknown or
// mkdtemp fails, the result is an empty string, and it stays empty since call_once does not run
// again.
std::u16string UndoBuffer::SpillFolder() {
  static std::once_flag once;
  static std::u16string folder;
  std::call_once(once, [] {
    std::string base = HxUtf8FromU16(HxTempFolder());
    if (base.empty()) return;
    if (base.back() != '/') base += '/';
    std::string name = base + "KvtUndo-XXXXXX";
    // mkdtemp makes the folder with mode 0700: only this user reaches the spill files.
    if (::mkdtemp(name.data())) folder = HxU16FromUtf8(name + "/");
  });
  return folder;
}

UndoBuffer::UndoBuffer(KvtMgr* owner) : m_pOwner(owner) { Reset(); }

UndoBuffer::~UndoBuffer() {
  std::free(m_pBuffer);
  for (const std::u16string& name : m_SpillFiles) RemoveOsFile(name);
}

void UndoBuffer::ReadLimits() {
  // 2048 MB and more do not fit 32 bits.
  const int64_t megabytes = std::clamp(HxConfGetInt(u"SystemEnvMgr", u"UndoVecSize", 16), 1, 2047);
  // The upper clamp keeps the product in range: 2047 MB gives 2146435072 bytes, just below
  // INT32_MAX.
  m_nByteLimit = static_cast<int32_t>(megabytes * kMegabyte);
  m_nStepLimit = std::max(1, HxConfGetInt(u"SystemEnvMgr", u"UndoVecNum", 50));
}

void UndoBuffer::Reset() {
  std::free(m_pBuffer);
  m_pBuffer = nullptr;
  m_nUsed = m_nAllocated = 0;
  // A failed allocation in Reserve turns the store off; within this code only a reset turns it on
  // again.
  m_bEnabled = 1;
  ReadLimits();
  m_Steps.clear();
  for (const std::u16string& name : m_SpillFiles) RemoveOsFile(name);
  m_SpillFiles.clear();
}

// ---- steps ------------------------------------------------------------------------------------------

int UndoBuffer::BeginStep(const UndoInfo* step) {
  if (!m_bEnabled) return 0;
  // Trimming comes before the push, so the count limit holds with the new step included: with a
  // limit of 50 and 50 steps held, the oldest goes and the new one makes 50 again.
  Trim();
  m_Steps.push_back(step ? *step : UndoInfo());
  // A step owns the bytes from its start up to the start of the next step, or up to m_nUsed if it
  // is the last.
  m_Steps.back().start = m_nUsed;
  return 1;
}

int UndoBuffer::GetLastName(std::u16string& name) const {
  if (m_Steps.empty()) return 0;
  name = m_Steps.back().name;
  return 1;
}

int UndoBuffer::SetLastView(const HxRotRect& view) {
  if (m_Steps.empty()) return 0;
  m_Steps.back().view = view;
  return 1;
}

int UndoBuffer::ExtendLastView(const HxRotRect& view) {
  if (m_Steps.empty()) return 0;
  m_Steps.back().view.Union(view);
  return 1;
}

void UndoBuffer::Trim() {
  if (m_Steps.empty()) return;
  if (m_nUsed <= m_nByteLimit && static_cast<int32_t>(m_Steps.size()) < m_nStepLimit) return;
  if (m_Steps.size() == 1) {
    DropFront(m_nUsed);
    m_Steps.clear();
    return;
  }
  // The oldest step ends where the second begins, and the remaining offsets move down by the same
  // amount: starts 0, 300, 700 become 0, 400 after a cut of 300.
  const int32_t cut = m_Steps[1].start;
  DropFront(cut);
  m_Steps.erase(m_Steps.begin());
  for (UndoInfo& s : m_Steps) s.start -= cut;
}

// Cuts whole records off the front; the cut must lie on a record border. Spill files are deleted
// first, since their names are read from the bytes about to be overwritten. Step offsets are not
// touched here, so a caller that keeps steps must shift them.
void UndoBuffer::DropFront(int32_t cut) {
  if (cut <= 0) return;
  for (int32_t position : CollectRecords(0, cut)) {
    const std::u16string name = SpillNameAt(position);
    if (!name.empty()) ForgetSpillFile(name, true);
  }
  std::memmove(m_pBuffer, m_pBuffer + cut, static_cast<size_t>(m_nUsed - cut));
  m_nUsed -= cut;
}

void UndoBuffer::KeepWithinLimits(int32_t size) {
  // Oldest data goes first until the new record fits. The sum is taken in 64 bits because two
  // large 32-bit sizes can overflow. The loop also ends at an empty buffer, so a single record
  // above the limit is still accepted.
  while (m_nUsed > 0 && static_cast<int64_t>(m_nUsed) + size > m_nByteLimit) {
    if (m_Steps.empty()) {
      DropFront(m_nUsed);  // records of no step are never replayed
      return;
    }
    int32_t cut = m_Steps.front().start;
    // A first start above 0 means that records of no step lie in front; those are cut before any
    // step is given up.
    if (cut == 0) {
      if (m_Steps.size() == 1) {
        DropFront(m_nUsed);
        m_Steps.clear();
        return;
      }
      cut = m_Steps[1].start;
      m_Steps.erase(m_Steps.begin());
    }
    DropFront(cut);
    for (UndoInfo& s : m_Steps) s.start -= cut;
  }
}

// Records link forward only, through their size, so replay needs this list to walk backwards. A
// size smaller than the header, or one reaching past the end, stops the walk, which also
// guarantees that every pass advances.
std::vector<int32_t> UndoBuffer::CollectRecords(int32_t first, int32_t end) const {
  std::vector<int32_t> positions;
  end = std::min(end, m_nUsed);
  for (int32_t p = std::max(first, 0); p + static_cast<int32_t>(sizeof(_UNDOREC)) <= end;) {
    const _UNDOREC header = HeaderAt(m_pBuffer, p);
    if (header.size < static_cast<int32_t>(sizeof(_UNDOREC)) || header.size > end - p) break;
    positions.push_back(p);
    p += header.size;
  }
  return positions;
}

// ---- raw records ---------------------------------------------------------------------------------------

int UndoBuffer::Grow(int64_t needed) {
  if (needed > INT32_MAX) needed = INT32_MAX;
  // If realloc fails the old block stays valid and owned by m_pBuffer, so it is replaced only on
  // success.
  auto* grown = static_cast<uint8_t*>(std::realloc(m_pBuffer, static_cast<size_t>(needed)));
  if (!grown) return 0;
  m_pBuffer = grown;
  m_nAllocated = static_cast<int32_t>(needed);
  return 1;
}

// Makes room for the whole record but writes only its header; the Append calls that follow then
// never need to move the buffer.
int UndoBuffer::Reserve(const _UNDOREC& header) {
  if (!m_bEnabled || header.size < static_cast<int32_t>(sizeof header)) return 0;
  KeepWithinLimits(header.size);
  const int64_t end = static_cast<int64_t>(m_nUsed) + header.size;
  if (end > INT32_MAX || (end >= m_nAllocated && !Grow(end + kGrowStep))) {
    m_bEnabled = 0;
    return 0;
  }
  std::memcpy(m_pBuffer + m_nUsed, &header, sizeof header);
  m_nUsed += static_cast<int32_t>(sizeof header);
  return 1;
}

void UndoBuffer::Append(const void* bytes, int32_t count) {
  if (count <= 0 || static_cast<int64_t>(m_nUsed) + count > m_nAllocated) return;
  std::memcpy(m_pBuffer + m_nUsed, bytes, static_cast<size_t>(count));
  m_nUsed += count;
}

// The full size is computed before anything is written, because the header stores it and Reserve
// checks it. Pieces with a zero or negative count add nothing, so a capture may pass a null list
// with count 0.
int UndoBuffer::Record(int32_t kind, int32_t docId, int32_t sub, int32_t index, int32_t extra,
                       const std::vector<std::pair<const void*, int32_t>>& pieces) {
  int64_t size = sizeof(_UNDOREC);
  for (const auto& piece : pieces) size += std::max(piece.second, 0);
  if (size > INT32_MAX) return 0;
  const _UNDOREC header{kind, docId, sub, index, extra, static_cast<int32_t>(size)};
  if (!Reserve(header)) return 0;
  for (const auto& piece : pieces) Append(piece.first, piece.second);
  return 1;
}

int UndoBuffer::Push(int32_t kind, int32_t docId, int32_t index) { return Record(kind, docId, 0, index, 0, {}); }

std::u16string UndoBuffer::SpillNameAt(int32_t position) const {
  const _UNDOREC header = HeaderAt(m_pBuffer, position);
  int32_t skip = 0;
  switch (header.kind) {
    case kUndoTable:
    case kUndoLayer:
    case kUndoPicture: break;
    // This payload starts with four 32-bit box values, and the name follows them.
    case kUndoBkImage: skip = 16; break;
    default: return {};
  }
  const int32_t bytes = header.size - static_cast<int32_t>(sizeof header) - skip;
  if (bytes < 2) return {};
  std::u16string name(static_cast<size_t>(bytes / 2), u'\0');
  std::memcpy(name.data(), m_pBuffer + position + sizeof header + skip, name.size() * 2);
  return name;
}

// Dropped records pass true and lose their file. Replay passes false, because it loads the file
// right afterwards.
void UndoBuffer::ForgetSpillFile(const std::u16string& name, bool remove) {
  auto it = std::find(m_SpillFiles.begin(), m_SpillFiles.end(), name);
  if (it != m_SpillFiles.end()) m_SpillFiles.erase(it);
  if (remove) RemoveOsFile(name);
}

// ---- replay ---------------------------------------------------------------------------------------------

int UndoBuffer::Replay(std::vector<_UNDOREC>* headers, UndoBuffer* target, UndoInfo* step) {
  if (!m_bEnabled || m_Steps.empty()) return 0;
  const UndoInfo last = m_Steps.back();
  const std::vector<int32_t> records = CollectRecords(last.start, m_nUsed);
  // An empty step is removed as well, so the next call reaches the step before it.
  if (records.empty()) {
    m_Steps.pop_back();
    return 0;
  }
  if (step) *step = last;
  // The target's step must be open before the loop, since Restore saves the current state into it.
  // The target has to be another buffer: saving into this one could move the bytes that the
  // payload pointer refers to.
  if (target) target->BeginStep(&last);
  int count = 0;
  // Newest first: an element recorded twice in a step ends in the state of its earliest record.
  // Skipped records count too.
  for (size_t i = records.size(); i-- > 0;) {
    const _UNDOREC header = HeaderAt(m_pBuffer, records[i]);
    if (headers) headers->push_back(header);
    ++count;
    Restore(header, m_pBuffer + records[i] + sizeof header, target);
  }
  m_nUsed = last.start;
  m_Steps.pop_back();
  return count;
}
