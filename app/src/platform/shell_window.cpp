#include "platform/shell_window.hpp"

#include <utility>

#include "assets/asset_server.hpp"
#include "dispatch/call.hpp"
#include "ipc/bridge_script.hpp"
#include "ipc/ipc_message.hpp"
#include "ipc/navigation_policy.hpp"
#include "platform/main_thread.hpp"
#include "platform/system_browser.hpp"

namespace kesto::app {
namespace {

constexpr const char* kScheme = "kesto";

// {"ok": value} or {"error": text}: the one answer text the bridge reads.
std::string answer_text(const CommandResult& result) {
  return answer_json(result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The reply object and the script context it answers in, held until the
// answer is given on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  void answer(const std::string& text) const {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  void release() const {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

WebKitWebsiteDataManager* data_manager_for(const std::optional<std::filesystem::path>& data_dir) {
  // Without a data folder the web storage cannot persist; the page still works.
  if (!data_dir) return webkit_website_data_manager_new_ephemeral();
  const auto base = (*data_dir / "webview").string();
  const auto cache = (*data_dir / "webview-cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr));
}

}  // namespace

ShellWindow::ShellWindow(AppServices& services, const AppContext& context, InvokeKey key,
                         std::optional<std::filesystem::path> data_dir, std::function<void()> on_close)
    : services_(services), context_(context), key_(std::move(key)), on_close_(std::move(on_close)) {
  WebKitWebsiteDataManager* data_manager = data_manager_for(data_dir);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  webkit_web_context_register_uri_scheme(web_context_, kScheme, serve_request, this, nullptr);
  // Secure, so that Web Crypto and Web Locks are there; CORS-enabled, so
  // that module scripts and fetch work on the origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  content_manager_ = webkit_user_content_manager_new();
  const std::string script = bridge_script(key_);
  const gchar* allow[] = {"kesto://app/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_manager_, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kMessageHandlerName,
                                                                          nullptr);

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                           content_manager_, nullptr));

  const WindowConfig& config = context_.config.window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(config.title).c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  if (config.maximized) gtk_window_maximize(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
}

ShellWindow::~ShellWindow() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
  if (content_manager_ != nullptr) g_object_unref(content_manager_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

void ShellWindow::open() {
  g_signal_connect(content_manager_, "script-message-with-reply-received::kesto", G_CALLBACK(on_message), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  webkit_web_view_load_uri(web_view_, (std::string(kAppOrigin) + "/").c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void ShellWindow::close() {
  if (window_ != nullptr) gtk_window_close(window_);
}

void ShellWindow::set_fullscreen(bool fullscreen) {
  if (window_ == nullptr) return;
  if (fullscreen) gtk_window_fullscreen(window_);
  else gtk_window_unfullscreen(window_);
}

void ShellWindow::deliver_event(std::string_view event, const nlohmann::json& payload) {
  const auto ids = listeners_.listening_to(event);
  if (ids.empty() || web_view_ == nullptr) return;
  const std::string script = event_delivery_script(ids, event, payload);
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void ShellWindow::serve_request(WebKitURISchemeRequest* request, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_uri(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an address of the application");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto served = std::make_unique<ServedAsset>(serve_asset(window.context_.assets, webkit_uri_scheme_request_get_path(request)));
  const auto size = served->body.size();
  auto* body = served.release();
  GBytes* bytes = g_bytes_new_with_free_func(body->body.data(), size,
                                             [](gpointer data) { delete static_cast<ServedAsset*>(data); }, body);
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

gboolean ShellWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  webkit_script_message_reply_ref(reply);
  const PendingReply pending{reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  // Answers on the main thread whatever thread the answer comes from; the
  // answer text is built on the answering thread.
  Reply::Answer answer = [pending](CommandResult result) {
    run_on_main_thread([pending, text = answer_text(result)] {
      pending.answer(text);
      pending.release();
    });
  };
  if (!jsc_value_is_string(message)) {
    Reply("message", std::move(answer)).send(fail("invalid IPC message: expected a JSON text"));
    return TRUE;
  }
  gchar* text = jsc_value_to_string(message);
  window.handle_message(text, std::move(answer));
  g_free(text);
  return TRUE;
}

void ShellWindow::handle_message(std::string_view text, Reply::Answer answer) {
  auto request = parse_ipc_message(text, key_);
  if (!request) {
    Reply("message", std::move(answer)).send(fail(std::move(request.error())));
    return;
  }
  Reply reply(request->command, std::move(answer));
  Call call{std::move(request->command), std::move(request->args), request->bytes_payload, std::move(reply),
            std::move(request->repeated)};
  if (is_shell_command(call.command)) {
    const CommandArgs args(call.command, call.args, call.bytes_payload, &call.repeated);
    call.reply.send(answer_shell_command(context_.config.window.label, call.command, args, *this));
    return;
  }
  answer_call(services_.dispatcher(), std::move(call));
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (classify_navigation(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                              webkit_navigation_action_is_user_gesture(action))) {
    case Navigation::stay:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::system_browser:
      open_in_system_browser(uri);
      webkit_policy_decision_ignore(decision);
      break;
    case Navigation::block:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  // A new document has none of the old one's listeners.
  if (event == WEBKIT_LOAD_COMMITTED) window.listeners_.clear();
  if (event == WEBKIT_LOAD_FINISHED && window.on_page_loaded) window.on_page_loaded(window);
}

gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<ShellWindow*>(self)->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  if (window.on_close_) window.on_close_();
  return FALSE;  // the exit is never prevented
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  window.window_ = nullptr;
  window.web_view_ = nullptr;
}

}  // namespace kesto::app
