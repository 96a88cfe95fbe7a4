/*
 * Measures how much of the text fits the limit once escaped, then builds the shown text from that
 * part, so both passes have to agree on each byte's shown length.
 */
#include "platform/EscapedText.h"

#include <cstdio>

namespace {

bool Escaped(char c, bool backslashes) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return (c == '\\' && backslashes) || byte < 0x20 || byte == 0x7F;
}

size_t ShownLength(char c, bool backslashes) {
    return !Escaped(c, backslashes) ? 1 : c == '\\' ? 2 : 4;
}

bool ContinuesACharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string EscapedText(const std::string& text, bool backslashes, size_t limit) {
    // How much of the text fits: a long line is looked at only that far.
    size_t end = 0;
    for (size_t shown = 0; end < text.size(); ++end) {
        shown += ShownLength(text[end], backslashes);
        if (shown > limit) break;
    }
    const bool cut = end < text.size();
    // When the limit falls inside a UTF-8 character, this steps back to its first byte, so the
    // whole character goes. The dots come on top of the limit: with limit 3, "ab" and a newline
    // give "ab...".
    if (cut)
        while (end > 0 && ContinuesACharacter(text[end]))
            --end;
    std::string shown;
    shown.reserve(end + (cut ? 3 : 0));
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (!Escaped(c, backslashes)) {
            shown += c;
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
            shown += escape;
        }
    }
    if (cut) shown += "...";
    return shown;
}
