// Private views of files: a range of an open file laid into memory straight
// from the system's file cache, so that a reader of tens of megabytes of
// coordinates neither copies them nor touches fresh pages. A view is mapped
// for reading and writing but private: a page written is copied first and
// the file never changes.
//
// A file cut short by another program while it is mapped would kill the
// process on the next touch of a page past its new end (SIGBUS). Every view
// is therefore registered with one process-wide guard: a bus error inside a
// view lays zero pages over the lost part, marks the view damaged, writes a
// line to the standard error and lets the read go on, so the lost part reads
// as zeros. A reader must copy and check at load whatever decides a size, a
// count or an offset; only values whose damage gives wrong numbers (never a
// wrong address) may be left in a view. A bus error outside every view goes
// to the handler that was there before (by default the process ends).
//
// This process's own writes are kept apart: opening a file for writing
// (every descriptor the platform opens) first turns the views of that file
// into private copies (WinFileViewsDetach), so a save in place neither
// reads the bytes it is overwriting nor loses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WinFileView {
public:
  // A view of `bytes` bytes of the open regular file `fd` from `offset`
  // (any alignment; the view begins at Data()); `name` names the file in the
  // damage log. Null when the system cannot map it or the guard holds as many
  // views as it can (the caller reads the bytes instead).
  static std::unique_ptr<WinFileView> Map(int fd, uint64_t offset, uint64_t bytes, const std::string& name);
  ~WinFileView();
  WinFileView(const WinFileView&) = delete;
  WinFileView& operator=(const WinFileView&) = delete;

  uint8_t* Data() const { return m_data; }
  uint64_t Size() const { return m_size; }
  bool Contains(const void* p) const;
  // Part of it was lost while it was mapped (it reads as zeros there).
  bool Damaged() const;

private:
  WinFileView(int slot, void* base, size_t length, uint8_t* data, uint64_t size)
      : m_slot(slot), m_base(base), m_length(length), m_data(data), m_size(size) {}

  int m_slot;
  void* m_base;
  size_t m_length;
  uint8_t* m_data;
  uint64_t m_size;
};

// Turns every view of the file open as `fd` into a private copy of what it
// shows now (same addresses, no longer tied to the file). Called before the
// file is written; nothing happens when no view of it is mapped.
void WinFileViewsDetach(int fd);

// The names of the files whose views were damaged since the last call (each
// damage reported once), for the log.
std::vector<std::string> WinFileViewsTakeDamaged();

// The views mapped now, and their bytes.
size_t WinFileViewCount();
uint64_t WinFileViewBytes();
