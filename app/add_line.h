// The question after the wall, the input field and the end of the program.
#pragma once

[[noreturn]] void AskForLine();
