// Printing from the web application in the desktop window: the print
// settings' test receipt over TCP to a loopback printer, and a PDF voucher
// through the native command to a private spooler's queue.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "capture_listener.hpp"
#include "cups_daemon.hpp"
#include "window_fixture.hpp"

namespace kesto::app {
namespace {

using testing_support::CaptureListener;
using testing_support::CupsDaemon;
using testing_support::ShopServer;

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

// The raster of a receipt stream (after its head) as a PBM image: GS v 0
// blocks of one width, one bit per dot, the highest bit first, 1 black, as
// PBM has them. Empty when the stream is not that.
std::string raster_as_pbm(const std::string& stream, std::size_t at, int& width_bytes, int& rows) {
  std::string bits;
  width_bytes = 0;
  rows = 0;
  const std::string header = bytes({0x1d, 0x76, 0x30, 0x00});
  while (stream.compare(at, header.size(), header) == 0) {
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(stream[at + i]); };
    const int w = u8(4) | (u8(5) << 8);
    const int h = u8(6) | (u8(7) << 8);
    if (width_bytes && w != width_bytes) return {};
    width_bytes = w;
    rows += h;
    bits += stream.substr(at + 8, static_cast<std::size_t>(w) * h);
    at += 8 + static_cast<std::size_t>(w) * h;
  }
  if (stream.substr(at) != bytes({0x1b, 0x64, 0x04, 0x1d, 0x56, 0x41, 0x10})) return {};
  return "P4\n" + std::to_string(width_bytes * 8) + " " + std::to_string(rows) + "\n" + bits;
}

// Keeps a PBM raster under test-artifacts/ as `name`.png for a person to read.
void keep_as_png(const std::string& pbm, const std::string& name) {
  fs::create_directories(kArtifacts);
  const fs::path image = kArtifacts / (name + ".pbm");
  std::ofstream(image, std::ios::binary) << pbm;
  testing_support::run_process({"/usr/bin/convert", image.string(), (kArtifacts / (name + ".png")).string()}, display_environment(), "",
                               std::chrono::seconds(30));
}

TEST_F(WindowTest, TheTestReceiptGoesAsOneRasterOverTcpAndTheVoucherAsAPdfToTheSpooler) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  CupsDaemon cups;
  CaptureListener printer;
  CaptureListener documents;
  cups.add_queue("documents", "socket://127.0.0.1:" + std::to_string(documents.port()));
  ShopServer shop;
  auto env = environment();
  env["CUPS_SERVER"] = cups.server();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const HarnessRun r = run("documents_print.js", env, {"port=" + std::to_string(printer.port()), "queue=documents"});
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.result.contains("failed")) << r.result.dump(2);
  EXPECT_EQ(r.result["voucher"], "printed");

  // The sample is a cash sale: init, the drawer pulse, the raster at 576
  // dots, four lines fed and the cut, in one write.
  const auto receipts = printer.wait_for_deliveries(1, std::chrono::seconds(10));
  ASSERT_EQ(receipts.size(), 1u);
  const std::string& stream = receipts[0];
  const std::string head = bytes({0x1b, 0x40, 0x1b, 0x70, 0x00, 0x19, 0xfa});
  ASSERT_EQ(stream.substr(0, head.size()), head);
  int width_bytes = 0;
  int rows = 0;
  const std::string pbm = raster_as_pbm(stream, head.size(), width_bytes, rows);
  ASSERT_FALSE(pbm.empty()) << "not init, pulse, GS v 0 blocks, feed and cut";
  EXPECT_EQ(width_bytes, 72);
  EXPECT_GT(rows, 200);
  keep_as_png(pbm, "window-test-receipt");

  // The voucher: one job on the chosen queue, a whole PDF.
  const auto jobs = cups.settled_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const auto pdfs = documents.wait_for_deliveries(1, std::chrono::seconds(20));
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdfs[0].substr(0, 5), "%PDF-");
  EXPECT_NE(pdfs[0].find("%%EOF"), std::string::npos);
  const fs::path pdf = kArtifacts / "window-sample-voucher.pdf";
  std::ofstream(pdf, std::ios::binary) << pdfs[0];
  testing_support::run_process({"/usr/bin/pdftoppm", "-r", "60", "-png", "-singlefile", pdf.string(), (kArtifacts / "window-sample-voucher").string()},
                               display_environment(), "", std::chrono::seconds(30));
}

// The cash receipt and then the card receipt of the till: init, the drawer
// pulse for cash only, one 576-dot raster, feed and cut; kept as images.
void expect_cash_then_card_receipts(const std::vector<std::string>& receipts, const std::string& name) {
  ASSERT_EQ(receipts.size(), 2u);
  const std::string with_pulse = bytes({0x1b, 0x40, 0x1b, 0x70, 0x00, 0x19, 0xfa});
  const std::string init = bytes({0x1b, 0x40});
  ASSERT_EQ(receipts[0].substr(0, with_pulse.size()), with_pulse);
  ASSERT_EQ(receipts[1].substr(0, init.size()), init);
  EXPECT_EQ(receipts[1].find(bytes({0x1b, 0x70})), std::string::npos) << "a card sale opened the drawer";
  int width_bytes = 0;
  int rows = 0;
  const std::string cash = raster_as_pbm(receipts[0], with_pulse.size(), width_bytes, rows);
  ASSERT_FALSE(cash.empty()) << "not init, pulse, GS v 0 blocks, feed and cut";
  EXPECT_EQ(width_bytes, 72);
  EXPECT_GT(rows, 200);
  keep_as_png(cash, name + "-cash-receipt");
  const std::string card = raster_as_pbm(receipts[1], init.size(), width_bytes, rows);
  ASSERT_FALSE(card.empty()) << "not init, GS v 0 blocks, feed and cut";
  EXPECT_EQ(width_bytes, 72);
  keep_as_png(card, name + "-card-receipt");
}

