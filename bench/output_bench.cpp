// Throughput of the output path on the scripted PC: text with its word wrap,
// scrolling at the bottom row, ANSI art through the interpreter, and a full
// repaint of the caller's screen; and below the seam, the door's bytes
// through the caller's terminal on their way to a UTF-8 terminal. The
// scripted PC logs every service call,
// so the figures include that bookkeeping; they compare versions of the door,
// not machines.
#if __has_include(<benchmark/benchmark.h>)

#include <benchmark/benchmark.h>

#include <string>

#include "door/door.h"
#include "door/setup/door_internals.h"
#include "platform/scripted_pc.h"
#include "platform/line/byte_buffer.h"
#include "platform/terminal/caller_terminal.h"

namespace {

class OutputDoor {
 public:
  explicit OutputDoor(bool ansi) {
    pc::SetMachine(&pc_);
    pc::SetExitProc(nullptr);
    Door = DoorState{};
    Internals = DoorInternals{};
    InitDoor();
    Door.BaudText = "2400";
    Door.AnsiEnabled = ansi;
    OpenLink();
    AllocScreenModel();
    SetColour(7);
    Forget();
  }
  ~OutputDoor() {
    FreeScreenModel();
    pc::SetExitProc(nullptr);
    pc::SetMachine(nullptr);
  }
  // The scripted PC keeps everything; let it go so memory stays flat.
  void Forget() {
    pc_.ClearLog();
    pc_.line_out.clear();
  }

 private:
  pc::ScriptedPC pc_;
};

const Text kLine(
    "Every caller may leave one line on the wall, and the wall keeps the newest "
    "ones for whoever comes next. ");

void BM_WriteTextWithWrap(benchmark::State& state) {
  OutputDoor door(true);
  for (auto _ : state) {
    WriteText(kLine);
    door.Forget();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLine.size()));
}
BENCHMARK(BM_WriteTextWithWrap);

void BM_PutCharScrollingAtTheBottom(benchmark::State& state) {
  OutputDoor door(false);
  PlaceCursor(static_cast<uint8_t>(Door.UserRows - 1), 0);
  for (auto _ : state) {
    for (int i = 0; i < 80; ++i) PutChar('#');  // one row, then the model rotates
    door.Forget();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_PutCharScrollingAtTheBottom);

void BM_AnsiFeed(benchmark::State& state) {
  OutputDoor door(true);
  std::string art;
  for (int row = 0; row < 24; ++row) {
    art += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int col = 0; col < 79; col += 8) {
      art += "\x1b[1;" + std::to_string(31 + col % 7) + ";4" + std::to_string(row % 8) + "m\xdb\xdb\xb2\xb2\xb1\xb1\xb0 ";
    }
  }
  for (auto _ : state) {
    for (char c : art) AnsiFeed(static_cast<uint8_t>(c));
    door.Forget();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(art.size()));
}
BENCHMARK(BM_AnsiFeed);

void BM_RedrawRemoteFullScreen(benchmark::State& state) {
  OutputDoor door(true);
  for (int row = 0; row < Door.UserRows; ++row) {
    SetColour(static_cast<uint8_t>(0x10 * (row % 8) + 15 - row % 8));
    GotoXY(0, static_cast<uint8_t>(row));
    WriteText(Text(std::string(79, static_cast<char>('A' + row))));
  }
  door.Forget();
  for (auto _ : state) {
    RedrawRemote();
    door.Forget();
  }
}
BENCHMARK(BM_RedrawRemoteFullScreen);

void BM_CallerTerminalToUtf8(benchmark::State& state) {
  std::string wall;
  for (int line = 0; line < 200; ++line) {
    wall += "\x1b[1;" + std::to_string(31 + line % 7) + "m\xC9\xCD\xBB A one-liner with \x82 and \xE1 on it\x1b[0m\r\n";
  }
  pc::CallerTerminal terminal(pc::TerminalKind::kUtf8);
  pc::ByteBuffer wire;
  for (auto _ : state) {
    for (char c : wall) terminal.Send(static_cast<uint8_t>(c), wire);
    benchmark::DoNotOptimize(wire.data());
    wire.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(wall.size()));
}
BENCHMARK(BM_CallerTerminalToUtf8);

}  // namespace

BENCHMARK_MAIN();

#else

#include <cstdio>

int main() {
  std::puts("output_bench: built without Google Benchmark");
  return 0;
}

#endif
