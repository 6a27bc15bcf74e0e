// kesto-window-harness: runs the real desktop shell (window, web view,
// embedded application) and drives its page from the outside.
//   kesto-window-harness <scenario.js> <output folder> [name=value ...]
// (prelude.js beside the scenario is put before it.)
// Once the entry page has loaded and the application has started, it saves
// a snapshot of the page (window.png), evaluates the scenario (the body of
// an async function, given each name=value as a string argument, whose
// result is written as result.json), saves a snapshot of the page as the
// scenario left it (after.png) and closes the window as a user would. Every
// run event, life-cycle step and call of the real command set is appended
// to trace.txt as it happens. A few commands of its own stand in for the
// subsystems: an echo as a task, an inline echo, typed arguments, a
// throwing body, an event emitted from a worker thread, the config folder;
// one hides and shows the window, as minimising it would; one reads the
// route the session sentinel holds; one aborts the program on the main thread. Others stand in
// for the user and look at what the user would see: a click at a point of
// the page, the windows and their sizes, the download folder, the notice
// at the foot of the window, snapshots of every window, and cancelling the
// running downloads. KESTO_HARNESS_PRINT_FOLDER prints to PDF files there
// instead of the print dialog, KESTO_HARNESS_CANCEL_PRINTING cancels each
// print dialog shown; KESTO_HARNESS_CHOOSE_FILE answers file choosers with
// that file; KESTO_HARNESS_FAIL_COMMAND makes that one real command fail.

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dispatch/command_table.hpp"
#include "kesto/offline/telemetry/session_sentinel.hpp"
#include "platform/app_windows.hpp"
#include "platform/desktop_app.hpp"
#include "platform/downloads.hpp"
#include "platform/shell_window.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path g_out;
ShellWindow* g_window = nullptr;
std::mutex g_trace_mutex;

// Called from the main thread and from the runtime's workers.
void trace(const std::string& line) {
  std::lock_guard lock(g_trace_mutex);
  std::ofstream out(g_out / "trace.txt", std::ios::app);
  out << line << '\n';
}

std::string run_event_name(RunEvent event) {
  switch (event) {
    case RunEvent::ready: return "run:ready";
    case RunEvent::exit_requested: return "run:exit_requested";
    case RunEvent::exit: return "run:exit";
    case RunEvent::other: break;
  }
  return "run:other";
}

CommandResult echo(CommandContext&, const CommandArgs& args) { return args.value("value"); }

CommandResult typed(CommandContext&, const CommandArgs& args) {
  auto amount = args.number("amount");
  if (!amount) return fail(amount.error());
  auto in_background = args.optional_boolean("inBackground");
  if (!in_background) return fail(in_background.error());
  auto limit = args.optional_unsigned_integer("limit");
  if (!limit) return fail(limit.error());
  return json{{"amount", *amount}};
}

CommandResult throws(CommandContext&, const CommandArgs&) { throw std::runtime_error("harness failure"); }

CommandResult emit_from_worker(CommandContext& context, const CommandArgs& args) {
  auto tag = args.string("tag");
  if (!tag) return fail(tag.error());
  const bool on_main = g_main_context_is_owner(g_main_context_default());
  context.host.emit("kesto:harness-event", json{{"db_name", "harness"}, {"tag", *tag}, {"emitted_on_main", on_main}});
  return json(nullptr);
}

CommandResult config_dir(CommandContext& context, const CommandArgs&) {
  auto dir = context.host.config_dir();
  if (!dir) return fail(dir.error());
  return json(dir->string());
}

CommandResult window_visible(CommandContext&, const CommandArgs& args) {
  auto visible = args.boolean("visible");
  if (!visible) return fail(visible.error());
  if (g_window == nullptr || g_window->window() == nullptr) return fail("the window is gone");
  // Noted first: the page reacts to the change before this call is answered.
  trace(*visible ? "window:shown" : "window:hidden");
  GtkWidget* widget = GTK_WIDGET(g_window->window());
  if (*visible) gtk_widget_show(widget);
  else gtk_widget_hide(widget);
  return json(nullptr);
}

