#include "platform/shell_window.hpp"

#include <utility>

#include "dispatch/call.hpp"
#include "ipc/bridge_script.hpp"
#include "ipc/ipc_message.hpp"
#include "ipc/navigation_policy.hpp"
#include "platform/app_windows.hpp"
#include "platform/main_thread.hpp"
#include "shell/window_size.hpp"

namespace kesto::app {
namespace {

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

std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  const bool parsed = soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
  const bool attachment = parsed && disposition != nullptr && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

}  // namespace

ShellWindow::ShellWindow(AppWindows& windows, WebKitWebView* related) : windows_(windows), main_(related == nullptr) {
  content_manager_ = webkit_user_content_manager_new();
  const std::string script = bridge_script(windows_.key());
  const gchar* allow[] = {"kesto://app/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_manager_, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kMessageHandlerName,
                                                                          nullptr);

  // A related view shares the opener's web context and web process, which
  // is what gives the page's windows one storage, BroadcastChannel and
  // window.opener; each keeps its own content manager, so that a message
  // is known to come from this window.
  if (related != nullptr)
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                             content_manager_, "settings", windows_.settings(), nullptr));
  else
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", windows_.web_context(),
                                             "user-content-manager", content_manager_, "settings",
                                             windows_.settings(), nullptr));

  const WindowConfig& config = windows_.context().config.window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(config.title).c_str());
  if (is_main()) {
    gtk_window_set_default_size(window_, config.width, config.height);
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_decorated(window_, config.decorations);
    if (config.maximized) gtk_window_maximize(window_);
  }
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(web_view_));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), notice_.widget());
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  connect_signals();
}

ShellWindow::~ShellWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (web_view_ != nullptr) g_signal_handlers_disconnect_by_data(web_view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_object_unref(content_manager_);
}

