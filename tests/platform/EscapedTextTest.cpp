// Text from files and archives as messages show it: control characters and
// backslashes escaped, so nothing acts on the terminal and the text reads back.
#include "platform/EscapedText.h"
#include "platform/host/headless.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(EscapedText, ControlCharactersAndBackslashesAreWrittenOut) {
    const struct {
        std::string text;
        bool backslashes;
        std::string shown;
    } cases[] = {
        {"hs.dat", true, "hs.dat"},
        {"\x1b[2Jbad", true, "\\x1B[2Jbad"},
        {std::string("a\0b\tc\nd\x7f\x1f", 9), true, "a\\x00b\\x09c\\x0Ad\\x7F\\x1F"},
        {"a\\b", true, "a\\\\b"},
        {"a\\b\x01", false, "a\\b\\x01"},
        {"caf\xC3\xA9 \x80", true, "caf\xC3\xA9 \x80"}, // bytes above 0x7F are kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapedText(c.text, c.backslashes), c.shown);
}

TEST(EscapedText, AMalformedScriptLineIsNamedEscaped) {
    headless::Reset();
    try {
        headless::LoadScript("1 jump \x1b]0;owned\x07 a\\b\n");
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("line 1"), std::string::npos) << what;
        EXPECT_NE(what.find("\\x1B]0;owned\\x07 a\\\\b"), std::string::npos) << what;
        EXPECT_EQ(what.find('\x1b'), std::string::npos) << what;
    }
    headless::Reset();
}

} // namespace
