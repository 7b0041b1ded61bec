#pragma once
// A session's messages written to a stream (standard error, or a test's string stream), for the
// native program's entries.

#include <ostream>
#include <string_view>

#include "app/session.h"

namespace tangleburr::app {

class StreamMessages final : public MessageSink {
 public:
  explicit StreamMessages(std::ostream& out) : out_(out) {}
  void line(std::string_view text) override { out_ << text; }
  void flush() override { out_.flush(); }

 private:
  std::ostream& out_;
};

// reportFailure onto a stream.
inline int reportFailure(std::ostream& err) {
  StreamMessages messages(err);
  return reportFailure(messages);
}

}  // namespace tangleburr::app
