// The one-liner door's run, from its title to the question after the wall.
#pragma once

// The main sequence after the PC and InitDoor have started.
[[noreturn]] void RunWall();
