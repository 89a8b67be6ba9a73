/*
 * Answers a web context's requests for one URI scheme from the GResource data registered in the
 * process. register_page_scheme ties handle_request_cb to the scheme, with a heap-allocated
 * SchemeData that holds the resource root. Each request is then parsed, turned into a resource key
 * and answered through respond, either with the bytes and their type or with a 404. Nothing is
 * kept between requests.
 */
#include "shell/scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "core/glib_ptr.h"
#include "shell/scheme_mime.h"

namespace pellix::shell {

namespace {

struct SchemeData {
  std::string root;
};

void respond(WebKitURISchemeRequest* request, GBytes* body, int status, const char* reason, std::string_view type) {
  auto stream = take_ref(g_memory_input_stream_new_from_bytes(body));
  auto response = take_ref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // Headers too, so that fetch() sees the type; no security policy header
  // is sent on purpose (pages load outside images and services).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void not_found(WebKitURISchemeRequest* request) {
  static const char kBody[] = "404 Not Found";
  // sizeof counts the terminating NUL, so one is taken off: the body is the 13 characters of the
  // text.
  BytesPtr body(g_bytes_new_static(kBody, sizeof(kBody) - 1));
  respond(request, body.get(), 404, "Not Found", "text/plain; charset=utf-8");
}

void handle_request_cb(WebKitURISchemeRequest* request, gpointer user_data) noexcept {
  const auto* data = static_cast<const SchemeData*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  Owned<GUri, g_uri_unref> parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
  if (!parsed) {
    not_found(request);
    return;
  }
  std::string host = g_uri_get_host(parsed.get()) ? g_uri_get_host(parsed.get()) : "";
  // The path arrives percent-decoded and with dot segments removed.
  std::string path = g_uri_get_path(parsed.get());
  // A URI without a host gives an empty string here and is turned away too. No index page is
  // looked up for a path that ends in a slash.
  if (host != "localhost" || path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) {
    not_found(request);
    return;
  }
  // The path brings its own leading slash, so the root must not end with one: "/app/page" and
  // "/css/a.css" give "/app/page/css/a.css".
  std::string key = data->root + path;
  BytesPtr body(g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!body) {
    not_found(request);
    return;
  }
  respond(request, body.get(), 200, "OK", mime_type_for(path));
}

} // namespace

void register_page_scheme(WebKitWebContext* context, const std::string& scheme, const std::string& resource_root) {
  // The context owns the SchemeData and frees it through the lambda.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request_cb, new SchemeData{resource_root},
                                         [](gpointer d) { delete static_cast<SchemeData*>(d); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace pellix::shell
