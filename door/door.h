// The whole door library.
#pragma once

#include "door/devices/local_console.h"
#include "door/devices/serial_link.h"
#include "door/devices/status_bar.h"
#include "door/input/chat_log.h"
#include "door/input/key_input.h"
#include "door/input/line_input.h"
#include "door/input/sysop_keys.h"
#include "door/screen/ansi_interpreter.h"
#include "door/screen/screen_model.h"
#include "door/screen/screen_repaint.h"
#include "door/screen/terminal_output.h"
#include "door/setup/bounded_text.h"
#include "door/setup/command_line.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_files.h"
#include "door/setup/text_utils.h"
