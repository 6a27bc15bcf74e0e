// The checks the print commands run before touching anything: printer
// names, the PDF's Base64 and network printer addresses.

#include <gtest/gtest.h>

#include <string>

#include "print/network_printer.hpp"
#include "print_test_data.hpp"
#include "print/pdf_base64.hpp"
#include "print/printer_name.hpp"

namespace kesto::app::print {
namespace {

// Runs three checks over tables of input and expected outcome: printer names, the Base64 text of a
// PDF and network printer addresses. Small helpers flatten each result into one string, "ok:" with
// the value or "error:" with the message, so a row can state success or the exact refusal in the
// same way. Several rows break two rules at once, to fix which of them is reported.
constexpr const char* kBadCharacters = "اسم الطابعة يحتوي على محارف غير صالحة";
constexpr const char* kBadName = "اسم الطابعة غير صالح";

std::string outcome(const Result<std::string>& result) { return result ? "ok:" + *result : "error:" + result.error(); }

TEST(ValidatePrinterName, TrimsAndRefusesControlCharactersAndLeadingDash) {
  // Spaces are trimmed before the dash is judged, so " -x" is refused, while a tab inside the name
  // is kept. The row with a zero byte gives its length of 10, since a plain literal would end at
  // that byte and pass as "Front".
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Receipt", "ok:Receipt"},
      {"   ", "ok:"},
      {"\tBar Printer\t", "ok:Bar Printer"},
      {"\xE2\x80\x83Kitchen\xC2\xA0", "ok:Kitchen"},  // em space, no-break space
      {"O'Brien \"Laser\"\tA", "ok:O'Brien \"Laser\"\tA"},
      {" -x", std::string("error:") + kBadName},
      {"-", std::string("error:") + kBadName},
      {"a-b", "ok:a-b"},
      {"Front\nDesk", std::string("error:") + kBadCharacters},
      {"Front\rDesk", std::string("error:") + kBadCharacters},
      {std::string("Front\0Desk", 10), std::string("error:") + kBadCharacters},
      {"-a\nb", std::string("error:") + kBadCharacters},  // characters are judged first
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(validate_printer_name(c.name)), c.expected) << c.name;
}

// The bytes are copied by range, so zero bytes in the decoded document stay in the string.
std::string decoded(std::string_view text) {
  const auto result = decode_pdf_base64(text);
  return result ? "ok:" + std::string(result->begin(), result->end()) : "error:" + result.error();
}

TEST(DecodePdfBase64, AcceptsBareDataUrlAndBrokenLines) {
  EXPECT_EQ(decoded("JVBERi0="), "ok:%PDF-");
  EXPECT_EQ(decoded("JVBERi0xLjQK"), "ok:%PDF-1.4\n");
  EXPECT_EQ(decoded("  data:application/pdf;base64,JVBERi0xLjQK \n"), "ok:%PDF-1.4\n");
  EXPECT_EQ(decoded("JVBE\r\nRi0x\r\nLjQK\r\n"), "ok:%PDF-1.4\n");
  EXPECT_EQ(decoded("J V\tB\fE Ri0xLjQK"), "ok:%PDF-1.4\n");
  // The spare bits of the last character before the padding are not read:
  // "0" and "1" differ only there.
  EXPECT_EQ(decoded("JVBERi1="), "ok:%PDF-");
  // A whole document in lines of 76 characters ending in CR LF.
  std::string document = "%PDF-1.7\n";
  // Adds the bytes 0 to 199, so the document holds zero bytes and values above 127. Its 209 bytes
  // encode to 280 characters, which makes three lines of 76 and one of 52.
  for (int i = 0; i < 200; ++i) document += static_cast<char>(i);
  const std::string encoded = testing_support::base64(document);
  std::string lines;
  for (std::size_t i = 0; i < encoded.size(); i += 76) lines += encoded.substr(i, 76) + "\r\n";
  EXPECT_EQ(decoded(lines), "ok:" + document);
}

TEST(DecodePdfBase64, RefusesEachFaultWithItsText) {
  const std::string missing = "error:بيانات ملف PDF غير صالحة (ترويسة PDF مفقودة)";
  const std::string length = "error:ترميز Base64 غير صالح: الطول غير مطابق";
  const std::string padding = "error:ترميز Base64 غير صالح: موضع الحشو خاطئ";
  const std::string after = "error:ترميز Base64 غير صالح: بيانات بعد الحشو";
  const std::string character = "error:ترميز Base64 يحتوي على محرف غير صالح: 0x";
  // The length is judged first, then characters and padding, and the PDF header last. The DATA:
  // row gets past the length because its 28 characters of prefix and 8 of data make 36, a multiple
  // of four, so the colon is the first fault. Length counts bytes: the two bytes of the Arabic
  // letter complete the last group of its row.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", missing},
      {" \r\n\t", missing},
      {"data:application/pdf;base64,", missing},
      {"JVBERg==", missing},                         // %PDF, four bytes
      {"SGVsbG8h", missing},                         // Hello!
      {"JVBERi0", length},                           // seven characters
      {"JV*ERi0", length},                           // the length is judged before any character
      {"JVBE*i0=", character + "2a"},
      {"DATA:application/pdf;base64,JVBERi0=", character + "3a"},  // the prefix is case-sensitive
      {"JV=ERi0=", padding},
      {"JVBE=i0=", padding},                         // "=" first in the last group
      {"JVBER=0=", padding},                         // second in the last group
      {"JVBERi=A", after},
      {"JVBERi-0", character + "2d"},
      {"JVBERi\v0", character + "0b"},               // vertical tab is not dropped
      {"JVBERi\xD8\xA7", character + "d8"},          // a non-ASCII letter by its first byte
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.expected) << c.text;
}

