// An output written straight (a pipe, a terminal) whose other end has gone: the first write that
// reaches it fails, so that the run can stop at once instead of playing on for nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/posix/output_file.h"

namespace tangleburr::hosts {
namespace {

TEST(OutputStream, AReaderThatHasGoneFailsTheNextWrite) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  OutputFile output;
  output.open("/dev/fd/" + std::to_string(ends[1]), false);
  ::close(ends[1]);  // the output holds its own copy
  EXPECT_EQ(output.mode(), OutputFile::Mode::stream);
  const std::string line = "tick 1 75 2 151 100 19 0 1 222 44 26aec71f\n";
  std::size_t written = 0;
  try {
    for (; written < (1U << 20); written += line.size()) {
      output.write(line);
    }
    ADD_FAILURE() << "a megabyte went to a pipe that no one reads";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("Broken pipe"), std::string::npos) << error.what();
  }
  EXPECT_LT(written, 65536U) << "noticed within the first buffer or two";
  EXPECT_FALSE(output.isOpen());
  sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace tangleburr::hosts
