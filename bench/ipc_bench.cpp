// The cost of one call from the page through the real web view: a trivial
// inline command (JSON text, key check, dispatch, JSON answer) against a
// raw postMessage echo with no JSON work on either side, in the same run.
// The ratio of the two is the figure. Needs a display (xvfb-run -a).
//
// The page runs a batch of sequential round trips per iteration and
// reports its own elapsed time (manual time, per batch); the counter
// round_trip_us is the mean time of one call.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "dispatch/command_table.hpp"
#include "platform/desktop_app.hpp"
#include "platform/shell_window.hpp"

namespace {

using namespace kesto::app;

constexpr int kBatch = 50;

CommandResult noop(CommandContext&, const CommandArgs&) { return nlohmann::json(nullptr); }

const CommandSpec kBenchCommands[] = {
    {"bench_noop", RunKind::on_event_loop, noop},
    {"bench_task_noop", RunKind::task, noop},
};

const CommandSpec* bench_lookup(std::string_view name) noexcept {
  for (const auto& spec : kBenchCommands)
    if (spec.name == name) return &spec;
  return find_command(name);
}

ShellWindow* g_window = nullptr;

// Runs an async function body in the page and spins the main loop until it
// settles; the body returns its elapsed milliseconds.
std::optional<double> page_milliseconds(const std::string& body) {
  struct Wait {
    bool done = false;
    std::optional<double> ms;
  } wait;
  webkit_web_view_call_async_javascript_function(
      g_window->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& w = *static_cast<Wait*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr && jsc_value_is_number(value)) w.ms = jsc_value_to_double(value);
        if (value != nullptr) g_object_unref(value);
        w.done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(nullptr, TRUE);
  return wait.ms;
}

std::string batch(const std::string& one_call) {
  return "const start = performance.now();\n"
         "for (let i = 0; i < " + std::to_string(kBatch) + "; i++) await " + one_call + ";\n"
         "return performance.now() - start;";
}

void run_batches(benchmark::State& state, const std::string& one_call) {
  const std::string body = batch(one_call);
  double total_ms = 0;
  for (auto _ : state) {
    const auto ms = page_milliseconds(body);
    if (!ms) {
      state.SkipWithError("the page did not answer");
      return;
    }
    total_ms += *ms;
    state.SetIterationTime(*ms / 1000.0);
  }
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
  state.counters["round_trip_us"] = total_ms * 1000.0 / calls;
}

void BM_RawPostMessageEcho(benchmark::State& state) {
  run_batches(state, "window.webkit.messageHandlers.kesto_echo.postMessage('x')");
}
void BM_InlineCommandRoundTrip(benchmark::State& state) {
  run_batches(state, "window.__KESTO_IPC__.invoke('bench_noop', {})");
}
void BM_TaskCommandRoundTrip(benchmark::State& state) {
  run_batches(state, "window.__KESTO_IPC__.invoke('bench_task_noop', {})");
}

// The echo answers with the value it was given: no parsing, no dispatch.
gboolean echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, message);
  return TRUE;
}

void on_page_loaded(ShellWindow& window) {
  if (g_window != nullptr) return;
  g_window = &window;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(window.web_view());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kesto_echo", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::kesto_echo", G_CALLBACK(echo), nullptr);

  // Not inside the load signal: the benchmarks spin the main loop themselves.
  g_idle_add(
      [](gpointer) -> gboolean {
        BENCHMARK(BM_RawPostMessageEcho)->UseManualTime()->Unit(benchmark::kMillisecond);
        BENCHMARK(BM_InlineCommandRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);
        BENCHMARK(BM_TaskCommandRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_window->close();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DesktopOptions options;
  options.lookup = bench_lookup;
  options.windows.on_page_loaded = on_page_loaded;
  end_process(run_desktop_app(std::move(options)));
}
