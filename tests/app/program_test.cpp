// Runs the real program in a scratch folder holding Data/ and checks what it prints and returns.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using vantorel::test::TempDir;

namespace {

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

struct ProgramTest : ::testing::Test {
    TempDir dir;

    ProgramRun run(const std::string& arguments) {
        const std::string command = "cd '" + dir.path().string() + "' && SDL_VIDEODRIVER=dummy '" +
                                    VANTOREL_BINARY + "' " + arguments + " > out.log 2> err.log";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out.log"), dir.read("err.log")};
    }

    void expectError(const std::string& arguments, const std::string& message) {
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_EQ(result.err, message + "\n") << arguments;
    }
};

} // namespace

TEST_F(ProgramTest, ParseErrorsReachStandardErrorAndExitOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Scene", "{ expected"},
        {"Scene {", "Attribute expected"},
        {"Scene { a }", "= expected"},
        {"Scene { a = }", "string or number expected"},
        {"Scene { a = 1", "} expected"},
        {"Scene { a = b }", "string or number expected"},
        {"Scene { a = \"x\", b = 1 }", "Attribute name expected"},
        {"{ }", "Declaration name expected"},
    };
    for (const auto& [text, message] : cases) {
        dir.write("Data/broken.txt", text);
        expectError("-scene broken.txt", "Error in broken.txt : " + message);
    }
}

TEST_F(ProgramTest, CameraPathAndLoadingErrorsExitOne) {
    dir.write("Data/s.txt", "Segment { length = 5 camera = \"cam.txt\" }");
    dir.write("Data/cam.txt", "1 2\n3\n");
    expectError("-scene s.txt", "Inconsistent number of channels in cam.txt");
    dir.write("Data/cam.txt", "1  2\n");
    expectError("-scene s.txt", "Unexpected end in cam.txt");
    dir.write("Data/cam.txt", std::string(40, '7'));
    expectError("-scene s.txt", "Invalid value in cam.txt");
    expectError("-scene missing.txt", "Cannot open missing.txt");
    expectError("-scene ../s.txt", "Cannot open ../s.txt");
    dir.write("Data/empty.txt", "Scene { }");
    expectError("-scene empty.txt", "There are no segments in scene");
    expectError("-scene s.txt -width 0 -height 600", "Invalid screen size 0 x 600: -width and -height must be at least 1");
}

TEST_F(ProgramTest, ProgressLinesAndStartWithDefaultScenes) {
    for (const char* name : {"scene01.txt", "scene02.txt", "scene03.txt", "scene04.txt", "scene05.txt",
                             "scene08.txt"}) {
        dir.write(std::string("Data/") + name, "Segment { length = 10 camera = \"cam.txt\" }");
    }
    dir.write("Data/cam.txt", "0 0 0 0 0 0 45\n");
    const ProgramRun result = run("-width 640 -height 480");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Loading file: scene01.txt\nLoading file: cam.txt\nLoading file: scene02.txt\n"
                          "Loading file: scene03.txt\nLoading file: scene04.txt\nLoading file: scene05.txt\n"
                          "Loading file: scene08.txt\n");
}

TEST_F(ProgramTest, BuildExportsEveryLoadedFile) {
    dir.write("Data/s.txt", "Segment { length = 5 camera = \"cam.txt\" }");
    dir.write("Data/cam.txt", "1 2\n");
    std::filesystem::create_directory(dir.path() / "out");
    const ProgramRun result = run("-scene s.txt -build out");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Loading file: s.txt\nLoading file: cam.txt\nExporting data to:out\n"
                          "Exporting file:cam_txt\nExporting file:s_txt\nCreating file list...\n");
    EXPECT_EQ(dir.read("out/cam_txt.h"), "const unsigned char cam_txt[4] = {\n49,32,50,10};");
    EXPECT_EQ(dir.read("out/filelist.h"),
              "#include \"out/cam_txt.h\"\n#include \"out/s_txt.h\"\n\n"
              "#define NUM_FILES 2\n\nconst char* FILE_NAME_TABLE[NUM_FILES] = {\n\"cam.txt\",\n\"s.txt\"};\n\n"
              "const unsigned char* FILE_PTR_TABLE[NUM_FILES] = {\ncam_txt,\ns_txt};\n\n"
              "const size_t FILE_SIZE_TABLE[NUM_FILES] = {\n4,\n41};\n\n");

    expectError("-scene s.txt -build nowhere", "Path does not exist: nowhere");
}
