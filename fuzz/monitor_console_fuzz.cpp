// Arbitrary bytes from a door, as qsmon reads them: whatever a door sends,
// the console never crashes, keeps no more than one message's bytes, puts
// no control code into the text it prints, never prints a list row wider
// than the list, and never makes a view bigger than the sysop's terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sysop/monitor_protocol.h"
#include "platform/sysop/monitor_view.h"
#include "platform/sysop/video_buffer.h"

namespace {

void CheckPrintable(const std::string& text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) std::abort();
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) <= 0x9F) std::abort();
    columns += (b & 0xC0) != 0x80;
  }
  (void)columns;
}

size_t Columns(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first bytes set the size of the pieces the socket hands over and the
  // sysop's terminal.
  const size_t piece = 1 + data[0] % 64;
  const int term_rows = 1 + data[1] % 70, term_columns = 1 + data[2] % 140;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  CheckPrintable(pc::monitor::Visible(bytes));

  pc::monitor::Reader reader(false);
  pc::VideoBuffer door, view;
  int top = 0;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    reader.Feed(bytes.substr(at, piece));
    while (auto m = reader.Next()) {
      if (pc::monitor::FromConsole(m->type)) std::abort();
      if (m->type == pc::monitor::Type::kInfo) {
        const std::string row = pc::monitor::ListRow("1", m->payload);
        CheckPrintable(row);
        if (Columns(row) > pc::monitor::kListWidth) std::abort();
        const std::string note = pc::monitor::ListNote("12-345", m->payload);
        CheckPrintable(note);
        if (Columns(note) > pc::monitor::kListWidth) std::abort();
      }
      if (pc::monitor::ApplyMessage(*m, door)) {
        pc::monitor::FitView(door, term_rows, term_columns, view, top);
        if (view.Rows() > term_rows || view.Columns() > term_columns) std::abort();
        if (view.CursorRow() >= view.Rows() || view.CursorCol() >= view.Columns()) std::abort();
        if (top < 0 || top >= door.Rows()) std::abort();
      }
    }
    // Never more than one message and one piece waiting.
    if (reader.Pending() > pc::monitor::kHeaderSize + 4 + 61 * 132 * 2 + piece) std::abort();
    if (reader.Broken()) break;
  }
  return 0;
}
