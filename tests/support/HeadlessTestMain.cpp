// The main of every test program over the headless host: each test begins
// with a fresh host and leaves one behind, so that no test sees what another
// did (ctest runs each test in a process of its own, where the first reset
// finds the host as it starts; a whole program run by hand runs them one after
// another). A test resets the host itself only to start afresh within itself
// (platform/host/headless/headless.h).
#include "platform/host/headless/headless.h"

#include <gtest/gtest.h>

namespace {

// Before the test's fixture is made and after it is gone.
class FreshHost : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { headless::Reset(); }
    void OnTestEnd(const testing::TestInfo&) override { headless::Reset(); }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHost);
    return RUN_ALL_TESTS();
}
