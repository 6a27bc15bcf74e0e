// kesto-window-harness: runs the real desktop shell (window, web view,
// embedded application) and drives its page from the outside.
//   kesto-window-harness <scenario.js> <output folder> [name=value ...]
// Once the entry page has loaded and the application has started, it saves
// a snapshot of the page (window.png), evaluates the scenario (the body of
// an async function, given each name=value as a string argument, whose
// result is written as result.json), saves a snapshot of the page as the
// scenario left it (after.png) and closes the window as a user would. Every
// run event, life-cycle step and call of the real command set is appended
// to trace.txt as it happens. A few commands of its own stand in for the
// subsystems: an echo as a task, an inline echo, typed arguments, a
// throwing body, an event emitted from a worker thread, the config folder;
// one hides and shows the window, as minimising it would; one aborts the
// program on the main thread.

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
#include "platform/desktop_app.hpp"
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
  trace("call:" + std::string(args.command()) + " " + noted.dump());
  return g_real_bodies[I](context, args);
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
  if (g_harness.ran) return;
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
  std::ifstream in(argv[1]);
  g_harness.scenario.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  g_out = argv[2];
  fs::create_directories(g_out);
  fs::remove(g_out / "trace.txt");

  DesktopOptions options;
  options.lookup = harness_lookup;
  options.on_run_event = [](RunEvent event) { trace(run_event_name(event)); };
  options.on_page_loaded = on_page_loaded;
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
