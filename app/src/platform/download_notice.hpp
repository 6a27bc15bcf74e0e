#pragma once
// The small notice at the foot of a window that tells what became of a
// download: the saved name and a button that opens the folder, or why it
// could not be saved. It hides itself after a few seconds.

#include <gtk/gtk.h>

#include <string>

namespace kesto::app {

class DownloadNotice {
 public:
  DownloadNotice();
  ~DownloadNotice();
  DownloadNotice(const DownloadNotice&) = delete;
  DownloadNotice& operator=(const DownloadNotice&) = delete;

  // The widget to lay over the web view.
  GtkWidget* widget() const { return bar_; }

  // `folder` empty: no button.
  void show(const std::string& text, const std::string& folder);

  // What the notice says now ("" while hidden).
  std::string text() const;

 private:
  static void on_response(GtkInfoBar*, gint response, gpointer self);
  void hide();

  GtkWidget* bar_;
  GtkWidget* label_;
  GtkWidget* open_button_;
  std::string folder_;
  guint hide_timer_ = 0;
};

}  // namespace kesto::app
