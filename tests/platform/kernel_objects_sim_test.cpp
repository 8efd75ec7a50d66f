// Named objects of the simulated machine between real processes (forked
// children): shared state, existence tied to living holders, and one creator
// when several processes race to create the same name.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/kernel_objects.h"
#include "platform/sim/machine.h"
#include "support/scratch.h"

namespace platform {
namespace {

class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }
  void CloseWrite() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  void Put(char c) { (void)!::write(write_, &c, 1); }
  // The next byte, or 0 when every writer has closed.
  char Get() {
    char c = 0;
    return ::read(read_, &c, 1) == 1 ? c : 0;
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

// Runs body in a child process, which ends with body's result as exit code
// and without running destructors, so it lets go of its objects only by
// dying, as a crashed process would.
template <typename F>
pid_t Spawn(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(SimKernelObjects, ObjectsAreSharedAndDieWithTheirHolders) {
  testsupport::Scratch scratch;
  const std::u16string section_name = u"zentrel_{0A3C83FD-5D2B-4E55-9C55-2B4E6F9E0C11}";
  const std::u16string event_name = u"Global\\BFD88F2D-0990-4de4-AD0F-764F5894389A-1234";
  NamedSection section;
  ASSERT_EQ(section.Create(section_name, 64), 0);
  std::strcpy(static_cast<char*>(section.data()), "parent");

  Pipe ready;
  Pipe go;
  const pid_t child = Spawn([&] {
    ready.CloseRead();
    go.CloseWrite();
    NamedSection s;
    if (s.Create(section_name, 64) != 0 || !s.already_existed()) return 1;
    if (std::strcmp(static_cast<const char*>(s.data()), "parent") != 0) return 2;
    std::strcpy(static_cast<char*>(s.data()), "child");
    NamedEvent e;
    if (e.Create(event_name, true, false) != 0 || e.already_existed()) return 3;
    ready.Put('r');
    if (go.Get() != 'g') return 4;
    return e.IsSignalled() ? 0 : 5;  // set by the parent
  });
  ASSERT_GT(child, 0);
  ready.CloseWrite();
  go.CloseRead();
  ASSERT_EQ(ready.Get(), 'r');

  EXPECT_STREQ(static_cast<const char*>(section.data()), "child");
  {
    NamedEvent e;
    ASSERT_EQ(e.Open(event_name), 0);
    EXPECT_FALSE(e.IsSignalled());
    EXPECT_TRUE(e.Set());
  }
  // Only the child holds the event now, and it ends without closing it.
  go.Put('g');
  EXPECT_EQ(ExitCode(child), 0);
  NamedEvent gone;
  EXPECT_EQ(gone.Open(event_name), kErrorFileNotFound);
  ASSERT_EQ(gone.Create(event_name, true, false), 0);
  EXPECT_FALSE(gone.already_existed());
  EXPECT_FALSE(gone.IsSignalled());

  // The section outlived the child in this process.
  NamedSection again;
  ASSERT_EQ(again.Create(section_name, 64), 0);
  EXPECT_TRUE(again.already_existed());
}

// However the creators interleave, exactly one of them makes the object and
// the others join it.
TEST(SimKernelObjects, RacingCreatorsAgreeOnOneCreator) {
  testsupport::Scratch scratch;
  constexpr int kRounds = 6;
  constexpr int kCreators = 5;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const std::u16string name = u"race-" + cf::text::FromAscii(std::to_string(round % 3));
    Pipe start;
    Pipe results;
    Pipe release;
    std::vector<pid_t> children;
    for (int i = 0; i < kCreators; ++i) {
      children.push_back(Spawn([&] {
        start.CloseWrite();
        results.CloseRead();
        release.CloseWrite();
        start.Get();  // until the parent lets all go at once
        NamedEvent e;
        const int error = e.Create(name, true, false);
        results.Put(error != 0 ? 'e' : e.already_existed() ? 'j' : 'c');
        release.Get();  // hold the object until every creator has reported
        return 0;
      }));
      ASSERT_GT(children.back(), 0);
    }
    start.CloseRead();
    results.CloseWrite();
    release.CloseRead();
    start.CloseWrite();

    std::string outcomes;
    for (int i = 0; i < kCreators; ++i) outcomes += results.Get();
    release.CloseWrite();
    for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, "c" + std::string(kCreators - 1, 'j'));
  }
  NamedEvent none;
  EXPECT_EQ(none.Open(u"race-0"), kErrorFileNotFound);
  // The last holder of each object took its file along.
  EXPECT_TRUE(std::filesystem::is_empty(sim::CurrentMachine().folder() + "/objects"));
}

// Processes that come and go on one name, so the object keeps dying and
// being made again, never end up holding two different objects of that name
// at the same time: whoever holds it at a given moment shares its memory.
TEST(SimKernelObjects, ChurningHoldersNeverSplitTheObject) {
  testsupport::Scratch scratch;
  constexpr int kProcesses = 4;
  constexpr int kRounds = 3000;
  // Outside the objects under test: what each process holds right now (the
  // token of its object, 0 for nothing), and the conflicts seen.
  struct Board {
    std::atomic<uint64_t> holding[kProcesses];
    std::atomic<int> conflicts;
  };
  void* shared =
      ::mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Board* board = new (shared) Board{};

  std::vector<pid_t> children;
  for (int me = 0; me < kProcesses; ++me) {
    children.push_back(Spawn([&] {
      for (int round = 1; round <= kRounds; ++round) {
        NamedSection s;
        if (s.Create(u"churn", 64) != 0) return 1;
        std::atomic_ref<uint64_t> token(*static_cast<uint64_t*>(s.data()));
        if (!s.already_existed()) {
          token.store((static_cast<uint64_t>(me) << 32) | static_cast<uint64_t>(round));
        } else {
          // Its creator names it right after creating it.
          for (int spin = 0; token.load() == 0; ++spin) {
            if (spin > 1000000) return 2;
            ::sched_yield();
          }
        }
        const uint64_t mine = token.load();
        board->holding[me].store(mine);
        for (int other = 0; other < kProcesses; ++other) {
          const uint64_t theirs = board->holding[other].load();
          if (theirs != 0 && theirs != mine) board->conflicts.fetch_add(1);
        }
        ::sched_yield();
        board->holding[me].store(0);
        s.Release();
      }
      return 0;
    }));
    ASSERT_GT(children.back(), 0);
  }
  for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);
  EXPECT_EQ(board->conflicts.load(), 0);
  ::munmap(shared, sizeof(Board));
}

}  // namespace
}  // namespace platform
