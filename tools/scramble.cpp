// Prints each argument in the scrambled form the library keeps its credit
// texts in (each byte complemented, then exclusive-or its position from 1),
// as a C++ byte array ready to paste. The form is its own inverse.
//   g++ -std=c++20 -o scramble tools/scramble.cpp && ./scramble "some text"
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    const size_t n = std::strlen(argv[a]);
    std::printf("// \"%s\"\nconstexpr uint8_t kText%d[] = {", argv[a], a);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(argv[a][i]);
      const unsigned s = (~c ^ (i + 1)) & 0xFFu;
      std::printf("%s0x%02X", i % 12 == 0 ? "\n    " : " ", s);
      if (i + 1 < n) std::printf(",");
    }
    std::printf("};\n");
  }
  return 0;
}
