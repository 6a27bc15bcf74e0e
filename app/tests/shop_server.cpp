/*
 * Runs the fake shop server as a child process and talks to it over loopback HTTP. start() must
 * succeed first, since it learns the port that every later call connects to. Each call opens its
 * own client and reports failure through an empty, null or discarded value, while start() returns
 * an error text. The destructor ends the child and waits for it.
 */
#include "shop_server.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <httplib.h>

namespace kesto::app::testing_support {

ShopServer::~ShopServer() {
  // Without this check kill() would get 0 or a negative pid, which POSIX reads as a whole group of
  // processes.
  if (process_.pid <= 0) return;
  kill(process_.pid, SIGTERM);
  close(process_.to_child);
  close(process_.from_child);
  wait_process(process_.pid, std::chrono::seconds(10));
}

Result<void> ShopServer::start() {
  process_ = start_piped_process({KESTO_NODE, KESTO_SHOP_SERVER, "--port", "0", "--print-port", "--stop-with-stdin"},
                                 {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}});
  std::string line;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!line.ends_with('\n')) {
    // The time left is worked out anew for each byte, so the 15 seconds bound the whole line.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd fd{process_.from_child, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
      return std::unexpected("the shop server printed no port in time");
    char c = 0;
    if (read(process_.from_child, &c, 1) != 1) return std::unexpected("the shop server ended before listening");
    line += c;
  }
  // atoi stops at the newline, so "43125\n" gives 43125; text with no leading number gives 0 and
  // is refused below.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) return std::unexpected("the shop server printed \"" + line + "\" instead of its port");
  return {};
}

nlohmann::json ShopServer::requests(const std::string& path) const {
  httplib::Client client("127.0.0.1", port_);
  const auto reply = client.Get("/__control/requests", httplib::Params{{"path", path}}, httplib::Headers{});
  if (!reply || reply->status != 200) return nullptr;
  // With exceptions off, a body that is not JSON comes back as a discarded value, not as null.
  return nlohmann::json::parse(reply->body, nullptr, false);
}

nlohmann::json ShopServer::control(const std::string& method, const std::string& path, const nlohmann::json& body) const {
  httplib::Client client("127.0.0.1", port_);
  const std::string target = "/__control/" + path;
  // Any method other than GET and PATCH is sent as a POST, and a GET leaves the body out.
  const auto reply = method == "GET"     ? client.Get(target.c_str())
                     : method == "PATCH" ? client.Patch(target.c_str(), body.dump(), "application/json")
                                         : client.Post(target.c_str(), body.dump(), "application/json");
  if (!reply || reply->status != 200) return nullptr;
  return nlohmann::json::parse(reply->body, nullptr, false);
}

std::string ShopServer::access_token(const std::string& username, const std::string& password) const {
  httplib::Client client("127.0.0.1", port_);
  const nlohmann::json body = {{"username", username}, {"password", password}};
  const auto reply = client.Post("/api/auth/login/", body.dump(), "application/json");
  if (!reply || reply->status != 200) return {};
  const auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
  return parsed.is_object() && parsed.contains("access") ? parsed["access"].get<std::string>() : std::string();
}

}  // namespace kesto::app::testing_support
