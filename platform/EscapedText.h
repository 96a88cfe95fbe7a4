// Names and lines from files, as they may reach a terminal: a name read from
// an archive or given on the command line can hold any byte, and a control
// character written as it is would act on the terminal instead of showing.
#pragma once

#include <cstddef>
#include <string>

// `text` with every control character (below 0x20, and 0x7F) written as
// \xHH with capital hex digits, and, with `backslashes`, every backslash as
// \\, so the text shown reads back exactly. Other bytes are kept as they are.
// At most `limit` bytes of that, never cutting an escape or a UTF-8
// character in two; "..." marks a cut.
std::string EscapedText(const std::string& text, bool backslashes = true,
                        size_t limit = std::string::npos);