void ShellWindow::connect_signals() {
  g_signal_connect(content_manager_, "script-message-with-reply-received::kesto", G_CALLBACK(on_message), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(web_view_, "print", G_CALLBACK(on_print), this);
  g_signal_connect(web_view_, "run-file-chooser", G_CALLBACK(on_file_chooser), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(on_load_failed), this);
  if (!is_main()) {
    g_signal_connect(web_view_, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
    g_signal_connect(web_view_, "close", G_CALLBACK(on_close_request), this);
    g_signal_connect(web_view_, "notify::title", G_CALLBACK(on_title), this);
  }
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

void ShellWindow::open_main() {
  webkit_web_view_load_uri(web_view_, (std::string(kAppOrigin) + "/").c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void ShellWindow::show_opened() {
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(web_view_);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  const WindowSize size = opened_window_size(geometry.width, geometry.height);
  gtk_window_set_default_size(window_, size.width, size.height);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void ShellWindow::close() {
  if (window_ != nullptr) gtk_window_close(window_);
}

void ShellWindow::notify(const std::string& text, const std::string& folder) { notice_.show(text, folder); }

void ShellWindow::set_fullscreen(bool fullscreen) {
  if (window_ == nullptr) return;
  if (fullscreen) gtk_window_fullscreen(window_);
  else gtk_window_unfullscreen(window_);
}

EventListeners& ShellWindow::listeners() { return windows_.listeners(); }

void ShellWindow::run_script(const std::string& script) {
  if (web_view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void ShellWindow::learn_page() {
  constexpr std::string_view script = "window.__KESTO_PAGE__";
  webkit_web_view_evaluate_javascript(
      web_view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer windows) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value == nullptr) return;
        ShellWindow* window = static_cast<AppWindows*>(windows)->window_of(WEBKIT_WEB_VIEW(view));
        if (window != nullptr && jsc_value_is_string(value)) {
          gchar* page = jsc_value_to_string(value);
          window->page_ = page;
          g_free(page);
        }
        g_object_unref(value);
      },
      &windows_);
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
  auto request = parse_ipc_message(text, windows_.key());
  if (!request) {
    Reply("message", std::move(answer)).send(fail(std::move(request.error())));
    return;
  }
  Reply reply(request->command, std::move(answer));
  Call call{std::move(request->command), std::move(request->args), request->bytes_payload, std::move(reply),
            std::move(request->repeated)};
  if (is_shell_command(call.command)) {
    // Every window shows the same application and has the permissions of `main`.
    const CommandArgs args(call.command, call.args, call.bytes_payload, &call.repeated);
    call.reply.send(answer_shell_command(windows_.context().config.window.label, call.command, args, *this));
    return;
  }
  answer_call(windows_.services().dispatcher(), std::move(call));
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
    const std::string address = uri != nullptr ? uri : "";
    switch (classify_response(address, is_attachment(response),
                              webkit_response_policy_decision_is_mime_type_supported(response_decision),
                              webkit_response_policy_decision_is_main_frame_main_resource(response_decision))) {
      case ResponseAction::show:
        // A window the page opened comes to the front when it gets a new
        // document: the page opened it again by its name.
        if (!window.is_main() && webkit_response_policy_decision_is_main_frame_main_resource(response_decision) &&
            gtk_widget_get_visible(GTK_WIDGET(window.window_)))
          gtk_window_present(window.window_);
        webkit_policy_decision_use(decision);
        break;
      case ResponseAction::download:
        webkit_policy_decision_download(decision);
        break;
      case ResponseAction::system_browser:
        window.windows_.open_outside(address);
        webkit_policy_decision_ignore(decision);
        break;
      case ResponseAction::ignore:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  switch (classify_navigation(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    case Navigation::stay:
    case Navigation::open_window:
    case Navigation::by_response:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::system_browser:
      window.windows_.open_outside(uri);
      webkit_policy_decision_ignore(decision);
      break;
    case Navigation::block:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  const std::string uri = request_uri(action);
  // window.open() reaches here without a policy decision of its own.
  switch (classify_navigation(uri, true)) {
    case Navigation::open_window:
      return GTK_WIDGET(window.windows_.open_related(window).web_view());
    case Navigation::system_browser:
      window.windows_.open_outside(uri);
      return nullptr;
    default:
      return nullptr;
  }
}

void ShellWindow::on_ready_to_show(WebKitWebView*, gpointer self) { static_cast<ShellWindow*>(self)->show_opened(); }

void ShellWindow::on_close_request(WebKitWebView*, gpointer self) { static_cast<ShellWindow*>(self)->close(); }

void ShellWindow::on_title(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  const char* title = webkit_web_view_get_title(view);
  if (window.window_ == nullptr) return;
  const std::string fallback(window.windows_.context().config.window.title);
  gtk_window_set_title(window.window_, title != nullptr && *title != '\0' ? title : fallback.c_str());
}

gboolean ShellWindow::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  const auto& folder = window.windows_.options().print_folder;
  // Otherwise WebKit's own handler runs the GTK print dialog
  // (webkit_print_operation_run_dialog) on the system's printers, for the
  // frame that asked: a frame's print() prints that frame, not the page.
  if (!folder) return FALSE;
  const auto file = *folder / ("print-" + std::to_string(window.windows_.next_print_number()) + ".pdf");
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_print(operation);
  g_object_unref(settings);
  g_free(uri);
  return TRUE;
}

gboolean ShellWindow::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
  const auto& answer = static_cast<ShellWindow*>(self)->windows_.options().answer_file_chooser;
  // FALSE: WebKit opens the GTK file chooser.
  return answer && answer(request);
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  // A new document has none of the old one's listeners; its token is
  // learned once it has loaded.
  if (event == WEBKIT_LOAD_COMMITTED) {
    window.windows_.listeners().forget_page(window.page_);
    window.page_.clear();
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  window.learn_page();
  if (const auto& loaded = window.windows_.options().on_page_loaded) loaded(window);
}

gboolean ShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  if (uri == nullptr || classify_navigation(uri, false) != Navigation::by_response) return FALSE;
  // An outside web address this window could not reach is the browser's to
  // try; the window keeps its page either way, without an error page.
  const bool interrupted = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR;
  if (!interrupted) window.windows_.open_outside(uri);
  return TRUE;
}

gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<ShellWindow*>(self)->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  if (window.is_main()) window.windows_.main_closing();
  return FALSE;  // never prevented
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<ShellWindow*>(self);
  window.window_ = nullptr;
  window.web_view_ = nullptr;
  window.windows_.listeners().forget_page(window.page_);
  if (!window.is_main()) window.windows_.forget(window);
}

}  // namespace kesto::app
