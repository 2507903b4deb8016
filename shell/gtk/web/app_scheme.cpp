#include "shell/gtk/web/app_scheme.h"

#include <libsoup/soup.h>

namespace vantorel::shell::gtk {

namespace {

using Serve = std::function<SchemeResponse(const std::string& path)>;

struct Handler {
  Serve serve;
  std::shared_ptr<core::PayloadStore> payloads;
};

// The response and its body, which the bytes share rather than copy.
struct Answer {
  SchemeResponse response;
  PayloadText body;
};

Answer respond(const Handler& handler, const std::string& path) {
  if (path.starts_with(core::PayloadStore::kPath)) {
    PayloadText text =
        handler.payloads ? handler.payloads->take(path.substr(core::PayloadStore::kPath.size())) : nullptr;
    if (!text) return {SchemeResponse{404, "text/plain", {}, {}}, std::make_shared<const std::string>("not found")};
    return {SchemeResponse{200, "application/json", {}, {}}, std::move(text)};
  }
  SchemeResponse response = handler.serve ? handler.serve(path) : SchemeResponse{404, "text/plain", {}, "not found"};
  auto body = std::make_shared<const std::string>(std::move(response.body));
  return {std::move(response), std::move(body)};
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path && *raw_path ? raw_path : "/";
  auto [response, body] = respond(*static_cast<Handler*>(data), path);

  auto* held = new PayloadText(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func((*held)->data(), (*held)->size(),
                                             [](gpointer text) { delete static_cast<PayloadText*>(text); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  if (!response.content_type.empty()) {
    soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const std::string& scheme, Serve serve,
                         std::shared_ptr<core::PayloadStore> payloads) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &answer,
                                         new Handler{std::move(serve), std::move(payloads)},
                                         [](gpointer data) { delete static_cast<Handler*>(data); });
}

}  // namespace vantorel::shell::gtk
