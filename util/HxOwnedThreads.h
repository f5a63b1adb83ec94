// The threads the download client starts for work nobody waits for (alive
// checks, readers started with HttpReader::Start): the process owns them. A
// thread that has ended is joined when the next one starts; those still
// running when the process ends are waited for then (each transfer has its
// deadline), so that no thread of ours runs while the exit handlers and the
// leak check do.
#pragma once

#include <functional>

// Runs `work` on a thread of its own; false when no thread can be made.
bool HttpStartOwnedThread(std::function<void()> work);