// Shows the host as the check returns it, so a row also proves the trimming and that letter case
// is kept.
std::string address(std::string_view host, std::uint16_t port) {
  const auto result = validate_network_printer_address(host, port);
  return result ? "ok:" + result->host + ":" + std::to_string(result->port) : "error:" + result.error();
}

TEST(ValidateNetworkPrinterAddress, HostRulesThenPort) {
  const std::string bad_host = "error:عنوان طابعة الشبكة غير صالح";
  const std::string bad_port = "error:منفذ طابعة الشبكة غير صالح (1..=65535)";
  const std::string label63(63, 'a');
  // Three labels of 63, three dots and 61 more letters make exactly 253 bytes, the longest host
  // accepted. One more letter is refused although its last label, at 62, is still short enough.
  const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  // A host of digits and dots must be a full IPv4 address, so "1.2.3" is refused although its
  // labels would do as a name, while "10printer" passes. Port 0 is the one refused port that the
  // 16-bit type can hold.
  const struct {
    std::string host;
    std::uint16_t port;
    std::string expected;
  } cases[] = {
      {" 192.168.1.50 ", 9100, "ok:192.168.1.50:9100"},
      {"0.0.0.0", 1, "ok:0.0.0.0:1"},
      {"255.255.255.255", 65535, "ok:255.255.255.255:65535"},
      {"printer-1.local", 9100, "ok:printer-1.local:9100"},
      {"10printer", 9100, "ok:10printer:9100"},
      {"Kitchen.LAN", 9100, "ok:Kitchen.LAN:9100"},
      {host253, 9100, "ok:" + host253 + ":9100"},
      {host253 + "b", 9100, bad_host},  // 254 bytes
      {std::string(64, 'a') + ".lan", 9100, bad_host},
      {"192.168.1.256", 9100, bad_host},
      {"192.168.01.5", 9100, bad_host},
      {"1.2.3", 9100, bad_host},
      {"1.2.3.4.5", 9100, bad_host},
      {"1..2.3", 9100, bad_host},
      {"printer_1", 9100, bad_host},
      {"-printer", 9100, bad_host},
      {"printer-", 9100, bad_host},
      {"a..b", 9100, bad_host},
      {"a.-b", 9100, bad_host},
      {".printer", 9100, bad_host},
      {"", 9100, bad_host},
      {"   ", 9100, bad_host},
      {"طابعة", 9100, bad_host},
      {"printer 1", 9100, bad_host},
      {"printer.local", 0, bad_port},
      {"bad_host", 0, bad_host},  // the host is judged first
  };
  for (const auto& c : cases) EXPECT_EQ(address(c.host, c.port), c.expected) << c.host;
}

}  // namespace
}  // namespace kesto::app::print
