// A child started for the editor gets a clean environment, fd 3 and
// nothing else of its parent's.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/ChildProcessLinux.h"
#include "tests/base/TempDir.h"

namespace tarn {
namespace {

TEST(SpawnChild, CleanEnvironmentAndOnlyThePassedDescriptor) {
  test::TempDir dir;
  setenv("GTK_MODULES", "host-module", 1);
  setenv("TARN_CHILD_TEST_KEPT", "kept", 1);
  // A descriptor the parent leaks without close-on-exec, as hosts do.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);

  platform::ChildSpawn spawn;
  const std::string out = (dir.Path() / "out").string();
  // The test's own probe runs under a shell; the code under test never does.
  spawn.argv = {"/bin/sh", "-c",
                "env > " + out + ".env; ls /proc/self/fd > " + out + ".fds; printf ok >&3"};
  spawn.environment = {{"GDK_BACKEND", "x11"}};
  spawn.passFd = pair[1];
  std::string error;
  const pid_t pid = platform::SpawnChild(spawn, error);
  ASSERT_GT(pid, 0) << error;
  close(pair[1]);
  char reply[8] = {};
  EXPECT_EQ(read(pair[0], reply, sizeof reply), 2);
  EXPECT_STREQ(reply, "ok");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(pair[0]);
  close(leaked);
  unsetenv("GTK_MODULES");
  unsetenv("TARN_CHILD_TEST_KEPT");

  const std::string env = test::ReadText(out + ".env");
  EXPECT_EQ(env.find("GTK_MODULES="), std::string::npos);
  EXPECT_NE(env.find("TARN_CHILD_TEST_KEPT=kept"), std::string::npos);
  EXPECT_NE(env.find("GDK_BACKEND=x11"), std::string::npos);
  // stdin, stdout, stderr, fd 3 and the one ls opens to list them.
  EXPECT_EQ(test::ReadText(out + ".fds"), "0\n1\n2\n3\n4\n");
}

TEST(SpawnChild, AMissingProgramFailsWithAMessage) {
  platform::ChildSpawn spawn;
  spawn.argv = {"/nonexistent/tarnwick-helper"};
  std::string error;
  EXPECT_EQ(platform::SpawnChild(spawn, error), -1);
  EXPECT_EQ(error, "Failed to start /nonexistent/tarnwick-helper: No such file or directory");
}

}  // namespace
}  // namespace tarn