// A click of the left button at page point (x, y) of the window `main`,
// as the user's: the page sees a user gesture.
CommandResult click(CommandContext&, const CommandArgs& args) {
  auto x = args.number("x");
  if (!x) return fail(x.error());
  auto y = args.number("y");
  if (!y) return fail(y.error());
  if (g_window == nullptr || g_window->web_view() == nullptr) return fail("the window is gone");
  GtkWidget* view = GTK_WIDGET(g_window->web_view());
  GdkWindow* target = gtk_widget_get_window(view);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(target, &origin_x, &origin_y);
  for (const GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(target));
      event->motion.x = *x;
      event->motion.y = *y;
      event->motion.x_root = origin_x + *x;
      event->motion.y_root = origin_y + *y;
      event->motion.time = GDK_CURRENT_TIME;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(target));
      event->button.x = *x;
      event->button.y = *y;
      event->button.x_root = origin_x + *x;
      event->button.y_root = origin_y + *y;
      event->button.button = 1;
      event->button.time = GDK_CURRENT_TIME;
      if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
    }
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  return json(nullptr);
}

json describe(ShellWindow& window) {
  if (window.window() == nullptr) return json{{"main", window.is_main()}, {"gone", true}};
  int width = 0, height = 0;
  gtk_window_get_size(window.window(), &width, &height);
  const char* uri = window.web_view() != nullptr ? webkit_web_view_get_uri(window.web_view()) : nullptr;
  return json{{"main", window.is_main()},
              {"title", gtk_window_get_title(window.window())},
              {"width", width},
              {"height", height},
              {"uri", uri != nullptr ? uri : ""},
              {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window.window())))},
              {"active", static_cast<bool>(gtk_window_is_active(window.window()))},
              {"notice", window.notice().text()}};
}

// The trace so far, a line each.
CommandResult trace_lines(CommandContext&, const CommandArgs&) {
  std::lock_guard lock(g_trace_mutex);
  std::ifstream in(g_out / "trace.txt");
  json lines = json::array();
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

CommandResult windows(CommandContext&, const CommandArgs&) {
  if (g_window == nullptr) return fail("the window is gone");
  json all = json::array();
  for (ShellWindow* window : g_window->windows().all()) all.push_back(describe(*window));
  return all;
}

// Saves a snapshot of each window's page as window-<n>.png (0: main).
CommandResult snapshot_windows(CommandContext&, const CommandArgs&) {
  if (g_window == nullptr) return fail("the window is gone");
  int n = 0;
  for (ShellWindow* window : g_window->windows().all()) {
    if (window->web_view() == nullptr) continue;
    auto* file = new fs::path(g_out / ("window-" + std::to_string(n++) + ".png"));
    webkit_web_view_get_snapshot(
        window->web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<fs::path> path(static_cast<fs::path*>(data));
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (surface == nullptr) return;
          cairo_surface_write_to_png(surface, path->c_str());
          cairo_surface_destroy(surface);
        },
        file);
  }
  return json(n);
}

// Brings the window `main` to the front, as a click on it would.
CommandResult present_main(CommandContext&, const CommandArgs&) {
  if (g_window == nullptr || g_window->window() == nullptr) return fail("the window is gone");
  gtk_window_present(g_window->window());
  return json(nullptr);
}

// Saves the window `main` as the screen shows it (the shell's own notice
// over the page included) as <name>.png.
CommandResult picture(CommandContext&, const CommandArgs& args) {
  auto name = args.string("name");
  if (!name) return fail(name.error());
  if (g_window == nullptr || g_window->window() == nullptr) return fail("the window is gone");
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(g_window->window()));
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  if (pixbuf == nullptr) return fail("nothing to picture");
  const bool saved = gdk_pixbuf_save(pixbuf, (g_out / (*name + ".png")).c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved ? CommandResult(json(nullptr)) : fail("the picture was not saved");
}

