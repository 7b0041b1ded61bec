#include "platform/standard_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tangleburr::hosts {
namespace {

// Puts a descriptor on a spare number, as a shell's redirection puts one on 0, and closes both.
class SpareDescriptor {
 public:
  explicit SpareDescriptor(int fd) : fd_(::dup2(fd, kSpare)) { ::close(fd); }
  ~SpareDescriptor() { ::close(kSpare); }
  SpareDescriptor(const SpareDescriptor&) = delete;
  SpareDescriptor& operator=(const SpareDescriptor&) = delete;
  int fd() const { return fd_; }

 private:
  static constexpr int kSpare = 57;
  int fd_;
};

int regularFile() {
  char name[] = "/tmp/tangleburr-stdin-XXXXXX";
  const int fd = ::mkstemp(name);
  ::unlink(name);
  return fd;
}

int pipeEnd() {
  int ends[2];
  if (::pipe(ends) != 0) {
    return -1;
  }
  ::close(ends[1]);
  return ends[0];
}

int socketEnd() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    return -1;
  }
  ::close(ends[1]);
  return ends[0];
}

TEST(StandardInput, RedirectedForFilesPipesAndSockets) {
  struct Case {
    const char* name;
    int (*open)();
    bool redirected;
  };
  const Case cases[] = {
      {"regular file", regularFile, true},
      {"pipe", pipeEnd, true},
      {"socket", socketEnd, true},
      {"/dev/null", [] { return ::open("/dev/null", O_RDONLY); }, false},
  };
  for (const Case& c : cases) {
    const int fd = c.open();
    ASSERT_GE(fd, 0) << c.name;
    const SpareDescriptor spare(fd);
    ASSERT_GE(spare.fd(), 0) << c.name;
    EXPECT_EQ(isRedirected(spare.fd()), c.redirected) << c.name;
  }
  EXPECT_FALSE(isRedirected(58)) << "a closed descriptor is the console";
}

TEST(StandardInput, ReadsBytesThenReportsTheEnd) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string text = "a\xff";
  ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  const SpareDescriptor spare(ends[0]);
  EXPECT_EQ(readByte(spare.fd()), std::optional<std::uint8_t>('a'));
  EXPECT_EQ(readByte(spare.fd()), std::optional<std::uint8_t>(0xFF));
  EXPECT_EQ(readByte(spare.fd()), std::nullopt);
}

}  // namespace
}  // namespace tangleburr::hosts
