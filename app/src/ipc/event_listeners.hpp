#pragma once
// The page's event listeners as the shell knows them: an id per listen
// call, so that an event is only sent to the page when someone listens.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::app {

class EventListeners {
 public:
  std::uint64_t add(std::string event) {
    const std::uint64_t id = next_++;
    listeners_.emplace(id, std::move(event));
    return id;
  }
  bool remove(std::uint64_t id) { return listeners_.erase(id) > 0; }
  std::vector<std::uint64_t> listening_to(std::string_view event) const {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, name] : listeners_)
      if (name == event) ids.push_back(id);
    return ids;
  }
  // A new page starts without listeners.
  void clear() { listeners_.clear(); }

 private:
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::string> listeners_;
};

}  // namespace kesto::app
