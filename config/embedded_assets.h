#pragma once

// The asset table that vantorel_embed generates from web/ at build time.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantorel::config {

struct EmbeddedAsset {
  std::string_view path;        // "/index.html"
  const unsigned char* stored;  // Brotli stream
  std::size_t stored_size;
  std::size_t size;  // bytes once decompressed
};

// Every shipped file, each once.
std::span<const EmbeddedAsset> embedded_assets();
// The SHA-256 source expressions ('sha256-…') of pointer.js and app.js, in that order.
std::span<const std::string_view> script_hashes();

// The asset's original bytes, or nothing when its stream is damaged or does not give exactly
// `size` bytes.
std::optional<std::string> decompress(const EmbeddedAsset& asset);

}  // namespace vantorel::config
