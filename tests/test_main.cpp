// The main of every test program that has none of its own. Tests that compile as the program does
// run their compiles in copies of the test program, which serve as the compile helper here.
#include "shaders/compile_helper.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (const std::optional<int> status = vantorel::serveShaderCompileHelper()) {
        return *status;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
