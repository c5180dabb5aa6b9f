/// @file
/// The door author's layer over the door library: formatted output in colour,
/// keys with the sysop's keys and the chat handled inside, menus and line
/// input, text and files shown a page at a time, data files, records and
/// score tables shared by nodes, the date, random numbers, and the call as a
/// whole. Everything is in namespace quipstack::kit; the library's own
/// procedures (door/door.h) stay there underneath and can be mixed in.
#pragma once

#include "kit/call.h"
#include "kit/clock.h"
#include "kit/colour.h"
#include "kit/data_file.h"
#include "kit/format.h"
#include "kit/keys.h"
#include "kit/output.h"
#include "kit/pager.h"
#include "kit/records.h"
#include "kit/score_table.h"
#include "kit/screen.h"
#include "kit/show_file.h"
#include "kit/text.h"
