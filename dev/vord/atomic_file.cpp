/*
 * Replaces a file's content as a whole: the text goes to a neighbouring file with ".tmp" appended,
 * which is then renamed over the target, so a reader finds the old content or the new, not a
 * mixture.
 */
#include "dev/vord/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vord {
namespace {

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Synced before the rename, so that a crash can't leave the target's name on data that never
  // reached the disk.
  bool written = fd >= 0 && write_all(fd, text) && ::fsync(fd) == 0;
  // Kept now because close and unlink may overwrite errno before it is reported.
  int error = errno;
  if (fd >= 0) ::close(fd);
  if (written && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  if (written) error = errno;
  ::unlink(temp.c_str());
  std::fprintf(stderr, "vord: couldn't write %s: %s\n", path.c_str(), std::strerror(error));
  return false;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vord
