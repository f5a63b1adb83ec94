/*
 * Checks that a lock on a path has one holder at a time, within a process and between two, and
 * that its two side files stand only while it is held. A forked child hands its result back as its
 * exit status.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HxTestDir.h"
#include "util/HxFileSem.h"

namespace {
// IsHeld of a semaphore taken in a child process.
int HeldInChild(const std::u16string& path) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The inner scope gives up the child's lock before _exit, which runs no destructors.
    int held;
    {
      HxSemaphore s(path.c_str());
      held = s.IsHeld();
    }
    ::_exit(held);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that died by a signal gives -1, which matches neither expected answer.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(HxSemaphore, TakesBothFilesAndRemovesThem) {
  HxTestDir dir;
  auto p = dir.WPath("doc.ndv");
  {
    HxSemaphore s(p.c_str());
    EXPECT_EQ(s.IsHeld(), 1);
    EXPECT_EQ(dir.Read("doc.ndv.sem1"), "_semaphore\r\n");
    EXPECT_EQ(dir.Read("doc.ndv.sem2"), "_semaphore\r\n");
  }
  EXPECT_FALSE(dir.Exists("doc.ndv.sem1"));
  EXPECT_FALSE(dir.Exists("doc.ndv.sem2"));
}

TEST(HxSemaphore, SecondHolderInAnotherProcessIsRefused) {
  HxTestDir dir;
  auto p = dir.WPath("doc.nav");
  {
    HxSemaphore s(p.c_str());
    ASSERT_EQ(s.IsHeld(), 1);
    EXPECT_EQ(HeldInChild(p), 0);
    EXPECT_TRUE(dir.Exists("doc.nav.sem1"));  // the holder's files stay
    HxSemaphore same(p.c_str());
    EXPECT_EQ(same.IsHeld(), 0);
  }
  EXPECT_EQ(HeldInChild(p), 1);
}

TEST(HxSemaphore, StaleLockFileDoesNotBlock) {
  HxTestDir dir;
  dir.Write("x.sem1", "_semaphore\r\n");
  HxSemaphore s(dir.WPath("x").c_str());
  EXPECT_EQ(s.IsHeld(), 1);
}
