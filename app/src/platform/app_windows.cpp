#include "platform/app_windows.hpp"

#include <algorithm>

#include "assets/asset_server.hpp"
#include "ipc/bridge_script.hpp"
#include "ipc/navigation_policy.hpp"
#include "platform/downloads.hpp"
#include "platform/shell_window.hpp"
#include "platform/system_browser.hpp"

namespace kesto::app {
namespace {

constexpr const char* kScheme = "kesto";

WebKitWebsiteDataManager* data_manager_for(const std::optional<std::filesystem::path>& data_dir) {
  // Without a data folder the web storage cannot persist; the page still works.
  if (!data_dir) return webkit_website_data_manager_new_ephemeral();
  const auto base = (*data_dir / "webview").string();
  const auto cache = (*data_dir / "webview-cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr));
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<const AppContext*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_uri(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an address of the application");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto served = std::make_unique<ServedAsset>(serve_asset(context.assets, webkit_uri_scheme_request_get_path(request)));
  const auto size = served->body.size();
  auto* body = served.release();
  GBytes* bytes = g_bytes_new_with_free_func(body->body.data(), size,
                                             [](gpointer asset) { delete static_cast<ServedAsset*>(asset); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, body->content_type.c_str());
  // The type above only guides the loader; the page sees a content type
  // (response headers, a blob's type) only as a header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", body->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

AppWindows::AppWindows(AppServices& services, const AppContext& context, InvokeKey key,
                       std::optional<std::filesystem::path> data_dir, WindowOptions options,
                       std::function<void()> on_main_close)
    : services_(services),
      context_(context),
      key_(std::move(key)),
      options_(std::move(options)),
      on_main_close_(std::move(on_main_close)) {
  WebKitWebsiteDataManager* data_manager = data_manager_for(data_dir);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  webkit_web_context_register_uri_scheme(web_context_, kScheme, serve_request, const_cast<AppContext*>(&context_),
                                         nullptr);
  // Secure, so that Web Crypto and Web Locks are there; CORS-enabled, so
  // that module scripts and fetch work on the origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  settings_ = webkit_settings_new();
  // The page opens its windows (the customer display, a report printed on
  // load) and outside addresses after an await, when the click that asked
  // for them is no longer a user gesture; the navigation policy decides.
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, TRUE);

  downloads_ = std::make_unique<Downloads>(web_context_, [this](WebKitWebView* view) { return window_of(view); });
  windows_.push_back(std::make_unique<ShellWindow>(*this, nullptr));
}

AppWindows::~AppWindows() {
  downloads_.reset();
  // The page's windows first, then `main`, whose view they are related to.
  while (!windows_.empty()) windows_.pop_back();
  g_object_unref(settings_);
  g_object_unref(web_context_);
}

void AppWindows::open_main() { windows_.front()->open_main(); }

void AppWindows::deliver_event(std::string_view event, const nlohmann::json& payload) {
  const auto ids = listeners_.listening_to(event);
  if (ids.empty()) return;
  const std::string script = event_delivery_script(ids, event, payload);
  for (auto& window : windows_) window->run_script(script);
}

ShellWindow& AppWindows::open_related(ShellWindow& opener) {
  return *windows_.emplace_back(std::make_unique<ShellWindow>(*this, opener.web_view()));
}

void AppWindows::open_outside(const std::string& uri) {
  if (!outside_limit_.allow(OpenRateLimit::Clock::now())) {
    g_message("outside address not opened: less than 500 ms after the previous one");
    return;
  }
  open_in_system_browser(uri);
}

ShellWindow* AppWindows::main_window() const { return windows_.empty() ? nullptr : windows_.front().get(); }

std::vector<ShellWindow*> AppWindows::all() const {
  std::vector<ShellWindow*> all;
  for (const auto& window : windows_) all.push_back(window.get());
  return all;
}

ShellWindow* AppWindows::window_of(WebKitWebView* view) const {
  for (const auto& window : windows_)
    if (window->web_view() == view) return window.get();
  return nullptr;
}

void AppWindows::forget(ShellWindow& window) {
  // Freed from the main loop: it is in the middle of its own destroy signal.
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
  if (it == windows_.end()) return;
  auto* gone = it->release();
  windows_.erase(it);
  g_idle_add([](gpointer data) -> gboolean {
    delete static_cast<ShellWindow*>(data);
    return G_SOURCE_REMOVE;
  }, gone);
}

void AppWindows::main_closing() {
  // The run ends with `main`: the page's windows close with it.
  for (auto* window : all())
    if (!window->is_main()) window->close();
  if (on_main_close_) on_main_close_();
}

}  // namespace kesto::app
