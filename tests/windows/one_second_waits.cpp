// What waiting one second at a time costs a Windows program, to set a
// waiting door's wake-ups beside: it waits on an event that is never set,
// a second at a time, for as many seconds as it is told (10 unless told).
// Under wine each wait is also a round trip to wineserver.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < seconds; ++i) WaitForSingleObject(never, 1000);
  return 0;
}
