// Texts between the sysop's tools and the door: what the sysop types in
// UTF-8 becomes the code page 437 the door shows, and the door's bytes are
// shown back in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The typed text as code page 437 bytes. Characters code page 437 holds
// become its bytes; a text that is not UTF-8 at all is taken as code page
// 437 bytes already. A character code page 437 lacks, and a control code
// (which the door would act on instead of showing), are refused with a
// message that names `what`.
std::optional<std::string> Cp437FromSysop(std::string_view typed, std::string_view what, std::string& error);

// Code page 437 bytes for the sysop to read: each character as its glyph in
// UTF-8, control bytes as \xNN; quoted, in double quotes with `"` and `\`
// escaped.
std::string ShownToSysop(std::string_view bytes, bool quoted);
