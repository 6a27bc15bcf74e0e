#pragma once
// The pages' event listeners as the shell knows them: an id per listen
// call, so that an event is only sent when someone listens, and the page
// (the bridge's token of one document) that listens, so that a page's
// listeners go with it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::app {

class EventListeners {
 public:
  std::uint64_t add(std::string event, std::string page = {}) {
    const std::uint64_t id = next_++;
    listeners_.emplace(id, Listener{std::move(event), std::move(page)});
    return id;
  }
  bool remove(std::uint64_t id) { return listeners_.erase(id) > 0; }
  std::vector<std::uint64_t> listening_to(std::string_view event) const {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, listener] : listeners_)
      if (listener.event == event) ids.push_back(id);
    return ids;
  }
  // The listeners of a page that has gone.
  void forget_page(std::string_view page) {
    if (page.empty()) return;
    std::erase_if(listeners_, [&](const auto& entry) { return entry.second.page == page; });
  }

 private:
  struct Listener {
    std::string event;
    std::string page;
  };
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace kesto::app
