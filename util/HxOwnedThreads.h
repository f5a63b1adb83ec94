// Threads that nobody waits for one by one (a download's alive check, a
// reader started in the background, the waiter of an outside program left to
// run, the helpers of shared work): the process owns them. A thread that has
// ended is joined when the next one starts; at the process's end those still
// running are told to stop (for those that take a stop) and waited for, so
// that no thread of ours runs while the exit handlers and the leak check do.
#pragma once

#include <functional>

// Runs `work` on a thread of its own, which ends by itself (each transfer
// and each outside program has its deadline); false when no thread can be made.
bool HxStartOwnedThread(std::function<void()> work);
// The same for work that runs until it is told to stop: `stop` (which must
// not wait for the thread) is called at the process's end before the thread
// is joined.
bool HxStartOwnedThread(std::function<void()> work, std::function<void()> stop);
