#pragma once
// The script the shell injects into its own pages before any page script:
// window.__KESTO_DESKTOP__ = true and window.__KESTO_IPC__ with
//   invoke(cmd, args) -> Promise (the JSON value, or rejected with the
//                        plain error text)
//   listen(event, handler) -> Promise<() => void>; the handler gets
//                        {event, payload}
// The invoke key lives only inside the script's closure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/invoke_key.hpp"

namespace kesto::app {

// The name of the script message handler the bridge posts to.
inline constexpr const char* kMessageHandlerName = "kesto";

std::string bridge_script(const InvokeKey& key);

// The script that hands one event to the page's listeners `ids`.
std::string event_delivery_script(const std::vector<std::uint64_t>& ids, std::string_view event,
                                  const nlohmann::json& payload);

}  // namespace kesto::app
