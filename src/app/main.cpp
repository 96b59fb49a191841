#include "app/program.h"
#include "shaders/compile_helper.h"

int main(int argc, char** argv) {
    // A copy of the program started to compile shaders within a budget does only that.
    if (const std::optional<int> status = vantorel::serveShaderCompileHelper()) {
        return *status;
    }
    return vantorel::runProgram(argc, argv);
}
