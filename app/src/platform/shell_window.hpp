#pragma once
// The window `main` and its web view: the custom scheme that serves the
// embedded files on kesto://app, the bridge script and its message handler
// (with reply), events to the page, the navigation policy and a persistent
// website data store.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/app_context.hpp"
#include "dispatch/reply.hpp"
#include "ipc/event_listeners.hpp"
#include "ipc/invoke_key.hpp"
#include "ipc/shell_commands.hpp"
#include "lifecycle/app_services.hpp"

namespace kesto::app {

class ShellWindow final : public ShellControls {
 public:
  // `on_close` runs when the user (or anything else) asks the window to
  // close; the window then goes away.
  ShellWindow(AppServices& services, const AppContext& context, InvokeKey key,
              std::optional<std::filesystem::path> data_dir, std::function<void()> on_close);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  // Connects the signals, shows the window and opens the entry page.
  void open();

  // On the main thread: hands the event to the page's listeners, if any.
  void deliver_event(std::string_view event, const nlohmann::json& payload);

  // Closes the window as its close button does.
  void close();

  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  // Called each time the page has finished loading (tests and benchmarks).
  std::function<void(ShellWindow&)> on_page_loaded;

  bool is_fullscreen() const override { return fullscreen_; }
  void set_fullscreen(bool fullscreen) override;
  EventListeners& listeners() override { return listeners_; }

 private:
  static void serve_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  void handle_message(std::string_view text, Reply::Answer answer);

  AppServices& services_;
  const AppContext& context_;
  InvokeKey key_;
  std::function<void()> on_close_;
  EventListeners listeners_;
  bool fullscreen_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
};

}  // namespace kesto::app
