// Windows' file systems already find a name without regard to case: the
// name is used as it stands, for opening and for creating alike.
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace quipstack::pc {

std::string ExistingFileName(std::string_view name) { return std::string(name); }

}  // namespace quipstack::pc
