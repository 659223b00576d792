// One Xvfb for the whole test program; X and GL library leaks are not ours.
#include <gtest/gtest.h>

#include "tests/platform/x_server.h"

extern "C" const char* __lsan_default_suppressions()
{
    return ThirdPartyLeaks();
}

namespace {
class XEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        server_ = new XServer;
        KeepGLDriverLoaded();
    }
    void TearDown() override
    {
        delete server_;
        server_ = nullptr;
    }

private:
    XServer* server_ = nullptr;
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new XEnvironment);
}  // namespace
