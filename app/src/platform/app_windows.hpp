#pragma once
// All windows of one run: the window `main` and the windows its page opens
// for the application's own addresses. They share one web context (storage,
// cookies, broadcast channels), the injected bridge with the launch's
// invoke key and the command permissions of `main`. Closing a window the
// page opened ends nothing else; closing `main` ends the run, and every
// other window with it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_context.hpp"
#include "ipc/event_listeners.hpp"
#include "ipc/invoke_key.hpp"
#include "lifecycle/app_services.hpp"
#include "shell/open_rate_limit.hpp"

namespace kesto::app {

class Downloads;
class ShellWindow;

// What tests add to the windows; a plain run uses none of it.
struct WindowOptions {
  std::function<void(ShellWindow&)> on_page_loaded;  // each finished page load, in any window
  // Set: the page's print requests are written as PDF files print-1.pdf,
  // print-2.pdf, ... in this folder, without a dialog.
  std::optional<std::filesystem::path> print_folder;
  // Set: answers the page's file choosers instead of the GTK chooser; true
  // when it did.
  std::function<bool(WebKitFileChooserRequest*)> answer_file_chooser;
};

class AppWindows {
 public:
  // `on_main_close` runs when the window `main` is asked to close.
  AppWindows(AppServices& services, const AppContext& context, InvokeKey key,
             std::optional<std::filesystem::path> data_dir, WindowOptions options, std::function<void()> on_main_close);
  ~AppWindows();
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;

  // Shows the window `main` with the entry page.
  void open_main();

  // On the main thread: hands an event to the listeners of every window.
  void deliver_event(std::string_view event, const nlohmann::json& payload);

  // A new window for the page of `opener`, its web view related to the
  // opener's; shown once its page asks to be.
  ShellWindow& open_related(ShellWindow& opener);

  // Hands an outside address to the system's browser, at most one every
  // half second.
  void open_outside(const std::string& uri);

  ShellWindow* main_window() const;
  std::vector<ShellWindow*> all() const;
  ShellWindow* window_of(WebKitWebView* view) const;
  Downloads& downloads() { return *downloads_; }
  // The listeners of every window's page. Script messages of all windows
  // come through one channel, which does not tell the windows apart: an
  // event goes to every window, and each page hands it only to its own.
  EventListeners& listeners() { return listeners_; }

  AppServices& services() const { return services_; }
  const AppContext& context() const { return context_; }
  const InvokeKey& key() const { return key_; }
  const WindowOptions& options() const { return options_; }
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitSettings* settings() const { return settings_; }
  // The number of the next PDF file in the print folder.
  unsigned next_print_number() { return ++prints_; }

 private:
  friend class ShellWindow;
  // A window the page opened has gone; it is freed once its signals are done.
  void forget(ShellWindow& window);
  void main_closing();

  AppServices& services_;
  const AppContext& context_;
  InvokeKey key_;
  WindowOptions options_;
  std::function<void()> on_main_close_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  EventListeners listeners_;
  std::unique_ptr<Downloads> downloads_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;  // `main` first
  OpenRateLimit outside_limit_;
  unsigned prints_ = 0;
};

}  // namespace kesto::app
