// How the program ends: the credit line on cleared screens.
#pragma once

// Clears the screens, shows the exit credit and ends with exit code 0.
[[noreturn]] void EndWithCredit();