// Clicks the button of the notice of the window `main`, as the user would.
CommandResult click_notice_button(CommandContext&, const CommandArgs&) {
  if (g_window == nullptr || g_window->window() == nullptr) return fail("the window is gone");
  GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(g_window->notice().widget()));
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(actions));
  GtkWidget* button = buttons != nullptr ? GTK_WIDGET(buttons->data) : nullptr;
  g_list_free(buttons);
  if (button == nullptr || !gtk_widget_get_visible(button)) return fail("the notice has no button");
  gtk_button_clicked(GTK_BUTTON(button));
  return json(nullptr);
}

// Every entry of the download folder (temporary ones too), with its size.
CommandResult downloads(CommandContext&, const CommandArgs&) {
  auto folder = user_download_folder();
  if (!folder) return fail(folder.error());
  json entries = json::object();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(*folder, error))
    entries[entry.path().filename().string()] = entry.is_regular_file() ? json(entry.file_size()) : json("other");
  return entries;
}

CommandResult cancel_downloads(CommandContext&, const CommandArgs&) {
  if (g_window == nullptr) return fail("the window is gone");
  g_window->windows().downloads().cancel_all();
  return json(nullptr);
}

// The route the session sentinel holds, or null without one.
CommandResult sentinel_route(CommandContext& context, const CommandArgs&) {
  const auto data_dir = context.host.data_dir();
  if (!data_dir) return fail("no data folder");
  const auto sentinel = offline::telemetry::read_session_sentinel(*data_dir);
  return sentinel ? json(sentinel->last_route) : json(nullptr);
}

CommandResult abort_program(CommandContext&, const CommandArgs&) {
  trace("harness:abort");
  std::abort();
}

const CommandSpec kHarnessCommands[] = {
    {"harness_echo", RunKind::task, echo},
    {"harness_inline_echo", RunKind::on_event_loop, echo},
    {"harness_typed", RunKind::on_event_loop, typed},
    {"harness_throws", RunKind::task, throws},
    {"harness_emit", RunKind::task, emit_from_worker},
    {"harness_config_dir", RunKind::task, config_dir},
    {"harness_window_visible", RunKind::on_event_loop, window_visible},
    {"harness_click", RunKind::on_event_loop, click},
    {"harness_present_main", RunKind::on_event_loop, present_main},
    {"harness_windows", RunKind::on_event_loop, windows},
    {"harness_trace", RunKind::task, trace_lines},
    {"harness_snapshot_windows", RunKind::on_event_loop, snapshot_windows},
    {"harness_downloads", RunKind::on_event_loop, downloads},
    {"harness_picture", RunKind::on_event_loop, picture},
    {"harness_click_notice_button", RunKind::on_event_loop, click_notice_button},
    {"harness_cancel_downloads", RunKind::on_event_loop, cancel_downloads},
    {"harness_sentinel_route", RunKind::task, sentinel_route},
    {"harness_abort", RunKind::on_event_loop, abort_program},
};

// The real commands, each noted in the trace with the arguments that name
// its database and mode before its own body runs.
constexpr std::size_t kMaxCommands = 64;
std::array<CommandBody, kMaxCommands> g_real_bodies{};

template <std::size_t I>
CommandResult traced(CommandContext& context, const CommandArgs& args) {
  json noted = json::object();
  for (const char* key : {"dbName", "truncate"})
    if (auto value = args.optional_value(key); value && *value) noted[key] = **value;
  const std::string command(args.command());
  trace("call:" + command + " " + noted.dump());
  // KESTO_HARNESS_FAIL_COMMAND names a command that answers with an error instead of running.
  if (const char* failing = std::getenv("KESTO_HARNESS_FAIL_COMMAND"); failing && command == failing)
    return fail("harness: " + command + " refused");
  CommandResult result = g_real_bodies[I](context, args);
  // A printer or mirror round command notes how it ended, so that a scenario
  // can wait for a print or for the mirror's round to have written its rows.
  if (command.starts_with("print_") || command.starts_with("sync_")) trace("done:" + command + (result ? " ok" : " failed: " + result.error()));
  return result;
}

template <std::size_t... I>
constexpr std::array<CommandBody, sizeof...(I)> traced_bodies(std::index_sequence<I...>) {
  return {traced<I>...};
}

