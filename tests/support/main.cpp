#include <csignal>
#include <optional>

#include <gmock/gmock.h>

#include "support/sandbox.h"

namespace {

using kvaro::testing::Sandbox;

class SandboxPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& /*test*/) override { sandbox_.emplace(); }
    void OnTestEnd(const ::testing::TestInfo& /*test*/) override { sandbox_.reset(); }

private:
    std::optional<Sandbox> sandbox_;
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // Code that runs between tests must not see the real home either.
    const Sandbox between_tests;
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest);
    return RUN_ALL_TESTS();
}
