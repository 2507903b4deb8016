#include "dev/vord/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vord {

void RequestLog::append(std::string_view method, std::string_view target, std::string_view body) {
  nlohmann::json line = {{"method", method}, {"path", target}, {"body", nullptr}};
  if (!body.empty()) {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded())
      line["raw"] = body;
    else
      line["body"] = std::move(parsed);
  }
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  // One write on an O_APPEND descriptor per line keeps lines whole; opening per line lets a test
  // remove the file between steps.
  std::lock_guard lock(mutex_);
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace vord
