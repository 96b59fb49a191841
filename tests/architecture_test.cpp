// Includes under src/ point down the layer order that docs/architecture.md gives in its
// "Layer order:" line, and includes inside src/app/ down its "App room order:" line.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Rank of each folder: folders of one group share a rank; a file may include its own folder and
// folders of lower rank.
using LayerRanks = std::map<std::string, int>;

// Reads "MARKER a, b < c < d" from the page: groups separated by '<', bottom first.
LayerRanks readOrder(const fs::path& page, const std::string& marker) {
    std::ifstream stream(page);
    std::string line;
    LayerRanks ranks;
    while (std::getline(stream, line)) {
        // Only the first line that contains the marker is used. If no line has it, the map comes
        // back empty, and the callers' size assertions turn that into a failure.
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        std::istringstream groups(line.substr(at + marker.size()));
        std::string group;
        // The rank is the index of the '<'-separated group, so "math, gpu < render < app" gives
        // math and gpu rank 0, render 1 and app 2.
        for (int rank = 0; std::getline(groups, group, '<'); ++rank) {
            std::istringstream folders(group);
            std::string folder;
            while (std::getline(folders, folder, ',')) {
                // Each comma piece contributes its first run of lowercase letters and underscores,
                // so spaces and punctuation drop away. A piece with none of those characters adds
                // nothing, and a name listed twice keeps the rank of its later group.
                const std::regex word("[a-z_]+");
                std::smatch match;
                if (std::regex_search(folder, match, word)) {
                    ranks[match.str()] = rank;
                }
            }
        }
        // Stopping here means that a second marked line further down the page is ignored.
        break;
    }
    return ranks;
}

LayerRanks readLayerOrder(const fs::path& page) { return readOrder(page, "Layer order:"); }
LayerRanks readRoomOrder(const fs::path& page) { return readOrder(page, "App room order:"); }

// "FILE:LINE: " for a violation report.
std::string place(const fs::path& relative, int number) {
    return "src/" + relative.generic_string() + ":" + std::to_string(number) + ": ";
}

// One line per include that points up the order or sideways to another folder of its group,
// and per folder the order does not name: "FILE:LINE: message".
std::vector<std::string> layerViolations(const fs::path& src, const LayerRanks& ranks) {
    std::vector<std::string> violations;
    // Only quoted includes whose path contains a slash are captured, and only their first folder.
    // Angle-bracket includes and bare names such as "error.h" or "filelist.h" never reach the
    // checks.
    const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path relative = fs::relative(entry.path(), src);
        // Directories, and files lying directly in src/, have no owning folder and are passed
        // over. For the rest, the first component of the relative path is the folder whose rule
        // applies.
        if (!entry.is_regular_file() || std::distance(relative.begin(), relative.end()) < 2) {
            continue;
        }
        const std::string folder = relative.begin()->string();
        // A file in a folder that the order does not name gets a line of its own, and its includes
        // are not checked. Such a folder therefore yields one line per file it holds.
        if (!ranks.contains(folder)) {
            violations.push_back("src/" + relative.generic_string() + ": folder " + folder +
                                 " is not in the layer order");
            continue;
        }
        std::ifstream stream(entry.path());
        std::string line;
        for (int number = 1; std::getline(stream, line); ++number) {
            std::smatch match;
            // The include only counts when its first folder exists under src/. A quoted path into
            // a folder that src/ does not have is ignored rather than reported.
            if (!std::regex_search(line, match, include) || !fs::is_directory(src / match[1].str())) {
                continue;
            }
            const std::string target = match[1].str();
            const auto found = ranks.find(target);
            if (found == ranks.end()) {
                violations.push_back("src/" + relative.generic_string() + ":" + std::to_string(number) +
                                     ": includes " + target + "/, which is not in the layer order");
            } else if (target != folder && found->second >= ranks.at(folder)) {
                violations.push_back("src/" + relative.generic_string() + ":" + std::to_string(number) + ": " +
                                     folder + "/ includes " + target + "/, which is not below it");
            }
        }
    }
    // Directory iteration order is unspecified, so sorting makes the joined report comparable with
    // a fixed expected string.
    std::sort(violations.begin(), violations.end());
    return violations;
}

