/*
 * Sends raw bytes through spool_document as a single job and turns a failure into a message that
 * depends on the stage reached. Apart from a missing default printer, each message ends with the
 * numeric status.
 */
#include "print/raw_print.hpp"

#include "kesto/core/str_cat.hpp"
#include "print/spooler.hpp"

namespace kesto::app::print {
namespace {

std::string failure_text(std::string_view printer, const SpoolFailure& failure) {
  const auto error = core::str_cat(" (CUPS error ", failure.status, ')');
  const auto cannot_open = [&] { return core::str_cat("تعذّر فتح الطابعة «", printer, "» عبر مدير طباعة ويندوز", error); };
  switch (failure.stage) {
    case SpoolStage::connect:
      // No queue has been looked up at this stage, so the text follows the request: an empty name
      // meant the default printer, any other is quoted.
      return printer.empty() ? core::str_cat("تعذّر قراءة الطابعة الافتراضية", error) : cannot_open();
    case SpoolStage::default_printer:
      return core::str_cat("تعذّر قراءة الطابعة الافتراضية", error);
    case SpoolStage::no_default_printer:
      return "لم يتم تحديد طابعة ولا توجد طابعة افتراضية في النظام";
    case SpoolStage::open:
      return cannot_open();
    case SpoolStage::create_job:
      return core::str_cat("تعذّر بدء مستند الطباعة في ويندوز", error);
    case SpoolStage::start_document:
      return core::str_cat("تعذّر بدء صفحة الطباعة في ويندوز", error);
    // Leaves the switch for the return below. Without a default label, a compiler can warn when a
    // new stage is not handled.
    case SpoolStage::write:
      break;
  }
  return core::str_cat("فشل إرسال البيانات الخام إلى الطابعة", error);
}

}  // namespace

Status print_raw_to_spooler(std::string_view printer, std::span<const std::uint8_t> data) {
  const auto spooled = spool_document(printer, {"Kesto Receipt", "application/vnd.cups-raw", data});
  if (!spooled) return fail(failure_text(printer, spooled.error()));
  return {};
}

}  // namespace kesto::app::print
