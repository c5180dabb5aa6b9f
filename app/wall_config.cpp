#include "app/wall_config.h"

#include <cstdio>
#include <cstring>

#include "door/screen/terminal_output.h"
#include "platform/files/door_files.h"
#include "platform/files/files.h"
#include "platform/files/unique_file.h"
#include "platform/pc.h"

WallConfig Config;

namespace {

// The configuration file stays open until the program ends.
pc::UniqueFile g_config_file;

template <size_t N>
void DecodeText(BoundedText<N>& field, const uint8_t* at) {
  const size_t length = at[0] > N ? N : at[0];
  field = std::string_view(reinterpret_cast<const char*>(at + 1), length);
}

template <size_t N>
void EncodeText(std::string& out, size_t offset, const BoundedText<N>& field) {
  out[offset] = static_cast<char>(field.size());
  std::memcpy(&out[offset + 1], field.view().data(), field.size());
}

int16_t DecodeInt16(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

void EncodeInt16(std::string& out, size_t offset, int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  out[offset] = static_cast<char>(u & 0xFF);
  out[offset + 1] = static_cast<char>(u >> 8);
}

}  // namespace

WallConfig DecodeWallConfig(const uint8_t* b) {
  WallConfig c;
  DecodeText(c.Title, b + 0);
  DecodeText(c.AskText, b + 51);
  DecodeText(c.InputHeading, b + 82);
  c.PromptChar = b[113];
  c.RandomColours = b[114] != 0;
  c.CentreHeader = b[115] != 0;
  c.PipeCodes = b[116] != 0;
  c.CentreLines = b[117] != 0;
  c.LineCount = DecodeInt16(b + 118);
  c.LineColour = DecodeInt16(b + 120);
  return c;
}

std::string EncodeWallConfig(const WallConfig& c) {
  std::string out(kWallConfigSize, '\0');
  EncodeText(out, 0, c.Title);
  EncodeText(out, 51, c.AskText);
  EncodeText(out, 82, c.InputHeading);
  out[113] = static_cast<char>(c.PromptChar);
  out[114] = c.RandomColours ? 1 : 0;
  out[115] = c.CentreHeader ? 1 : 0;
  out[116] = c.PipeCodes ? 1 : 0;
  out[117] = c.CentreLines ? 1 : 0;
  EncodeInt16(out, 118, c.LineCount);
  EncodeInt16(out, 120, c.LineColour);
  return out;
}

void LoadConfig() {
  // Opened for reading and writing, as the record file always was, although
  // it is only read: a read-only file counts as missing, for root as well.
  CloseConfigFile();
  const std::string name = pc::ExistingFileName(kConfigFileName);
  if (!pc::IsReadOnlyFile(name)) g_config_file = pc::UniqueFile(pc::OpenDoorStream(name, "r+b"));
  if (!g_config_file) {
    ClearScreen();
    pc::SetConsoleTextAttr(static_cast<uint8_t>((pc::ConsoleTextAttr() & 0xF0) | 14));
    pc::ConsoleWriteLine("Config file does not exist in current directory");
    pc::Halt(0);
  }
  // The record is read once, in one read; the file stays open for the run
  // without a buffer of its own.
  std::setvbuf(g_config_file.Get(), nullptr, _IONBF, 0);
  uint8_t record[kWallConfigSize];
  if (std::fread(record, 1, kWallConfigSize, g_config_file.Get()) != kWallConfigSize) {
    pc::RunError(pc::kDiskReadError);
  }
  Config = DecodeWallConfig(record);
}

void CloseConfigFile() { g_config_file.Close(); }
