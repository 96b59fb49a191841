// Scene files of hundreds of megabytes: read whole once, never parsed at many times their size.
#include "hostile/hostile_run.h"

#include <gtest/gtest.h>

using namespace vantorel::test;

namespace {

constexpr std::uint64_t MiB = 1 << 20;

TEST(HostileLargeSceneFiles, ZeroBytesEndAtTheFirstError) {
    HostileDemo demo;
    // 300 MB of zero bytes used to end in std::bad_alloc.
    writeWithHole(demo.data("s.txt"), "", 300 * MiB);
    expectRefused(runMeasured(demo.dir.path(), {"-capture", "cap", "-scene", "s.txt"}),
                  "Error in s.txt : Declaration name expected", 300 * MiB);
}

TEST(HostileLargeSceneFiles, MillionsOfDeclarationsStopAtTheLimit) {
    HostileDemo demo;
    std::string text = "Segment { length = 5 }\n";
    while (text.size() < 50 * MiB) {
        text += "A { a = 1 }\n";
    }
    demo.dir.write("Data/s.txt", text);
    expectRefused(runMeasured(demo.dir.path(), {"-capture", "cap", "-scene", "s.txt"}),
                  "Error in s.txt : more than 1048576 declarations and attributes", 50 * MiB);
}

} // namespace
