#pragma once

// The shipped pages as they are in the source tree right now, and their CSP digests.

#include <fstream>
#include <iterator>
#include <string>

#include <glib.h>

namespace vantorel::config::testing {

// A file that can't be opened reads as an empty string, just like an empty one.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string web_file(const std::string& name) {
  return read_file(std::string(VANTOREL_SOURCE_DIR) + "/web/" + name);
}

inline std::string sha256_source_expression(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(checksum, digest, &size);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, size);
  std::string expression = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return expression;
}

}  // namespace vantorel::config::testing
