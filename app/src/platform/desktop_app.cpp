#include "platform/desktop_app.hpp"

#include <glib-unix.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/app_identity.hpp"
#include "folders/private_folders.hpp"
#include "folders/xdg_resolver.hpp"
#include "ipc/invoke_key.hpp"
#include "platform/main_thread.hpp"
#include "platform/shell_window.hpp"

namespace kesto::app {
namespace {

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "kesto: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// A start that cannot go on for a reason the user can mend: one line and
// exit code 1, no core dump.
int refuse_start(const std::string& message) {
  std::fprintf(stderr, "kesto: %s\n", message.c_str());
  std::fflush(stderr);
  return 1;
}

std::string no_display_text() {
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  const bool none = unset("DISPLAY") && unset("WAYLAND_DISPLAY");
  return std::string("building the application failed: cannot open the display") +
         (none ? " (neither DISPLAY nor WAYLAND_DISPLAY is set)" : "") +
         "; start kesto in a graphical session or under xvfb-run (xvfb-run -a build/app/kesto), "
         "or run `make demo` to use the demo shop in a browser";
}

// Events emitted on any thread reach the window on the main thread; the
// ones emitted while there is no window are dropped.
class EventRelay {
 public:
  void attach(const std::shared_ptr<ShellWindow>& window) {
    const std::lock_guard lock(mutex_);
    window_ = window;
  }
  AppHost::EventSink sink() {
    return [this](std::string_view event, const nlohmann::json& payload) {
      std::weak_ptr<ShellWindow> target;
      {
        const std::lock_guard lock(mutex_);
        target = window_;
      }
      run_on_main_thread([target, name = std::string(event), payload] {
        if (const auto window = target.lock()) window->deliver_event(name, payload);
      });
    };
  }

 private:
  std::mutex mutex_;
  std::weak_ptr<ShellWindow> window_;
};

struct StartupJob {
  const std::function<AppContext(AssetTable)>* build;
  std::optional<AppContext> context;
  std::string error;
};

void* run_startup_job(void* data) {
  auto& job = *static_cast<StartupJob*>(data);
  try {
    job.context = (*job.build)(embedded_asset_table());
  } catch (const std::exception& error) {
    job.error = error.what();
  } catch (...) {
    job.error = "unknown error";
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits
// for it.
StartupJob build_context_on_startup_thread(const std::function<AppContext(AssetTable)>& build) {
  StartupJob job{&build, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStartupStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, run_startup_job, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  pthread_setname_np(thread, "kesto-startup");
  pthread_join(thread, nullptr);
  return job;
}

LifecycleSteps steps_with(LifecycleSteps extra) {
  LifecycleSteps steps = subsystem_steps();
  auto append = [](auto& to, auto& from) {
    for (auto& step : from) to.push_back(std::move(step));
  };
  append(steps.session_start, extra.session_start);
  append(steps.session_end, extra.session_end);
  append(steps.at_exit, extra.at_exit);
  return steps;
}

}  // namespace

int run_desktop_app(DesktopOptions options) {
  // The builder: the launch's invoke key, the dispatcher and the set-up hook.
  auto key = InvokeKey::draw();
  if (!key) fatal(key.error());
  const PathResolver resolver = xdg_path_resolver(std::string(kAppIdentifier));
  if (auto made = make_app_folders_private(resolver); !made) return refuse_start(made.error());
  // Both live until the process ends: tasks still running at exit are not
  // awaited, and they may still answer or emit meanwhile.
  auto& relay = *new EventRelay;
  auto& services =
      *new AppServices(resolver, relay.sink(), steps_with(std::move(options.extra_steps)), options.lookup);
  auto notify = [&](RunEvent event) {
    if (options.on_run_event) options.on_run_event(event);
    services.handle_app_exit_events(event);
  };

  StartupJob startup = build_context_on_startup_thread(options.build_context);
  if (!startup.context) {
    std::fprintf(stderr, "kesto: building the application context failed fatally: %s\n", startup.error.c_str());
    return 101;
  }
  const AppContext& context = *startup.context;

  if (!gtk_init_check(nullptr, nullptr)) return refuse_start(no_display_text());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool exit_requested = false;
  auto request_exit = [&] {
    if (exit_requested) return;
    exit_requested = true;
    notify(RunEvent::exit_requested);
    g_main_loop_quit(loop);
  };

  // The web view keeps its storage in the data folder; it asks the
  // resolver itself so that the folder caches are first filled at set-up.
  auto data_dir = resolver(FolderKind::data);
  auto window = std::make_shared<ShellWindow>(services, context, std::move(*key),
                                              data_dir ? std::optional(*data_dir) : std::nullopt, request_exit);
  window->on_page_loaded = options.on_page_loaded;
  relay.attach(window);

  using Callback = std::function<void()>;
  Callback on_signal = request_exit;
  const auto signal_source = +[](gpointer data) -> gboolean {
    (*static_cast<Callback*>(data))();
    return G_SOURCE_CONTINUE;
  };
  const guint sigterm = g_unix_signal_add(SIGTERM, signal_source, &on_signal);
  const guint sigint = g_unix_signal_add(SIGINT, signal_source, &on_signal);

  // The set-up hook runs once, when the main loop is ready.
  Callback on_ready = [&] {
    if (options.on_run_event) options.on_run_event(RunEvent::ready);
    services.setup_app();
  };
  g_idle_add_full(G_PRIORITY_HIGH, [](gpointer data) -> gboolean {
    (*static_cast<Callback*>(data))();
    return G_SOURCE_REMOVE;
  }, &on_ready, nullptr);

  window->open();
  g_main_loop_run(loop);
  g_source_remove(sigterm);
  g_source_remove(sigint);

  window.reset();
  notify(RunEvent::exit);
  g_main_loop_unref(loop);
  return 0;
}

void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace kesto::app
