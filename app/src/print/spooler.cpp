#include "print/spooler.hpp"

#include <cups/cups.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "kesto/core/text.hpp"

namespace kesto::app::print {
namespace {

constexpr std::size_t kSliceSize = 64 * 1024;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Response = std::unique_ptr<ipp_t, IppDelete>;

// Called when a wait for the server passes its time-out: give up.
int give_up(http_t*, void*) { return 0; }

// Asked for a password by a queue that wants one: there is nobody to ask (the
// library's own prompt would wait on the terminal), so the job is refused.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

Connection connect_to_spooler() {
  cupsSetPasswordCB2(no_password, nullptr);  // per thread, as the library keeps it
  const auto connect_ms = static_cast<int>(kSpoolerConnectTimeout.count());
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connect_ms, nullptr);
  if (http != nullptr) httpSetTimeout(http, static_cast<double>(kSpoolerReplyTimeout.count()), give_up, nullptr);
  return Connection(http);
}

SpoolFailure last_failure(SpoolStage stage) {
  const char* words = cupsLastErrorString();
  return {stage, static_cast<int>(cupsLastError()), words != nullptr ? core::to_valid_utf8(words) : std::string()};
}

bool failed(ipp_status_t status) { return status > IPP_STATUS_OK_EVENTS_COMPLETE; }

// One request, answered within the connection's time-outs (the library's
// own destination lookups retry and fall back to slower searches).
Response ask(http_t* http, ipp_op_t operation, const std::string& printer) {
  ipp_t* request = ippNewRequest(operation);
  if (!printer.empty()) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  }
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  return Response(cupsDoRequest(http, request, "/"));
}

std::string printer_name_of(const Response& response) {
  ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
  const char* name = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
  return name != nullptr ? name : "";
}

// The queue to print to: the named one if the server has it, or the
// server's default destination for an empty name.
std::expected<std::string, SpoolFailure> find_destination(http_t* http, const std::string& printer) {
  if (!printer.empty()) {
    const Response response = ask(http, IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
    if (!response || failed(cupsLastError())) return std::unexpected(last_failure(SpoolStage::open));
    std::string name = printer_name_of(response);  // the server's spelling
    return name.empty() ? printer : name;
  }
  const Response response = ask(http, IPP_OP_CUPS_GET_DEFAULT, "");
  if (response && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    return std::unexpected(last_failure(SpoolStage::no_default_printer));
  }
  if (!response || failed(cupsLastError())) return std::unexpected(last_failure(SpoolStage::default_printer));
  std::string name = printer_name_of(response);
  if (name.empty()) return std::unexpected(last_failure(SpoolStage::no_default_printer));
  return name;
}

// Over a connection of its own: the job's connection may be the one that
// broke.
void cancel_job(const char* queue, int job) {
  if (const Connection http = connect_to_spooler()) cupsCancelJob2(http.get(), queue, job, 0);
}

std::optional<SpoolFailure> send_document(http_t* http, const char* queue, int job, const SpoolDocument& document) {
  const std::string title(document.title);
  const std::string format(document.format);
  if (cupsStartDocument(http, queue, job, title.c_str(), format.c_str(), 1) != HTTP_STATUS_CONTINUE) {
    return last_failure(SpoolStage::start_document);
  }
  for (std::size_t done = 0; done < document.data.size(); done += kSliceSize) {
    const std::size_t slice = std::min(kSliceSize, document.data.size() - done);
    const auto* bytes = reinterpret_cast<const char*>(document.data.data() + done);
    if (cupsWriteRequestData(http, bytes, slice) != HTTP_STATUS_CONTINUE) return last_failure(SpoolStage::write);
  }
  // The server accepts or refuses the document only here (the end of the
  // document, with the answer itself looked at): a connection that broke
  // before the answer leaves no response and is a failed print, even where
  // the library's last status still reads as a success.
  const std::string resource = std::string("/printers/") + queue;
  const Response answer(cupsGetResponse(http, resource.c_str()));
  if (!answer || failed(ippGetStatusCode(answer.get()))) {
    SpoolFailure failure = last_failure(SpoolStage::write);
    if (!failed(static_cast<ipp_status_t>(failure.status))) failure.status = IPP_STATUS_ERROR_INTERNAL;
    return failure;
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, SpoolFailure> spool_document(std::string_view printer, const SpoolDocument& document) {
  const Connection http = connect_to_spooler();
  if (!http) {
    return std::unexpected(
        SpoolFailure{SpoolStage::connect, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, "تعذّر الاتصال بخادم الطباعة"});
  }
  const auto destination = find_destination(http.get(), std::string(printer));
  if (!destination) return std::unexpected(destination.error());

  const char* queue = destination->c_str();
  const std::string title(document.title);
  const int job = cupsCreateJob(http.get(), queue, title.c_str(), 0, nullptr);
  if (job == 0) return std::unexpected(last_failure(SpoolStage::create_job));
  if (auto failure = send_document(http.get(), queue, job, document)) {
    cancel_job(queue, job);
    return std::unexpected(std::move(*failure));
  }
  return {};
}

std::vector<std::string> list_spooler_queues() {
  std::vector<std::string> names;
  const Connection http = connect_to_spooler();
  if (!http) return names;
  const Response response = ask(http.get(), IPP_OP_CUPS_GET_PRINTERS, "");
  if (!response || failed(ippGetStatusCode(response.get()))) return names;
  for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr != nullptr; attr = ippNextAttribute(response.get())) {
    const char* attr_name = ippGetName(attr);
    if (attr_name == nullptr || std::string_view(attr_name) != "printer-name") continue;
    const char* value = ippGetString(attr, 0, nullptr);
    if (value == nullptr) continue;
    const std::string text = core::to_valid_utf8(value);
    std::string name(core::trim_unicode_white_space(text));
    if (name.empty() || std::ranges::find(names, name) != names.end()) continue;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace kesto::app::print
