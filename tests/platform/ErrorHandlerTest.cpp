/*
 * Checks how error codes become message text and how the program ends on a fatal error. The text
 * tests are plain calls: a code and an optional description go in, a string comes out. The exit
 * test opens a display first and relies on the headless host, which records message boxes, while
 * the end of the process arrives as a ProcessEnd exception.
 */
#include "platform/ErrorHandler.h"

#include "platform/DirectDraw.h"
#include "platform/PlatformError.h"
#include "platform/host/headless/devices.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A known name wins over the description, the description over the bare number. Numbers print as
// signed decimals, and 0x887601C2 and -2005532222 are the same 32 bits.
TEST(GraphicsErrorText, NamesDirectDrawCodesAndDescribesTheRest) {
    struct Case {
        int32_t code;
        const char* description;
        const char* text;
    } cases[] = {
        {int32_t(0x887601C2u), "", "DDERR_SURFACELOST"},
        {-2005532222, "ignored for a named code", "DDERR_SURFACELOST"},
        {int32_t(0x8876024Cu), "", "DDERR_IMPLICITLYCREATED"},
        {MakeDDResult(5), "", "DDERR_ALREADYINITIALIZED"},
        {MakeDDResult(699), "", "DDERR_DEVICEDOESNTOWNSURFACE"},
        {DDERR_OUTOFVIDEOMEMORY, "", "DDERR_OUTOFVIDEOMEMORY"},
        {MakeDDResult(387), "", "DDERR_PALETTEBUSY"},
        {DDERR_INVALIDPARAMS, "Surface size must be at least 1 x 1",
         "Non-DirectX error.\r\nError description: Surface size must be at least 1 x 1"},
        {MakeDDResult(1), "File not found",
         "Non-DirectX error.\r\nError description: File not found"},
        {13, "",
         "Non-DirectX error.\r\nNo error description is available for this error.\r\n"
         "Error number: 13"},
        {DDERR_GENERIC, "",
         "Non-DirectX error.\r\nNo error description is available for this error.\r\n"
         "Error number: -2147467259"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GraphicsErrorText(c.code, c.description), c.text);
}

// 87 DirectDraw codes have names, each its own; no other code of the family does.
TEST(GraphicsErrorText, KnowsEightySevenDistinctNames) {
    std::set<std::string> names;
    int named = 0;
    // Walks every value of the low sixteen bits, the code part of a DirectDraw result.
    for (int n = 0; n < 0x10000; ++n) {
        const std::string text = GraphicsErrorText(MakeDDResult(n), "");
        if (text.rfind("DDERR_", 0) == 0) {
            ++named;
            names.insert(text);
        } else {
            EXPECT_EQ(text.rfind("Non-DirectX error.\r\n", 0), 0u) << n;
        }
    }
    // The set drops repeats, so two codes sharing a name would make it smaller than this count.
    EXPECT_EQ(named, 87);
    EXPECT_EQ(names.size(), 87u);
}

TEST(ErrorExit, ClosesTheDisplayShowsTheBoxSaysWhyAndEnds) {
    InitWindowed(640, 480);
    testing::internal::CaptureStderr();
    // Stays -1 if ErrorExit returns instead of throwing, so the check for 1 also proves that it
    // ended.
    int status = -1;
    try {
        ErrorExit("Error", "-2005532292:DDERR_OUTOFVIDEOMEMORY\r\nsecond line");
    } catch (const ProcessEnd& end) {
        status = end.status;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(backBuffer, nullptr);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0],
              "Error: -2005532292:DDERR_OUTOFVIDEOMEMORY | second line");
    // Said once on stderr: the box's own line.
    EXPECT_EQ(err, "message box: Error: -2005532292:DDERR_OUTOFVIDEOMEMORY | second line\n");
}

} // namespace
