// Arbitrary bytes as quipstak.cfg's record: decoding never reads outside the
// record and every text stays within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/wall_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kWallConfigSize) return 0;
  const WallConfig c = DecodeWallConfig(data);
  if (c.Title.size() > 50 || c.AskText.size() > 30 || c.InputHeading.size() > 30) std::abort();
  // What is written back decodes to the same record.
  const std::string bytes = EncodeWallConfig(c);
  const WallConfig again = DecodeWallConfig(reinterpret_cast<const uint8_t*>(bytes.data()));
  if (!(again.Title == c.Title) || !(again.AskText == c.AskText) || again.LineCount != c.LineCount ||
      again.LineColour != c.LineColour || again.PipeCodes != c.PipeCodes) {
    std::abort();
  }
  return 0;
}
