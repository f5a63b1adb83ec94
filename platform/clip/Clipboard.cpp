/*
 * Emulates the clipboard with one process-wide map of blocks, guarded by a mutex held only during
 * each call. The open flag and opener's thread id persist between calls and decide who may read,
 * empty or set data.
 */
#include "platform/clip/Clipboard.h"

#include <map>
#include <mutex>
#include <thread>

namespace {

std::mutex g_lock;
bool g_open = false;
std::thread::id g_opener;
// The blocks on the clipboard, freed when the process ends.
struct Contents : std::map<UINT, HGLOBAL> {
  ~Contents() {
    for (auto& [format, h] : *this) GlobalFree(h);
  }
};
Contents g_data;

// The caller must hold g_lock, as this reads shared state.
bool OpenedHere() { return g_open && g_opener == std::this_thread::get_id(); }

}  // namespace

BOOL OpenClipboard(void* /*owner*/) {
  std::lock_guard<std::mutex> lock(g_lock);
  // The same thread may open again, but opens are not counted: one close ends them all.
  if (g_open && g_opener != std::this_thread::get_id()) return FALSE;
  g_open = true;
  g_opener = std::this_thread::get_id();
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!OpenedHere()) return FALSE;
  g_open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!OpenedHere()) return FALSE;
  for (auto& [format, h] : g_data) GlobalFree(h);
  g_data.clear();
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!OpenedHere() || !data) return nullptr;
  auto it = g_data.find(format);
  if (it != g_data.end() && it->second != data) GlobalFree(it->second);
  g_data[format] = data;
  return data;
}

HGLOBAL GetClipboardData(UINT format) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!OpenedHere()) return nullptr;
  auto it = g_data.find(format);
  // The block stays the clipboard's, valid only until its format is replaced or the clipboard
  // emptied.
  return it == g_data.end() ? nullptr : it->second;
}

// Needs no open clipboard, unlike the data calls.
BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_data.count(format) ? TRUE : FALSE;
}
