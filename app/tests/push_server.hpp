#pragma once
// A shop server inside the test for the outbox push, on 127.0.0.1 and a
// free port: every POST stores its document under the next server id, once
// per mutation id (the header, or a batch operation's "mutation_id"), and a
// repeat gets the first answer again. It can lose answers after storing
// them, refuse with 503 before storing, and be slow.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace kesto::app::testing_support {

class PushServer {
 public:
  struct Record {
    std::string path;
    nlohmann::json body;
    int id = 0;
    std::size_t files = 0;
    int stores = 0;  // requests that carried this mutation id and reached the store
  };

  PushServer() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  PushServer(const PushServer&) = delete;
  PushServer& operator=(const PushServer&) = delete;
  ~PushServer() {
    server_.stop();
    thread_.join();
  }
  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/"; }

  std::map<std::string, Record> records() {
    const std::lock_guard lock(mutex_);
    return records_;
  }
  std::vector<std::string> paths() {
    const std::lock_guard lock(mutex_);
    return paths_;
  }
  // The next `n` batch answers are lost after the server stored their documents.
  void drop_batches_after_commit(int n) { drops_ = n; }
  void delay_each(std::chrono::milliseconds delay) { delay_ = delay; }
  // Each request, by a seeded draw: refused with 503 before storing, or its
  // answer lost after storing, each with the given chance in percent.
  void random_faults(unsigned seed, int refuse_percent, int drop_percent) {
    const std::lock_guard lock(mutex_);
    random_.seed(seed);
    refuse_percent_ = refuse_percent;
    drop_percent_ = drop_percent;
  }

 private:
  nlohmann::json store(const std::string& mutation_id, const std::string& path, nlohmann::json body, std::size_t files) {
    const std::lock_guard lock(mutex_);
    auto [it, fresh] = records_.try_emplace(mutation_id);
    if (fresh) it->second = {path, std::move(body), next_id_++, files, 0};
    ++it->second.stores;
    return {{"id", it->second.id}};
  }

  static void lose_answer(httplib::Response& res) {
    res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(delay_.load());
    int draw = 100;
    {
      const std::lock_guard lock(mutex_);
      paths_.push_back(req.path);
      if (refuse_percent_ + drop_percent_ > 0) draw = static_cast<int>(random_() % 100);
    }
    if (draw < refuse_percent_) {
      res.status = 503;
      res.set_content("{}", "application/json");
      return;
    }
    const bool drop = draw < refuse_percent_ + drop_percent_;
    if (req.path == "/api/v2/mobile-sync/push-batch/") {
      nlohmann::json results = nlohmann::json::array();
      for (const auto& op : nlohmann::json::parse(req.body)["operations"]) {
        results.push_back({{"status_code", 201}, {"data", store(op["mutation_id"], op["path"], op["payload"], 0)}});
      }
      if (drop || drops_.fetch_sub(1) > 0) return lose_answer(res);
      res.set_content(nlohmann::json{{"results", results}}.dump(), "application/json");
      return;
    }
    nlohmann::json body = req.is_multipart_form_data() ? nlohmann::json::object() : nlohmann::json::parse(req.body, nullptr, false);
    std::size_t files = 0;
    for (const auto& [name, part] : req.files) {
      if (part.filename.empty()) body[name] = part.content;
      else ++files;
    }
    const auto reply = store(req.get_header_value("X-Offline-Mutation-Id"), req.path, body, files);
    if (drop) return lose_answer(res);
    res.status = 201;
    res.set_content(reply.dump(), "application/json");
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
  std::vector<std::string> paths_;
  int next_id_ = 700;
  std::atomic<int> drops_{0};
  std::atomic<std::chrono::milliseconds> delay_{std::chrono::milliseconds(0)};
  std::mt19937 random_;
  int refuse_percent_ = 0;
  int drop_percent_ = 0;
};

}  // namespace kesto::app::testing_support
