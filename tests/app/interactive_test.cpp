// The real program in a window on a virtual X display, driven by scripted SDL input.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/wait.h>

namespace {

using vantorel::test::TempDir;

bool haveXvfb() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

struct Row {
    float values[7];
};

std::vector<Row> readRows(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Row row{};
        for (float& value : row.values) {
            fields >> value;
        }
        EXPECT_TRUE(fields && fields.eof()) << line;
        rows.push_back(row);
    }
    return rows;
}

TEST(Interactive, RecordAFlightForwardThenEscape) {
    if (!haveXvfb()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    TempDir dir;
    dir.write("Data/line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                "float4 PS() : SV_Target { return 1; }\n");
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                               dir.path() / "Data/song.mp3");
    dir.write("Data/flight.txt", "Scene { name = \"flight\" music = \"song.mp3\" clearcolor = \"0.2 0.3 0.4 1\" }\n"
                                 "Segment { name = \"all\" length = 1000 }\n");
    // Playback starts, R stops it and records, W flies along +Y, R stops, Escape ends at once.
    dir.write("events.txt", "1000 down R\n1000 up R\n1100 down W\n3100 up W\n3300 down R\n3400 down Escape\n");
    const std::string command = "cd '" + dir.path().string() +
                                "' && VANTOREL_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=dummy timeout 120 xvfb-run -a "
                                "-s '-screen 0 640x480x24' '" + VANTOREL_BINARY +
                                "' -window -width 320 -height 240 -scene flight.txt -record flight_path.txt "
                                "-events events.txt > out.log 2> err.log";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << dir.read("err.log");

    const std::vector<Row> rows = readRows(dir.read("Data/flight_path.txt"));
    ASSERT_GE(rows.size(), 5u) << dir.read("err.log");
    EXPECT_GT(rows.back().values[1], rows.front().values[1] + 1.0f);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GE(rows[i].values[1], rows[i - 1].values[1]) << "row " << i;
        EXPECT_EQ(rows[i].values[0], rows[0].values[0]) << "row " << i;
        EXPECT_EQ(rows[i].values[2], rows[0].values[2]) << "row " << i;
        EXPECT_EQ(rows[i].values[6], 45.0f);
    }
}

} // namespace
