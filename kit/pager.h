/// @file
/// Text a page at a time: at every full page of the caller's screen the
/// caller is asked whether to go on, go on without stopping, or stop. The
/// door's own lines go through a Pager; files through ShowFile
/// (kit/show_file.h), which pages the same way.
///
///   kit::Pager pager;
///   for (const Vote& v : votes) {
///     if (!pager.Line("{yellow}{:<30}{white}{:>4}", v.answer, v.count)) break;
///   }
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/colour.h"
#include "kit/format.h"

namespace quipstack::kit {

/// How text is paged.
struct ShowOptions {
  /// Stop at each full page: the caller's rows less the one the question
  /// takes. Off: the whole text at once.
  bool pause = true;
  std::string more_prompt = "-- More -- (Enter: on, N: non-stop, Q: stop) ";  ///< the question, as text
  uint8_t prompt_colour = 14;  ///< the question's colour (yellow)
};

/// How much of a text was shown.
enum class Shown : uint8_t {
  kWhole,    ///< the whole text went out
  kStopped,  ///< the caller stopped it with Q, or the call ended
  kMissing,  ///< no such file (the sysop is told in a notice)
};

/// Counts the rows written and asks at every full page. The question is
/// taken off its row again, so the text goes on where it stood. Q (or the
/// call's end) stops, N goes on without asking again, any other key goes on.
class Pager {
 public:
  /// A pager at the top of a page: the first question comes once a page of
  /// rows has been written.
  explicit Pager(ShowOptions options = {});

  /// Writes a line as PrintLine writes a format (its colour codes as
  /// colours, the arguments as text), counting the rows it takes (a line
  /// longer than the screen is wide takes more than one). False once the
  /// caller has stopped: the line was not written and the door writes no more.
  template <typename... Args>
  bool Line(std::string_view format, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return LineArgs(format, list.data(), list.size());
  }
  /// Line with the arguments as a list.
  bool LineArgs(std::string_view format, const FormatArg* args, size_t count);

  /// Counts one row that the door wrote itself and asks when it filled the
  /// page. False once the caller has stopped.
  bool RowWritten();

  /// Whether the caller stopped (or the call ended).
  bool Stopped() const { return stopped_; }

 private:
  ShowOptions options_;
  int rows_ = 0;
  bool stopped_ = false;
};

/// Shows the lines a page at a time, each as Pager::Line shows a format
/// without arguments (so its pipe codes and colour names are colours).
Shown ShowLines(const std::vector<std::string>& lines, const ShowOptions& options = {});

}  // namespace quipstack::kit
