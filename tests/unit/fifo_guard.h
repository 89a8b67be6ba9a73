// Reading a FIFO that nobody writes blocks for ever. A test of code that
// must not block runs it through `unblocked`: if it has not returned after a
// few seconds, the test fails and a writer opened for a moment lets the read
// end, so that a regression fails instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace pellix::testing {

template <typename F> auto unblocked(const std::string& fifo, F&& work) {
  auto future = std::async(std::launch::async, std::forward<F>(work));
  if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on the FIFO " << fifo;
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  return future.get();
}

} // namespace pellix::testing
