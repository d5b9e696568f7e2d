// The user interface belongs to the thread that made it; a call from a worker ends the program at
// once rather than touching windows from two threads.
#include <thread>

#include <gtest/gtest.h>

#include "app/ScriptedUserInterface.h"

namespace solvenda {
namespace {

TEST(UserInterfaceDeathTest, ACallFromAWorkerThreadEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptedUserInterface ui;
    ui.ShowMessage("z vlákna okna", MessageIcon::Information, MessageButtons::Ok);
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_DEATH(
        {
            std::thread worker(
                [&ui] { ui.ShowMessage("z pracovního vlákna", MessageIcon::Error, MessageButtons::Ok); });
            worker.join();
        },
        "called from a worker thread");
}

} // namespace
} // namespace solvenda
