// Includes under src/ point down the layer order that docs/architecture.md gives in its
// "Layer order:" line.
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

// Reads "Layer order: a, b < c < d" from the page: groups separated by '<', bottom first.
LayerRanks readLayerOrder(const fs::path& page) {
    std::ifstream stream(page);
    std::string line;
    LayerRanks ranks;
    while (std::getline(stream, line)) {
        const std::string marker = "Layer order:";
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        std::istringstream groups(line.substr(at + marker.size()));
        std::string group;
        for (int rank = 0; std::getline(groups, group, '<'); ++rank) {
            std::istringstream folders(group);
            std::string folder;
            while (std::getline(folders, folder, ',')) {
                const std::regex word("[a-z_]+");
                std::smatch match;
                if (std::regex_search(folder, match, word)) {
                    ranks[match.str()] = rank;
                }
            }
        }
        break;
    }
    return ranks;
}

// One line per include that points up the order or sideways to another folder of its group,
// and per folder the order does not name: "FILE:LINE: message".
std::vector<std::string> layerViolations(const fs::path& src, const LayerRanks& ranks) {
    std::vector<std::string> violations;
    const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path relative = fs::relative(entry.path(), src);
        if (!entry.is_regular_file() || std::distance(relative.begin(), relative.end()) < 2) {
            continue;
        }
        const std::string folder = relative.begin()->string();
        if (!ranks.contains(folder)) {
            violations.push_back("src/" + relative.generic_string() + ": folder " + folder +
                                 " is not in the layer order");
            continue;
        }
        std::ifstream stream(entry.path());
        std::string line;
        for (int number = 1; std::getline(stream, line); ++number) {
            std::smatch match;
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
    std::sort(violations.begin(), violations.end());
    return violations;
}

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
    ASSERT_GE(ranks.size(), 10u) << "no \"Layer order:\" line in docs/architecture.md";
    const std::vector<std::string> violations = layerViolations(root / "src", ranks);
    EXPECT_TRUE(violations.empty()) << joined(violations);
}

TEST(Architecture, UpwardSidewaysAndUnknownIncludesAreNamedWithFileAndLine) {
    vantorel::test::TempDir dir;
    dir.write("docs/architecture.md", "Text.\nLayer order: math, gpu < render < app\n");
    dir.write("src/error.h", "");
    dir.write("src/math/m.h", "#include \"error.h\"\n");
    dir.write("src/gpu/g.cpp", "#include \"gpu/g.h\"\n#include \"math/m.h\"\n#include <vector>\n");
    dir.write("src/render/r.cpp", "#include \"gpu/g.h\"\n\n  #  include \"app/a.h\"\n");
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
