// What a sysop's console shows of a door, with no descriptors and no
// terminal: the list's rows, with every control code a door might send made
// visible and every row cut to fit; and the door's screen put together from
// its messages and fitted to the sysop's terminal. A door's text never
// reaches the sysop's terminal as anything but visible characters.
#pragma once

#include <string>
#include <string_view>

#include "platform/sysop/monitor_protocol.h"
#include "platform/sysop/video_buffer.h"

namespace quipstack::pc::monitor {

// UTF-8 text with C0 controls (ESC included) and DEL shown as ^@ to ^_ and
// ^?, C1 controls and bytes that are not UTF-8 as <9B>.
std::string Visible(std::string_view text);

// Visible text cut to `width` characters; a cut one ends in "...".
std::string Cut(std::string_view visible, size_t width);

// The columns of the list, and one door's row from its id and Info: never
// wider than `width`.
inline constexpr size_t kListWidth = 80;
std::string ListHeader();
std::string ListRow(std::string_view id, std::string_view info);
// A row that says something about a socket instead (gone, not answering).
std::string ListNote(std::string_view id, std::string_view note);

// Takes a door's Screen or Bell message into its screen; other messages
// and frames that do not decode leave it alone. True when it changed.
bool ApplyMessage(const Message& m, VideoBuffer& door);

// The door's screen as a terminal of `rows` x `columns` shows it. When it
// fits, the view is the screen itself. When it does not, the first row says
// so and what is shown; below it a window on the door's rows that follows
// the cursor, from `top` (the door's first row shown, kept between calls),
// with the status bar (the door's last row) kept at the bottom; columns
// past the terminal's are cut.
void FitView(const VideoBuffer& door, int rows, int columns, VideoBuffer& view, int& top);

}  // namespace quipstack::pc::monitor
