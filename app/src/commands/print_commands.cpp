// Commands of the printing. The three print jobs run on the blocking pool
// (the dispatcher puts them there); every argument is checked before any
// printer, socket, file or child process is touched. The printer list runs
// on the window's thread and is bounded by the spooler layer's time-outs.

#include "commands/commands.hpp"

#include "print/network_printer.hpp"
#include "print/pdf_base64.hpp"
#include "print/pdf_print.hpp"
#include "print/printer_name.hpp"
#include "print/raw_print.hpp"
#include "print/spooler.hpp"

namespace kesto::app::commands {
namespace {

constexpr std::string_view kNoData = "لا توجد بيانات لإرسالها إلى الطابعة";

CommandResult answer(const Status& status) {
  if (!status) return fail(status.error());
  return CommandValue(nullptr);
}

}  // namespace

CommandResult print_escpos_raw(CommandContext&, const CommandArgs& args) {
  const auto printer_name = args.string("printerName");
  if (!printer_name) return fail(printer_name.error());
  const auto data = args.bytes("data");
  if (!data) return fail(data.error());

  const auto printer = print::validate_printer_name(*printer_name);
  if (!printer) return fail(printer.error());
  if (data->empty()) return fail(std::string(kNoData));
  return answer(print::print_raw_to_spooler(*printer, *data));
}

CommandResult print_escpos_tcp(CommandContext&, const CommandArgs& args) {
  const auto host = args.string("host");
  if (!host) return fail(host.error());
  const auto port = args.u16("port");
  if (!port) return fail(port.error());
  const auto data = args.bytes("data");
  if (!data) return fail(data.error());

  if (const auto address = print::validate_network_printer_address(*host, *port); !address) return fail(address.error());
  if (data->empty()) return fail(std::string(kNoData));
  return answer(print::send_escpos_tcp(*host, *port, *data));
}

CommandResult print_pdf_native(CommandContext&, const CommandArgs& args) {
  const auto pdf_base64 = args.string("pdfBase64");
  if (!pdf_base64) return fail(pdf_base64.error());
  const auto printer_name = args.optional_string("printerName");
  if (!printer_name) return fail(printer_name.error());
  const auto silent = args.boolean("silent");
  if (!silent) return fail(silent.error());

  std::optional<std::string> printer;
  if (*printer_name) {
    auto checked = print::validate_printer_name(**printer_name);
    if (!checked) return fail(checked.error());
    if (!checked->empty()) printer = std::move(*checked);
  }
  const auto document = print::decode_pdf_base64(*pdf_base64);
  if (!document) return fail(document.error());
  return answer(print::run_print_pdf_blocking(*document, printer, *silent));
}

CommandResult list_system_printers(CommandContext&, const CommandArgs&) {
  CommandValue names = CommandValue::array();
  for (auto& name : print::list_spooler_queues()) names.push_back(std::move(name));
  return names;
}

}  // namespace kesto::app::commands
