// hilo: a guessing game door whose best scores all nodes share.
#include "hilo.h"
#include "kit/call.h"

int main(int argc, char** argv) { quipstack::kit::Main(argc, argv, RunHilo); }