// The run of the till's two sales on a device set to print every sale: how
// each print command it sent ended, in order.
std::vector<std::string> print_outcomes(const HarnessRun& r) {
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.result.contains("failed")) << r.result.dump(2);
  EXPECT_FALSE(r.result.value("failedNotice", true)) << r.result.dump(2);
  EXPECT_TRUE(r.result.value("cashNumber", "").starts_with("INV-")) << r.result.dump(2);
  std::vector<std::string> prints;
  for (const auto& line : r.trace)
    if (line.starts_with("done:print_")) prints.push_back(line.substr(5));
  return prints;
}

// The shop's network printer is a loopback listener.
TEST_F(WindowTest, ATillSalePrintsItsReceiptToTheNetworkPrinterAndOnlyTheCashSaleOpensTheDrawer) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  CaptureListener printer;
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const std::string port = "port=" + std::to_string(printer.port());
  const HarnessRun prefs = run("till_print.js", env, {port, "phase=prefs"});
  ASSERT_EQ(prefs.result["prefs"], "set") << prefs.result.dump(2);

  const auto prints = print_outcomes(run("till_print.js", env, {"phase=sale"}));
  EXPECT_EQ(prints, (std::vector<std::string>{"print_escpos_tcp ok", "print_escpos_tcp ok"}));
  expect_cash_then_card_receipts(printer.wait_for_deliveries(2, std::chrono::seconds(10)), "window-till");
}

// No network printer: the receipts go raw to the system printer's queue of a
// private spooler, whose device is a loopback listener.
TEST_F(WindowTest, ATillSaleGoesRawToTheSystemPrintersQueueWithoutANetworkPrinter) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  CupsDaemon cups;
  CaptureListener printer;
  cups.add_queue("receipts", "socket://127.0.0.1:" + std::to_string(printer.port()));
  ShopServer shop;
  auto env = environment();
  env["CUPS_SERVER"] = cups.server();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun prefs = run("till_print.js", env, {"phase=prefs", "queue=receipts"});
  ASSERT_EQ(prefs.result["prefs"], "set") << prefs.result.dump(2);

  const auto prints = print_outcomes(run("till_print.js", env, {"phase=sale"}));
  EXPECT_EQ(prints, (std::vector<std::string>{"print_escpos_raw ok", "print_escpos_raw ok"}));
  EXPECT_EQ(cups.settled_jobs().size(), 2u);
  expect_cash_then_card_receipts(printer.wait_for_deliveries(2, std::chrono::seconds(20)), "window-till-raw");
}

// Neither a network printer nor raw printing: each sale ends in its PDF
// receipt, printed silently to the system printer's queue.
TEST_F(WindowTest, ATillSaleWithoutAReceiptPrinterPrintsItsPdfSilentlyToTheSystemPrinter) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  CupsDaemon cups;
  CaptureListener printer;
  cups.add_queue("office", "socket://127.0.0.1:" + std::to_string(printer.port()));
  ShopServer shop;
  auto env = environment();
  env["CUPS_SERVER"] = cups.server();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun prefs = run("till_print.js", env, {"phase=prefs", "queue=office", "pdf=yes"});
  ASSERT_EQ(prefs.result["prefs"], "set") << prefs.result.dump(2);

  const auto prints = print_outcomes(run("till_print.js", env, {"phase=sale"}));
  EXPECT_EQ(prints, (std::vector<std::string>{"print_pdf_native ok", "print_pdf_native ok"}));
  const auto pdfs = printer.wait_for_deliveries(2, std::chrono::seconds(20));
  ASSERT_EQ(pdfs.size(), 2u);
  for (const auto& pdf : pdfs) {
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  }
  const fs::path file = kArtifacts / "window-till-receipt.pdf";
  std::ofstream(file, std::ios::binary) << pdfs[0];
  testing_support::run_process({"/usr/bin/pdftoppm", "-r", "110", "-png", "-singlefile", file.string(), (kArtifacts / "window-till-receipt-pdf").string()},
                               display_environment(), "", std::chrono::seconds(30));
}

// No receipt printer and a manufactured product sold: the receipt with its
// kitchen slip goes to the print dialog (which the harness cancels), the
// sale stands, and the focus is back in the till's search box.
TEST_F(WindowTest, ATillSaleOfAManufacturedProductOpensTheKitchenSlipsPrintDialog) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun prefs = run("till_print.js", env, {"phase=prefs"});
  ASSERT_EQ(prefs.result["prefs"], "set") << prefs.result.dump(2);

  env["KESTO_HARNESS_CANCEL_PRINTING"] = "1";
  const HarnessRun r = run("till_print.js", env, {"phase=kitchen"});
  // The slip is the hidden frame's page, never a PDF or a receipt printer's stream.
  EXPECT_EQ(print_outcomes(r), std::vector<std::string>{});
  EXPECT_EQ(std::count(r.trace.begin(), r.trace.end(), "print-dialog:over main"), 1);
  // The hidden frame does not keep the focus: the next scan reaches the till.
  EXPECT_EQ(r.result["focused"], "mainProductSearchInput") << r.result.dump(2);
}

}  // namespace
}  // namespace kesto::app