std::vector<CommandSpec> traced_table() {
  constexpr auto bodies = traced_bodies(std::make_index_sequence<kMaxCommands>());
  const auto real = command_table();
  if (real.size() > kMaxCommands) throw std::logic_error("the harness traces at most 64 commands");
  std::vector<CommandSpec> table;
  for (std::size_t i = 0; i < real.size(); ++i) {
    g_real_bodies[i] = real[i].body;
    table.push_back({real[i].name, real[i].kind, bodies[i]});
  }
  return table;
}

const std::vector<CommandSpec> g_traced = traced_table();

const CommandSpec* harness_lookup(std::string_view name) noexcept {
  for (const auto& spec : kHarnessCommands)
    if (spec.name == name) return &spec;
  if (find_command(name) == nullptr) return nullptr;
  for (const auto& spec : g_traced)
    if (spec.name == name) return &spec;
  return nullptr;
}

// Cancels each print dialog that shows, noting it and the window it belongs
// to, as a user who changed their mind would.
gboolean cancel_print_dialogs(gpointer) {
  // GTK's print dialog, known by its type name (its header is not GTK's own).
  const GType dialog = g_type_from_name("GtkPrintUnixDialog");
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (dialog == 0 || !G_TYPE_CHECK_INSTANCE_TYPE(widget, dialog) || !gtk_widget_get_visible(widget)) continue;
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(widget));
    const bool over_main = g_window != nullptr && parent == g_window->window();
    trace(std::string("print-dialog:") + (over_main ? "over main" : "no parent"));
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
  }
  g_list_free(toplevels);
  return G_SOURCE_CONTINUE;
}

// Waits (at most 10 s) until the application has removed its boot screen.
constexpr const char* kWaitForStart = R"JS(
  const deadline = Date.now() + 10000;
  const started = () => { const boot = document.getElementById('kesto-boot');
                          return !boot || boot.classList.contains('wb-done'); };
  while (!started() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 400));
  return started();
)JS";

struct Harness {
  std::string scenario;
  std::vector<std::pair<std::string, std::string>> arguments;
  bool ran = false;
  bool started = false;
  json window_state;
  std::string result_text;
};

Harness g_harness;

struct Finish {
  ShellWindow* window;
  json result;
};

// Restores the window from maximized, notes the size it takes, writes the
// result and closes the window.
void finish(ShellWindow& window, const std::string& result_text) {
  json result = json::parse(result_text, nullptr, false);
  if (result.is_discarded()) result = json{{"unparsed", result_text}};
  result["window"] = g_harness.window_state;
  result["started"] = g_harness.started;
  gtk_window_unmaximize(window.window());
  g_timeout_add(
      700,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Finish> done(static_cast<Finish*>(data));
        int width = 0, height = 0;
        gtk_window_get_size(done->window->window(), &width, &height);
        done->result["restored"] = {{"width", width}, {"height", height}};
        std::ofstream(g_out / "result.json") << done->result.dump(2);
        trace("scenario:done");
        done->window->close();
        return G_SOURCE_REMOVE;
      },
      new Finish{&window, std::move(result)});
}

// Saves what the web view shows as a PNG file, then goes on.
void snapshot(ShellWindow& window, const char* file, void (*then)(ShellWindow&)) {
  struct Pending {
    ShellWindow* window;
    const char* file;
    void (*then)(ShellWindow&);
  };
  webkit_web_view_get_snapshot(
      window.web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (surface != nullptr) {
          cairo_surface_write_to_png(surface, (g_out / pending->file).c_str());
          cairo_surface_destroy(surface);
        }
        pending->then(*pending->window);
      },
      new Pending{&window, file, then});
}

GVariant* scenario_arguments() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : g_harness.arguments)
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  return g_variant_builder_end(&builder);
}

void run_scenario(ShellWindow& window) {
  webkit_web_view_call_async_javascript_function(
      window.web_view(), g_harness.scenario.c_str(), -1, scenario_arguments(), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& shell = *static_cast<ShellWindow*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string text;
        if (value == nullptr) {
          text = json{{"harness_error", error ? error->message : "no value"}}.dump();
          g_clear_error(&error);
        } else {
          gchar* s = jsc_value_to_string(value);
          text = s;
          g_free(s);
          g_object_unref(value);
        }
        g_harness.result_text = std::move(text);
        snapshot(shell, "after.png", [](ShellWindow& done) { finish(done, g_harness.result_text); });
      },
      &window);
}

