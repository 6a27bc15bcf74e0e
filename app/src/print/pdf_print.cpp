/*
 * Prints a PDF held in memory by way of a temporary file. run_print_pdf_blocking finds the folder
 * and has the file written, then print_pdf_file either sends its bytes to a print queue or opens
 * it in the viewer. Failures come back as messages for the user, and the file is left in place on
 * both routes.
 */
#include "print/pdf_print.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "dispatch/reply.hpp"
#include "kesto/core/text.hpp"
#include "print/pdf_viewer.hpp"
#include "print/spooler.hpp"
#include "print/temp_print_file.hpp"

namespace kesto::app::print {
namespace {

constexpr std::string_view kPdfTitle = "Kesto PDF";

// Stages up to finding the queue read as a failure to reach the printer; from the job's creation
// onwards they read as a failed silent print.
std::string silent_failure_text(const SpoolFailure& failure) {
  switch (failure.stage) {
    case SpoolStage::connect:
    case SpoolStage::default_printer:
    case SpoolStage::open:
      return "تعذّر إرسال ملف PDF إلى طابعة ويندوز: " + failure.description;
    case SpoolStage::no_default_printer:
      return "تعذّر إرسال ملف PDF إلى طابعة ويندوز: لم يتم تحديد طابعة ولا توجد طابعة افتراضية في النظام";
    case SpoolStage::create_job:
    case SpoolStage::start_document:
    case SpoolStage::write:
      break;
  }
  return "فشلت طباعة PDF الصامتة في ويندوز: " + failure.description;
}

Status print_silently(const std::filesystem::path& file, const std::optional<std::string>& printer) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("تعذّر إرسال ملف PDF إلى طابعة ويندوز: " + std::generic_category().message(errno));
  const std::vector<std::uint8_t> document{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // An absent printer becomes the empty name, which spool_document takes as the default queue.
  const auto spooled = spool_document(printer.value_or(""), {kPdfTitle, "application/pdf", document});
  if (!spooled) return fail(silent_failure_text(spooled.error()));
  return {};
}

}  // namespace

Status print_pdf_file(const std::filesystem::path& file, const std::optional<std::string>& printer, bool silent) {
  // Checked before the routes part, so a path that is not UTF-8 fails for both.
  if (!core::is_valid_utf8(file.native())) return fail("مسار ملف PDF المؤقت غير صالح");
  if (silent) return print_silently(file, printer);
  return open_in_pdf_viewer(file);
}

Status run_print_pdf_blocking(std::span<const std::uint8_t> document, const std::optional<std::string>& printer,
                              bool silent) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  // The path is made absolute only if the folder was found; both calls share one error code, so a
  // second call would overwrite the first failure.
  if (!error) folder = std::filesystem::absolute(folder, error);
  if (error) return fail(failed_answer("print_pdf_native", error.message()));
  const auto file = write_temp_print_pdf(folder, document);
  if (!file) return fail(file.error());
  // The file must outlive this call, since the viewer may still be reading it; a later
  // write_temp_print_pdf sweeps it once it is old enough.
  return print_pdf_file(*file, printer, silent);
}

}  // namespace kesto::app::print
