// Reading the embedded pages and answering the application scheme with them.

#include <brotli/decode.h>

#include "config/config.h"
#include "config/embedded_assets.h"

namespace vantorel::config {

namespace {

// Pictures may also be the page's own bitmaps (blob:), such as the hand drawn once with its shadow.
constexpr std::string_view kPolicyText = "default-src 'self'; img-src 'self' blob:; style-src 'self' 'unsafe-inline'";

const EmbeddedAsset* find_asset(std::string_view path) {
  for (const auto& asset : embedded_assets()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

// A dot counts only after the last slash: "/a.b/c" has no extension, while "/app.min.js" gives
// "js". The result views the caller's characters, so it must not outlive them.
std::string_view extension_of(std::string_view path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

bool is_html(std::string_view path) { return extension_of(path) == "html"; }

// The policy text widened by the shipped scripts' digests; the digests never change at run time.
std::string build_policy() {
  std::string policy(kPolicyText);
  policy += "; script-src 'self'";
  // Digests are joined by spaces, not semicolons, so they all stay sources of the script-src
  // directive opened above.
  for (auto hash : script_hashes()) {
    policy += ' ';
    policy += hash;
  }
  return policy;
}

shell::SchemeResponse plain_text(int status, std::string body) {
  return {.status = status, .content_type = "text/plain; charset=utf-8", .headers = {}, .body = std::move(body)};
}

}  // namespace

std::optional<std::string> decompress(const EmbeddedAsset& asset) {
  std::string bytes(asset.size, '\0');
  std::size_t decoded_size = bytes.size();
  auto result = BrotliDecoderDecompress(asset.stored_size, asset.stored, &decoded_size,
                                        reinterpret_cast<std::uint8_t*>(bytes.data()));
  // decoded_size goes in as the buffer's capacity and comes back as the bytes written. A longer
  // stream fails for want of room; a shorter one decodes successfully, and without the size
  // comparison would be returned with trailing zero bytes.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_asset(std::string_view path) {
  const EmbeddedAsset* asset = find_asset(path);
  if (!asset) return std::nullopt;
  return decompress(*asset);
}

std::string_view content_type_for(std::string_view path) {
  auto extension = extension_of(path);
  if (extension == "html") return "text/html; charset=utf-8";
  if (extension == "css") return "text/css; charset=utf-8";
  if (extension == "js") return "text/javascript; charset=utf-8";
  if (extension == "png") return "image/png";
  if (extension == "svg") return "image/svg+xml";
  return "application/octet-stream";
}

std::string content_security_policy() {
  // Built on the first call, with initialisation that is thread-safe in C++; later calls only copy
  // the string.
  static const std::string policy = build_policy();
  return policy;
}

shell::SchemeResponse serve_asset(const std::string& path) {
  const EmbeddedAsset* asset = find_asset(path);
  if (!asset) return plain_text(404, "not found");
  auto bytes = decompress(*asset);
  if (!bytes) return plain_text(500, "damaged asset");
  shell::SchemeResponse response{
      .status = 200, .content_type = std::string(content_type_for(path)), .headers = {}, .body = std::move(*bytes)};
  if (is_html(path)) {
    response.headers.emplace_back("Content-Security-Policy", content_security_policy());
  }
  return response;
}

}  // namespace vantorel::config
