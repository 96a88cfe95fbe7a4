// Text from files and archives as messages show it: control characters and
// backslashes escaped, so nothing acts on the terminal and the text reads back.
#include "platform/EscapedText.h"
#include "platform/host/headless/scripted.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(EscapedText, ControlCharactersAndBackslashesAreWrittenOut) {
    const size_t all = std::string::npos;
    const struct {
        std::string text;
        bool backslashes;
        size_t limit;
        std::string shown;
    } cases[] = {
        {"hs.dat", true, all, "hs.dat"},
        {"\x1b[2Jbad", true, all, "\\x1B[2Jbad"},
        {std::string("a\0b\tc\nd\x7f\x1f", 9), true, all, "a\\x00b\\x09c\\x0Ad\\x7F\\x1F"},
        {"a\\b", true, all, "a\\\\b"},
        {"a\\b\x01", false, all, "a\\b\\x01"},
        {"caf\xC3\xA9 \x80", true, all, "caf\xC3\xA9 \x80"}, // bytes above 0x7F are kept
        // Cut to a length, never inside an escape or a character.
        {"abcdef", true, 6, "abcdef"},
        {"abcdefg", true, 6, "abcdef..."},
        {"ab\x1b"
         "cd",
         true, 5, "ab..."},
        {"ab\x1b"
         "cd",
         true, 6, "ab\\x1B..."},
        {"abcd\xC3\xA9", true, 5, "abcd..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapedText(c.text, c.backslashes, c.limit), c.shown) << c.text;
}

TEST(EscapedText, AMalformedScriptLineIsNamedEscaped) {
    try {
        headless::LoadScript("1 jump \x1b]0;owned\x07 a\\b\n");
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("line 1"), std::string::npos) << what;
        EXPECT_NE(what.find("\\x1B]0;owned\\x07 a\\\\b"), std::string::npos) << what;
        EXPECT_EQ(what.find('\x1b'), std::string::npos) << what;
    }
    // A line of nothing but control characters is cut as short as any other.
    try {
        headless::LoadScript("1 jump " + std::string(5000, '\x01'));
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_LT(std::string(e.what()).size(), 512u) << e.what();
    }
}

} // namespace
