#pragma once
// An HTTP server inside the test, on 127.0.0.1 and a free port, answering
// each request from a handler the test sets per "METHOD /path" (status,
// body, headers, delay, or a connection dropped mid-reply), and keeping a
// log of every request.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace kesto::offline::testing {

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  bool drop = false;  // the connection closes before the body is sent
  // JSON is sent compressed to a client that accepts it; another type is not.
  std::string content_type = "application/json";

  static Reply json(const nlohmann::json& value, int status = 200) { return {status, value.dump(), {}, {}, false, "application/json"}; }
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> params;
  std::string body;
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  httplib::MultipartFormDataMap files;  // the parts of a multipart form

  std::string param(const std::string& name) const {
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
  }
  nlohmann::json json_body() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string route() const { return method + " " + path; }
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const LoggedRequest&)>;

  LoopbackServer() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    server_.Patch(".*", handle);
    server_.Delete(".*", handle);
    // Headers and body go out in separate writes: without this, delayed
    // acknowledgements hold every reply back.
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api"; }

  // "POST /api/v2/mobile-sync/pull/"; a route without a handler answers 404.
  void on(const std::string& route, Handler handler) {
    const std::lock_guard lock(mutex_);
    handlers_[route] = std::move(handler);
  }

  std::vector<LoggedRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<std::string> routes() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.route());
    return out;
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    LoggedRequest logged{req.method, req.path, {req.params.begin(), req.params.end()}, req.body, {}, req.files};
    for (const auto& [name, value] : req.headers) logged.headers.emplace(name, value);
    Handler handler;
    {
      const std::lock_guard lock(mutex_);
      log_.push_back(logged);
      if (const auto found = handlers_.find(logged.route()); found != handlers_.end()) handler = found->second;
    }
    const Reply reply = handler ? handler(logged) : Reply{404, "not found", {}, {}, false};
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.drop) {
      res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.set_content(reply.body, reply.content_type);
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<LoggedRequest> log_;
};

}  // namespace kesto::offline::testing
