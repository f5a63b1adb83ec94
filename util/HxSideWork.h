// Work of many independent pieces shared with the process's idle helper
// threads. The calling thread works on the pieces itself and helpers that
// are free join in; a helper busy with another caller's pieces is not waited
// for, so a call never takes longer than doing every piece alone (beyond
// handing them out), and a process drawing a picture on each core gets no
// more threads than it has cores. What a piece computes must not depend on
// the thread that runs it: results are the same however the pieces fall.
#pragma once

#include <cstddef>

// The function called for each piece: piece(context, index), index from 0 to
// count - 1, each exactly once, on the calling thread or a helper. It must
// not throw.
using HxSidePiece = void (*)(void* context, int index);

// Runs every piece and returns when all are done.
void HxRunSideWork(int count, HxSidePiece piece, void* context);

// Any callable taking the piece's index.
template <class Piece>
void HxRunSideWork(int count, Piece& piece) {
  HxRunSideWork(count, [](void* p, int index) { (*static_cast<Piece*>(p))(index); }, &piece);
}

// The helper threads there are (or will be once started): one less than
// the cores the process may run on (its affinity mask, as taskset or a
// container's cpuset leave it), or than the threads it draws on at once
// where it set fewer, at most kHxSideHelpers.
constexpr int kHxSideHelpers = 15;
int HxSideHelpers();

// A process that draws on at most `threads` threads at once (a server's page
// threads) sizes its helpers to that before they start, so that a lone
// picture's helpers use the cores its own threads would and no more.
// False (and no change) once the helpers have started.
bool HxLimitSideHelpers(int threads);

// Whether work is shared in this process. A process that keeps running and
// draws a picture after another (a server) enables it once before its first
// picture; until then, and in a process drawing one picture and ending, every
// call works alone, with no threads to start. Code whose result depends on
// how it splits its work (the PNG encoder's pieces) asks this, not whether
// the helpers have started yet, so a process gives the same bytes from its
// first picture on. (A test turns it off again.)
void HxEnableSideWork(bool enable = true);
bool HxSideWorkEnabled();

// Enables shared work and starts the helpers now rather than at the first
// call (a server warming up beside its first request).
void HxStartSideWork();
