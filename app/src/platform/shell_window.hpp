#pragma once
// One top-level window of the application and its web view: the window
// `main`, or one its page opened. Each has a script message handler
// (with reply) for the bridge, so that answers reach the window that asked;
// the page's listeners go when its page goes. The web view's
// navigation policy, the windows it opens, its print requests and file
// choosers are handled here.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "dispatch/reply.hpp"
#include "ipc/event_listeners.hpp"
#include "ipc/shell_commands.hpp"
#include "platform/download_notice.hpp"

namespace kesto::app {

class AppWindows;

class ShellWindow final : public ShellControls {
 public:
  // `related`: the web view of the window that opens this one (nullptr for
  // `main`, which gets the shared web context).
  ShellWindow(AppWindows& windows, WebKitWebView* related);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  // `main`: connects the signals, shows the window and opens the entry page.
  void open_main();

  // On the main thread: runs a script of the shell's in the page.
  void run_script(const std::string& script);

  // Closes the window as its close button does.
  void close();

  // Shows a short notice at the foot of the window; with a folder, it has a
  // button that opens it.
  void notify(const std::string& text, const std::string& folder = {});

  bool is_main() const { return main_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  AppWindows& windows() const { return windows_; }
  const DownloadNotice& notice() const { return notice_; }

  bool is_fullscreen() const override { return fullscreen_; }
  void set_fullscreen(bool fullscreen) override;
  EventListeners& listeners() override;

 private:
  void connect_signals();
  void handle_message(std::string_view text, Reply::Answer answer);
  void show_opened();
  void learn_page();

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_ready_to_show(WebKitWebView*, gpointer self);
  static void on_close_request(WebKitWebView*, gpointer self);
  static void on_title(WebKitWebView*, GParamSpec*, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);
  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  AppWindows& windows_;
  bool main_;
  std::string page_;  // the bridge's token of the page shown, once known
  bool fullscreen_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  DownloadNotice notice_;
};

}  // namespace kesto::app
