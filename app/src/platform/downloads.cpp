/*
 * Carries each download of a web context from its start to a saved file. WebKit writes into a
 * temporary file in the download folder, and only a transfer that finished without failing is
 * published under the wanted name. The signal handlers share one Active record per download, whose
 * failed flag and temp path tell the later steps what is left to do. WebKit emits finished after
 * failed as well, so on_finished is the one handler that releases the record.
 */
#include "platform/downloads.hpp"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/shell_window.hpp"
#include "shell/download_files.hpp"
#include "shell/download_names.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;

// Null and empty both count as not set.
std::optional<fs::path> absolute_or_none(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

std::string in_quotes(const std::string& name) { return "«" + name + "»"; }

}  // namespace

struct Downloads::Active {
  Downloads* owner;
  WebKitDownload* download;
  std::string name;     // the safe name asked for
  fs::path folder;
  fs::path temp;        // empty until the destination is chosen
  // Set once the download is given up: it is then not published, not cancelled again by
  // cancel_all() and not reported twice.
  bool failed = false;
};

Result<fs::path> user_download_folder() {
  return download_folder(absolute_or_none(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)),
                         absolute_or_none(std::getenv("HOME")));
}

Downloads::Downloads(WebKitWebContext* context, WindowOf window_of)
    : context_(context), window_of_(std::move(window_of)) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

Downloads::~Downloads() {
  // Disconnected first, so that no new download adds a record while the old ones are being
  // dropped.
  g_signal_handlers_disconnect_by_data(context_, this);
  cancel_all();
  for (auto& active : active_) {
    // The handlers hold addresses inside active_, which goes away with this object, so they must
    // be gone before WebKit can emit again.
    g_signal_handlers_disconnect_by_data(active.download, &active);
    if (!active.temp.empty()) unlink(active.temp.c_str());
    g_object_unref(active.download);
  }
}

void Downloads::cancel_all() {
  for (auto& active : active_)
    if (!active.failed) webkit_download_cancel(active.download);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto& downloads = *static_cast<Downloads*>(self);
  // The handlers below receive the address of this record, so it must not move before end()
  // removes it. The added reference keeps the download alive for as long.
  auto& active = downloads.active_.emplace_back(Active{&downloads, WEBKIT_DOWNLOAD(g_object_ref(download)), {}, {}, {}});
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), &active);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), &active);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), &active);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& active = *static_cast<Active*>(data);
  active.name = safe_download_name(suggested != nullptr ? suggested : "");
  auto folder = user_download_folder();
  auto temp = folder ? create_download_temp(*folder) : Result<fs::path>(std::unexpected(folder.error()));
  if (!temp) {
    g_warning("download %s not saved: %s", active.name.c_str(), temp.error().c_str());
    active.owner->tell(active, "تعذّر حفظ الملف " + in_quotes(active.name) + ": لا يمكن الكتابة في مجلد التنزيلات");
    active.failed = true;  // told already
    webkit_download_cancel(download);
    return TRUE;
  }
  active.folder = *folder;
  active.temp = *temp;
  // The temporary file is ours (made exclusively just now): WebKit writes into it.
  webkit_download_set_allow_overwrite(download, TRUE);
  // The destination is passed as a URI, so a space in the path becomes %20.
  gchar* uri = g_filename_to_uri(active.temp.c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& active = *static_cast<Active*>(data);
  // Read before the flag is set, so that a failure already reported stays silent here. A cancelled
  // download is not reported either.
  const bool told = active.failed;
  active.failed = true;
  if (!active.temp.empty()) unlink(active.temp.c_str());
  active.temp.clear();
  if (!told && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    active.owner->tell(active, "تعذّر تنزيل الملف " + in_quotes(active.name.empty() ? std::string(kDefaultDownloadName)
                                                                               : active.name));
}

void Downloads::on_finished(WebKitDownload*, gpointer data) {
  auto& active = *static_cast<Active*>(data);
  if (!active.failed && !active.temp.empty()) {
    auto saved = publish_download(active.temp, active.folder, active.name);
    if (saved) {
      // An empty path keeps end() from unlinking anything after a successful publish. When
      // publishing fails the path stays set, and end() deletes the temporary file.
      active.temp.clear();
      // The notice shows the name of the path that publishing returned, not the name asked for.
      active.owner->tell(active, "حُفظ الملف " + in_quotes(saved->filename().string()) + " في مجلد التنزيلات",
                         active.folder.string());
    } else {
      g_warning("download %s not saved: %s", active.name.c_str(), saved.error().c_str());
      active.owner->tell(active, "تعذّر حفظ الملف " + in_quotes(active.name) + ": لا يمكن الكتابة في مجلد التنزيلات");
    }
  }
  active.owner->end(active);
}

void Downloads::tell(Active& active, const std::string& text, const std::string& folder) const {
  WebKitWebView* view = webkit_download_get_web_view(active.download);
  // Without a web view, or when no window owns it, the message is dropped.
  if (ShellWindow* window = view != nullptr ? window_of_(view) : nullptr) window->notify(text, folder);
}

void Downloads::end(Active& active) {
  if (!active.temp.empty()) unlink(active.temp.c_str());
  g_signal_handlers_disconnect_by_data(active.download, &active);
  g_object_unref(active.download);
  // Destroys the record, so the handlers and the reference are released above and the caller must
  // not touch it afterwards. Records are matched by address, since two downloads may have the same
  // name.
  active_.remove_if([&](const Active& a) { return &a == &active; });
}

}  // namespace kesto::app