void snapshot_then_run(ShellWindow& window) {
  GtkWindow* gtk_window = window.window();
  int width = 0, height = 0;
  gtk_window_get_size(gtk_window, &width, &height);
  g_harness.window_state = {{"maximized", static_cast<bool>(gtk_window_is_maximized(gtk_window))},
                            {"width", width},
                            {"height", height},
                            {"title", gtk_window_get_title(gtk_window)}};
  snapshot(window, "window.png", run_scenario);
}

void on_page_loaded(ShellWindow& window) {
  if (g_harness.ran || !window.is_main()) return;
  g_harness.ran = true;
  g_window = &window;
  trace("page:loaded");
  webkit_web_view_call_async_javascript_function(
      window.web_view(), kWaitForStart, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        g_harness.started = value != nullptr && jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        snapshot_then_run(*static_cast<ShellWindow*>(data));
      },
      &window);
}

}  // namespace
}  // namespace kesto::app

int main(int argc, char** argv) {
  using namespace kesto::app;
  const auto usage = [] {
    std::fprintf(stderr, "usage: kesto-window-harness <scenario.js> <output folder> [name=value ...]\n");
    return 2;
  };
  if (argc < 3) return usage();
  for (int i = 3; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) return usage();
    g_harness.arguments.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
  }
  // prelude.js beside the scenario comes first: helpers every scenario may use.
  for (const fs::path file : {fs::path(argv[1]).parent_path() / "prelude.js", fs::path(argv[1])}) {
    std::ifstream in(file);
    g_harness.scenario.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    g_harness.scenario += '\n';
  }
  g_out = argv[2];
  fs::create_directories(g_out);
  fs::remove(g_out / "trace.txt");

  DesktopOptions options;
  options.lookup = harness_lookup;
  options.on_run_event = [](RunEvent event) {
    trace(run_event_name(event));
    if (event != RunEvent::exit) return;
    // Every window of the run is gone by now.
    GList* toplevels = gtk_window_list_toplevels();
    int shown = 0;
    for (GList* item = toplevels; item != nullptr; item = item->next)
      if (gtk_widget_get_visible(GTK_WIDGET(item->data))) ++shown;
    g_list_free(toplevels);
    trace("windows:left " + std::to_string(shown));
  };
  if (const char* folder = std::getenv("KESTO_HARNESS_PRINT_FOLDER")) options.windows.print_folder = folder;
  if (std::getenv("KESTO_HARNESS_CANCEL_PRINTING") != nullptr) g_timeout_add(100, cancel_print_dialogs, nullptr);
  if (const char* file = std::getenv("KESTO_HARNESS_CHOOSE_FILE"))
    options.windows.answer_file_chooser = [chosen = std::string(file)](WebKitFileChooserRequest* request) {
      trace("file-chooser:answered");
      const gchar* files[] = {chosen.c_str(), nullptr};
      webkit_file_chooser_request_select_files(request, files);
      return true;
    };
  options.windows.on_page_loaded = on_page_loaded;
  options.extra_steps.session_start.push_back(
      [](const fs::path& data_dir, std::string_view version) { trace("step:session_start " + data_dir.string() + " " + std::string(version)); });
  options.extra_steps.session_end.push_back([](const fs::path&) { trace("step:session_end"); });
  options.extra_steps.at_exit.push_back([] {
    const bool on_main = g_main_context_is_owner(g_main_context_default());
    trace(std::string("step:at_exit ") + (on_main ? "main" : "runtime"));
  });
  if (std::getenv("KESTO_HARNESS_FAIL_CONTEXT") != nullptr)
    options.build_context = [](AssetTable) -> AppContext { throw std::runtime_error("context refused by the harness"); };
  const int code = run_desktop_app(std::move(options));
  trace("process:exit " + std::to_string(code));
  end_process(code);
}
