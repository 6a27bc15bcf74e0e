/*
 * Builds the script that installs the page's side of the bridge and the short scripts that later
 * hand it events. In the page, invoke posts a JSON text carrying the key and settles its promise
 * from the reply; listen goes through invoke to obtain an id and files the handler under it. An
 * event script passes such ids to the deliver function, which looks them up in the same map, so
 * the bridge must already have run in that document.
 */
#include "ipc/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace kesto::app {
namespace {

// The presence of an "error" member decides a rejection, so even a null error rejects. Unlistening
// deletes the handler before telling the shell, so an event still on its way finds no handler and
// is skipped. A handler's exception is thrown again from a timer, so the remaining ids still get
// the event.
constexpr std::string_view kTemplate = R"JS((function () {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kesto;
  if (!channel) return;
  // Taken now, before any page script could replace them.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse, stringify = JSON.stringify;
  const key = '@KEY@';
  // This document's token: its listeners are registered under it, so that
  // they go when it goes. Every window of the application shares one
  // channel, and events are handed to each of them.
  const page = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
  const listeners = new Map();
  const errorText = (error) => String(error && error.message !== undefined ? error.message : error);
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);

  function invoke(cmd, args) {
    let message;
    try {
      message = stringify(isBytes(args) ? { key, cmd, bytes: true } : { key, cmd, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return post(message).then((reply) => {
      // Every call is answered with a JSON text; anything else is a fault
      // of the channel, never a success.
      if (typeof reply !== 'string') throw 'the shell gave no answer to ' + cmd;
      const answer = parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
      return answer.ok;
    }, (error) => { throw errorText(error); });
  }

  function listen(event, handler) {
    return invoke('plugin:event|listen', { event, page }).then((id) => {
      listeners.set(id, handler);
      let listening = true;
      return () => {
        if (!listening) return;
        listening = false;
        listeners.delete(id);
        invoke('plugin:event|unlisten', { event, id }).catch(() => {});
      };
    });
  }

  function deliver(ids, event, payload) {
    for (const id of ids) {
      const handler = listeners.get(id);
      if (!handler) continue;
      try {
        handler({ event, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }

  Object.defineProperty(window, '__KESTO_DESKTOP__', { value: true, enumerable: true });
  Object.defineProperty(window, '__KESTO_IPC__', { value: Object.freeze({ invoke, listen }), enumerable: true });
  Object.defineProperty(window, '__KESTO_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__KESTO_PAGE__', { value: page });
})();
)JS";

}  // namespace

std::string bridge_script(const InvokeKey& key) {
  std::string script(kTemplate);
  const std::string_view placeholder = "@KEY@";
  // The key lands inside a quoted JavaScript string, which its hexadecimal digits cannot break.
  // The mark must stay in the template: without it, find returns npos and replace throws.
  script.replace(script.find(placeholder), placeholder.size(), key.text());
  return script;
}

std::string event_delivery_script(const std::vector<std::uint64_t>& ids, std::string_view event,
                                  const nlohmann::json& payload) {
  // Invalid UTF-8 becomes the replacement character; the default handler would throw instead.
  constexpr auto replace = nlohmann::json::error_handler_t::replace;
  // Non-ASCII characters are written as escapes. Ids 3 and 7, event "sync" and payload {"n":1}
  // give window.__KESTO_DELIVER__([3,7],"sync",{"n":1});
  return "window.__KESTO_DELIVER__(" + nlohmann::json(ids).dump() + "," +
         nlohmann::json(event).dump(-1, ' ', true, replace) + "," + payload.dump(-1, ' ', true, replace) + ");";
}

}  // namespace kesto::app
