// Write handles that the page host opens for one page: the numbers pages
// hand to members that write bytes "to a file handle" (VT_I8). A member
// writes only through a handle of this table that the calling thread's page
// opened; any other number (a raw descriptor such as 0, 1 or 2, another
// page's handle, a closed one) is refused and nothing is written. The host
// closes a page's handles when the page ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Writes the bytes and answers how many were taken (0 on failure).
using AspHandleWriter = std::function<int64_t(const void* bytes, size_t count)>;

// A new handle for the calling thread's page; never 0, never a number below 2^20.
int64_t AspHandleOpen(AspHandleWriter writer);
// Forgets the handle (a no-op for an unknown one).
void AspHandleClose(int64_t handle);
// Writes through the handle when the calling thread opened it; else 0.
int64_t AspHandleWrite(int64_t handle, const void* bytes, size_t count);
// Handles open now (tests).
size_t AspHandleCount();