// The room of a path below src/app/: its first folder when that is a room, else the root room "app"
// (for files directly in src/app/ and in its own development/ and release/ folders).
std::string roomOf(const fs::path& belowApp, const LayerRanks& rooms) {
    // A path with one component is a file directly in src/app/, which belongs to the top room.
    if (std::distance(belowApp.begin(), belowApp.end()) < 2) {
        return "app";
    }
    const std::string first = belowApp.begin()->string();
    // Only at the first level do development/ and release/ fold into the root room. Deeper down,
    // as in authoring/development/panel.cpp, the first folder still decides.
    if (first == "development" || first == "release") {
        return "app";
    }
    // An empty result marks an unknown room, and a folder literally called app inside src/app/
    // counts as unknown too. The same function reads include targets: the text after "app/" is
    // taken as a path below src/app/, so "program.h" lands in the root room and "live/reload.h" in
    // live.
    return rooms.contains(first) && first != "app" ? first : "";
}

// The same rule inside src/app/: a file includes headers of its own room and of rooms below it;
// files directly in src/app/ form the top room "app". Every folder of src/app/ must be a room.
std::vector<std::string> roomViolations(const fs::path& src, const LayerRanks& rooms) {
    std::vector<std::string> violations;
    const fs::path app = src / "app";
    // A tree without src/app/ has no rooms to check and reports nothing.
    if (!fs::is_directory(app)) {
        return violations;
    }
    // Captures everything after "app/" inside the quotes. Includes that do not start with app/ are
    // left to layerViolations.
    const std::regex include(R"re(^\s*#\s*include\s*"app/([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const fs::path belowApp = fs::relative(entry.path(), app);
        const fs::path relative = fs::relative(entry.path(), src);
        const std::string room = roomOf(belowApp, rooms);
        // roomOf returns empty only for paths of at least two components, so the first component
        // read for the message is a real folder name.
        if (room.empty()) {
            violations.push_back("src/" + relative.generic_string() + ": folder app/" +
                                 belowApp.begin()->string() + " is not in the app room order");
            continue;
        }
        std::ifstream stream(entry.path());
        std::string line;
        for (int number = 1; std::getline(stream, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) {
                continue;
            }
            const std::string target = roomOf(fs::path(match[1].str()), rooms);
            if (target.empty()) {
                violations.push_back(place(relative, number) + "includes app/" + match[1].str() +
                                     ", which is in no room of the app room order");
            } else if (target != room && rooms.at(target) >= rooms.at(room)) {
                // The root room prints as a bare "app/", any other room as "app/<room>/".
                violations.push_back(place(relative, number) + "app/" + (room == "app" ? "" : room + "/") +
                                     " includes app/" + (target == "app" ? "" : target + "/") +
                                     ", which is not below it");
            }
        }
    }
    std::sort(violations.begin(), violations.end());
    return violations;
}

// Ends every entry with a newline, so a failing expectation prints one violation per line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

} // namespace

TEST(Architecture, EveryIncludeUnderSrcPointsDownTheLayerOrder) {
    const fs::path root = VANTOREL_SOURCE_DIR;
    const LayerRanks ranks = readLayerOrder(root / "docs/architecture.md");
    // Fewer ranks than this is taken to mean the marker line was missing or misread. Going on with
    // an empty map would report every folder as unknown.
    ASSERT_GE(ranks.size(), 10u) << "no \"Layer order:\" line in docs/architecture.md";
    const std::vector<std::string> violations = layerViolations(root / "src", ranks);
    EXPECT_TRUE(violations.empty()) << joined(violations);

    const LayerRanks rooms = readRoomOrder(root / "docs/architecture.md");
    ASSERT_GE(rooms.size(), 5u) << "no \"App room order:\" line in docs/architecture.md";
    // Files directly in src/app/ always map to the room "app". Looking up its rank with at() would
    // throw if the order left it out.
    ASSERT_TRUE(rooms.contains("app")) << "the app room order names no top room \"app\"";
    const std::vector<std::string> roomFaults = roomViolations(root / "src", rooms);
    EXPECT_TRUE(roomFaults.empty()) << joined(roomFaults);
}

TEST(Architecture, UpwardSidewaysAndUnknownIncludesAreNamedWithFileAndLine) {
    vantorel::test::TempDir dir;
    // The first page line lacks the marker and is skipped. The second gives math and gpu rank 0,
    // render 1 and app 2.
    dir.write("docs/architecture.md", "Text.\nLayer order: math, gpu < render < app\n");
    dir.write("src/error.h", "");
    // "error.h" has no folder part and is ignored. src/error.h itself sits directly in src/ and is
    // not checked.
    dir.write("src/math/m.h", "#include \"error.h\"\n");
    // The include of its own folder passes, and math/ at the same rank is reported as sideways.
    // The angle-bracket include is ignored.
    dir.write("src/gpu/g.cpp", "#include \"gpu/g.h\"\n#include \"math/m.h\"\n#include <vector>\n");
    // The indented include is still matched despite the spaces around '#'. It is reported because
    // app/ at rank 2 is above render/ at rank 1.
    dir.write("src/render/r.cpp", "#include \"gpu/g.h\"\n\n  #  include \"app/a.h\"\n");
    // render/ is lower and passes. extra/ exists under src/ but is not in the order, so it is
    // reported. "filelist.h" has no folder part.
    dir.write("src/app/a.cpp", "#include \"render/r.h\"\n#include \"extra/x.h\"\n#include \"filelist.h\"\n");
    dir.write("src/extra/x.h", "");
    const LayerRanks ranks = readLayerOrder(dir.path() / "docs/architecture.md");
    EXPECT_EQ(ranks, (LayerRanks{{"math", 0}, {"gpu", 0}, {"render", 1}, {"app", 2}}));
    EXPECT_EQ(joined(layerViolations(dir.path() / "src", ranks)),
              "src/app/a.cpp:2: includes extra/, which is not in the layer order\n"
              "src/extra/x.h: folder extra is not in the layer order\n"
              "src/gpu/g.cpp:2: gpu/ includes math/, which is not below it\n"
              "src/render/r.cpp:3: render/ includes app/, which is not below it\n");
}

TEST(Architecture, IncludesInsideAppFollowTheRoomOrder) {
    vantorel::test::TempDir dir;
    // The ranks are state 0, playback 1, live and authoring 2, and app 3.
    dir.write("docs/architecture.md", "App room order: state < playback < live, authoring < app\n");
    dir.write("src/app/main.cpp", "#include \"app/live/reload.h\"\n");
    // state/ reaching playback/ points upward.
    dir.write("src/app/state/s.h", "#include \"app/playback/clock.h\"\n");
    // live/ to state/ passes, while live/ to authoring/ is sideways at rank 2.
    dir.write("src/app/live/reload.h", "#include \"app/state/s.h\"\n#include \"app/authoring/title.h\"\n");
    // The first folder, authoring/, decides the room. The own-room include passes, and
    // app/program.h in the root room points upward.
    dir.write("src/app/authoring/development/panel.cpp",
              "#include \"app/authoring/title.h\"\n#include \"app/program.h\"\n");
    dir.write("src/app/authoring/title.h", "#include \"app/playback/clock.h\"\n");
    dir.write("src/app/extra/x.h", "");
    // release/ folds into the root room, so both includes point to the same room or below and
    // nothing is reported.
    dir.write("src/app/release/scenes.cpp",
              "#include \"app/main.h\"\n#include \"app/live/reload.h\"\n"); // the top room
    const LayerRanks rooms = readRoomOrder(dir.path() / "docs/architecture.md");
    EXPECT_EQ(rooms, (LayerRanks{{"state", 0}, {"playback", 1}, {"live", 2}, {"authoring", 2}, {"app", 3}}));
    EXPECT_EQ(joined(roomViolations(dir.path() / "src", rooms)),
              "src/app/authoring/development/panel.cpp:2: app/authoring/ includes app/, which is not below it\n"
              "src/app/extra/x.h: folder app/extra is not in the app room order\n"
              "src/app/live/reload.h:2: app/live/ includes app/authoring/, which is not below it\n"
              "src/app/state/s.h:1: app/state/ includes app/playback/, which is not below it\n");
}
