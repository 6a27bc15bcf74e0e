#pragma once
// The downloads the page starts (a link with `download`, a blob: or data:
// address, a server reply with an attachment), saved in the user's download
// folder under a safe plain name that replaces nothing. Each is written to
// a temporary file beside its place and moved there once complete; a
// failed or cancelled one leaves nothing. The window that started it shows
// a notice with the saved name.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <list>
#include <string>

#include "kesto/core/result.hpp"

namespace kesto::app {

class ShellWindow;

// The user's download folder as this platform names it.
Result<std::filesystem::path> user_download_folder();

class Downloads {
 public:
  using WindowOf = std::function<ShellWindow*(WebKitWebView*)>;
  Downloads(WebKitWebContext* context, WindowOf window_of);
  ~Downloads();  // cancels the downloads still running
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Cancels every download still running; none leaves a file.
  void cancel_all();

 private:
  struct Active;
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer active);
  static void on_failed(WebKitDownload*, GError* error, gpointer active);
  static void on_finished(WebKitDownload*, gpointer active);
  void tell(Active& active, const std::string& text, const std::string& folder = {}) const;
  void end(Active& active);

  WebKitWebContext* context_;
  WindowOf window_of_;
  std::list<Active> active_;
};

}  // namespace kesto::app
