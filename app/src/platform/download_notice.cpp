/*
 * Keeps one GTK info bar and reuses it for every message: show() sets the text, the folder button
 * and the message type, then starts the countdown that hides the bar. A click on either button
 * arrives in on_response, which may open the folder and then hides the bar. The timer and the
 * signal both hold a bare pointer to the notice, so the destructor drops them before it lets go of
 * the bar.
 */
#include "platform/download_notice.hpp"

#include "platform/system_browser.hpp"

namespace kesto::app {
namespace {

constexpr guint kShownSeconds = 8;
constexpr gint kOpenFolder = 1;

// The notice reads right to left, as the application does, whatever the
// desktop's own direction: the text first on the right, then the buttons.
void set_right_to_left(GtkWidget* widget, gpointer = nullptr) {
  gtk_widget_set_direction(widget, GTK_TEXT_DIR_RTL);
  // GTK does not pass a direction down to children. The walk also reaches internal ones such as
  // the close button, so it must run after the last child is added.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), set_right_to_left, nullptr);
}

}  // namespace

DownloadNotice::DownloadNotice() {
  bar_ = gtk_info_bar_new();
  // The notice's own reference keeps the bar valid here even after its container is destroyed.
  g_object_ref_sink(bar_);
  gtk_widget_set_halign(bar_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(bar_, GTK_ALIGN_END);
  gtk_widget_set_margin_bottom(bar_, 16);
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
  label_ = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label_), 60);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
  gtk_widget_show(label_);
  open_button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "فتح المجلد", kOpenFolder);
  set_right_to_left(bar_);
  g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
}

DownloadNotice::~DownloadNotice() {
  if (hide_timer_ != 0) g_source_remove(hide_timer_);
  g_signal_handlers_disconnect_by_data(bar_, this);
  g_object_unref(bar_);
}

void DownloadNotice::show(const std::string& text, const std::string& folder) {
  folder_ = folder;
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_widget_set_visible(open_button_, !folder.empty());
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), folder.empty() ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO);
  gtk_widget_show(bar_);
  // A new message gets the full time: one shown 5 seconds after another hides at 13 seconds, not
  // at 8.
  if (hide_timer_ != 0) g_source_remove(hide_timer_);
  hide_timer_ = g_timeout_add_seconds(kShownSeconds, [](gpointer self) -> gboolean {
    auto& notice = *static_cast<DownloadNotice*>(self);
    // The source ends with this call, so a kept id would be removed a second time by the next
    // show() or the destructor.
    notice.hide_timer_ = 0;
    notice.hide();
    return G_SOURCE_REMOVE;
  }, this);
}

std::string DownloadNotice::text() const {
  // The label keeps its last text while the bar is hidden.
  if (!gtk_widget_get_visible(bar_)) return {};
  return gtk_label_get_text(GTK_LABEL(label_));
}

void DownloadNotice::hide() { gtk_widget_hide(bar_); }

void DownloadNotice::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto& notice = *static_cast<DownloadNotice*>(self);
  if (response == kOpenFolder && !notice.folder_.empty()) {
    gchar* uri = g_filename_to_uri(notice.folder_.c_str(), nullptr, nullptr);
    if (uri != nullptr) open_in_system_browser(uri);
    g_free(uri);
  }
  notice.hide();
}

}  // namespace kesto::app
