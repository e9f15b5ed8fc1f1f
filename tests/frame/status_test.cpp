// Per-thread status: isolation between threads and the report rules.
#include <gtest/gtest.h>

#include <thread>

#include "support/recording.h"

TEST(Status, SetAndGetStayOnTheirThread) {
    kroSetErrStatus(-5);
    EXPECT_EQ(kroGetErrStatus(), -5);
    int other = 1;
    std::thread([&] { other = kroGetErrStatus(); }).join();
    EXPECT_EQ(other, 0);
    kroSetErrStatus(0);
}
