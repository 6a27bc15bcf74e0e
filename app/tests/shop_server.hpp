#pragma once
// The fake shop server (testing/shop-server, on Node) on a free loopback
// port, ended by its pid (and by the end of its standard input, should the
// test die first), with a client for its control calls.

#include <string>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "subprocess.hpp"

namespace kesto::app::testing_support {

class ShopServer {
 public:
  ShopServer() = default;
  ShopServer(const ShopServer&) = delete;
  ShopServer& operator=(const ShopServer&) = delete;
  ~ShopServer();

  // Starts it and reads the port it prints.
  Result<void> start();

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string api_base() const { return "http://" + host() + "/api"; }

  // The requests the server has logged whose path matches the glob.
  nlohmann::json requests(const std::string& path) const;
  // A control call (/__control/PATH) with a JSON body; null when it failed.
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nlohmann::json::object()) const;
  // Signs a user in; the access token, or an empty text.
  std::string access_token(const std::string& username, const std::string& password) const;

 private:
  PipedProcess process_;
  int port_ = 0;
};

}  // namespace kesto::app::testing_support
