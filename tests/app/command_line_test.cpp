/*
 * Tests the path from raw arguments to startup settings. parseCommandLine fills a StartupSettings
 * from the arguments in order and reports skipped ones on a warnings stream. Parsing itself
 * refuses nothing: checkSettings runs afterwards and throws Error with the exact message each test
 * compares. captureShard and captureNumbers turn the stored capture texts into numbers, and
 * writeUsage and writeVersion print the help and version text.
 */
#include "app/command_line.h"
#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using vantorel::test::errorText;
#include <sstream>

using namespace vantorel;

namespace {

// Presets a 1920 x 1080 desktop size before parsing, so a test can tell whether -width or -height
// replaced it; the other fields keep the StartupSettings defaults.
StartupSettings parse(std::vector<std::string> arguments, std::ostream& warnings) {
    StartupSettings settings;
    settings.screenWidth = 1920;
    settings.screenHeight = 1080;
    parseCommandLine(arguments, settings, warnings);
    return settings;
}

// For tests that do not look at the warnings: they go to a local stream and are dropped.
StartupSettings parse(std::vector<std::string> arguments) {
    std::ostringstream warnings;
    return parse(std::move(arguments), warnings);
}

} // namespace

TEST(CommandLine, NoArgumentsKeepTheDesktopSizeAndDefaults) {
    const StartupSettings settings = parse({});
    EXPECT_EQ(settings.screenWidth, 1920);
    EXPECT_EQ(settings.screenHeight, 1080);
    EXPECT_FALSE(settings.sceneFileName);
    EXPECT_EQ(settings.recordFileName, "cam_record.txt");
    EXPECT_FALSE(settings.buildOutputName);
}

// A value option takes the next argument even when it looks like an option, so "-scene" takes the
// first "-record" as its file name. Only the later "-record my_path.txt" sets the record file.
TEST(CommandLine, EachOptionTakesTheNextArgumentWhateverItIs) {
    const StartupSettings settings =
        parse({"-fullscreen", "-scene", "-record", "-width", "800", "-height", "600", "-build", "out",
               "-record", "my_path.txt"});
    EXPECT_EQ(settings.sceneFileName, "-record");
    EXPECT_EQ(settings.screenWidth, 800);
    EXPECT_EQ(settings.screenHeight, 600);
    EXPECT_EQ(settings.buildOutputName, "out");
    EXPECT_EQ(settings.recordFileName, "my_path.txt");
}

// "abc" gives width 0 and "720px" gives 720, as atoi stops at the first non-digit. The second
// -scene replaces the first.
TEST(CommandLine, LaterOccurrencesWinAndNumbersReadLikeAtoi) {
    const StartupSettings settings =
        parse({"-width", "abc", "-height", "720px", "-scene", "a.txt", "-scene", "b.txt"});
    EXPECT_EQ(settings.screenWidth, 0);
    EXPECT_EQ(settings.screenHeight, 720);
    EXPECT_EQ(settings.sceneFileName, "b.txt");
}

// Other spellings of a known option are not recognised, so the width stays at the preset 1920.
TEST(CommandLine, OptionsAreCaseSensitive) {
    const StartupSettings settings = parse({"-Scene", "a.txt", "-WIDTH", "5"});
    EXPECT_FALSE(settings.sceneFileName);
    EXPECT_EQ(settings.screenWidth, 1920);
}

// Each value option given alone as the last argument must leave every setting at its default.
TEST(CommandLine, AnOptionGivenLastWithoutValueIsIgnored) {
    for (const char* option : {"-scene", "-record", "-width", "-height", "-build"}) {
        const StartupSettings settings = parse({option});
        EXPECT_FALSE(settings.sceneFileName) << option;
        EXPECT_EQ(settings.recordFileName, "cam_record.txt") << option;
        EXPECT_EQ(settings.screenWidth, 1920) << option;
        EXPECT_EQ(settings.screenHeight, 1080) << option;
        EXPECT_FALSE(settings.buildOutputName) << option;
    }
}

// Parsing accepts width 0; checkSettings refuses it. errorText runs the call and returns the text
// of the thrown Error. A size of 1 x 1 is the smallest one that passes.
TEST(CommandLine, ScreenSizesBelowOneAreRefused) {
    StartupSettings settings = parse({"-width", "abc", "-height", "600"});
    EXPECT_EQ(errorText([&] { checkSettings(settings); }),
              "Invalid screen size 0 x 600: -width and -height must be at least 1");
    settings = parse({"-height", "-5"});
    EXPECT_THROW(checkSettings(settings), Error);
    EXPECT_NO_THROW(checkSettings(parse({"-width", "1", "-height", "1"})));
}

// Flags take no value, so the -scene after -vsync still reads a.txt. Given as the value of -scene,
// "-vsync" is a file name and leaves verticalSync false.
TEST(CommandLine, VsyncAndWindowTakeNoValue) {
    EXPECT_FALSE(parse({}).verticalSync);
    const StartupSettings settings = parse({"-vsync", "-scene", "a.txt", "-window"});
    EXPECT_TRUE(settings.verticalSync);
    EXPECT_TRUE(settings.windowed);
    EXPECT_EQ(settings.sceneFileName, "a.txt");
    EXPECT_EQ(parse({"-scene", "-vsync"}).sceneFileName, "-vsync"); // a value is taken whatever it is
    EXPECT_FALSE(parse({"-scene", "-vsync"}).verticalSync);
}

// "1/4" splits into index 1 and count 4. Without -shard the count is 1, and 100000 is the largest
// count accepted.
TEST(CommandLine, ShardsAndStartsOfACapture) {
    StartupSettings settings = parse({"-capture", "out.mp4", "-shard", "1/4", "-start", "0.1"});
    EXPECT_EQ(settings.captureDirectory, "out.mp4");
    EXPECT_EQ(captureShard(settings).index, 1);
    EXPECT_EQ(captureShard(settings).count, 4);
    EXPECT_EQ(captureNumbers(settings).startSeconds,
              0.1); // not rounded to float: 0.1 s stays frame 3 at 30 fps
    EXPECT_EQ(captureShard(parse({})).count, 1);
    EXPECT_EQ(captureShard(parse({"-shard", "99999/100000"})).count, 100000);
    // The refused texts cover an index equal to the count, signs, missing or extra parts, a zero
    // count, a leading space and counts over 100000, including one beyond 32 bits. All of them
    // give the same message, which repeats the text as given.
    for (const char* bad : {"4/4", "-1/2", "a/b", "1/", "/2", "1/2/3", "1/0", "0", " 1/2", "0/99999999999",
                            "0/100001", "+1/2"}) {
        settings = parse({"-shard", bad});
        EXPECT_EQ(errorText([&] { checkSettings(settings); }),
                  std::string("Invalid -shard ") + bad +
                      ": write INDEX/COUNT, with COUNT from 1 to 100000 and INDEX from 0 to COUNT - 1");
    }
}

TEST(CommandLine, LiveTakesNoValueAndIsRefusedWithBuildOrCapture) {
    StartupSettings settings = parse({"-live", "-scene", "a.txt"});
    EXPECT_TRUE(settings.live);
    EXPECT_EQ(settings.sceneFileName, "a.txt");
    EXPECT_NO_THROW(checkSettings(settings));
    // The message is printed only if the check fails.
    EXPECT_FALSE(parse({"-scene", "-live"}).live) << "-live as the value of -scene is a file name";

    // Each pair is the arguments and the exact refusal. -live on its own passed the check above.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"-live", "-build", "out"}, "-live cannot be used with -build: the export ends before any file could change"},
        {{"-capture", "frames", "-window", "-live"},
         "-live cannot be used with -capture: the capture ends before any file could change"},
    };
    for (const auto& [arguments, message] : refused) {
        EXPECT_EQ(errorText([&] { checkSettings(parse(arguments)); }), message);
    }
}

TEST(CommandLine, SyncTakesHostAndPortAndIsRefusedWithBuildOrCapture) {
    const StartupSettings settings = parse({"-sync", "127.0.0.1:1338", "-window"});
    EXPECT_EQ(settings.syncAddress, "127.0.0.1:1338");
    EXPECT_NO_THROW(checkSettings(settings));
    // The last two entries are refused for their form alone: "1338" has no host, and port 99999 is
    // above 65535.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"-sync", "127.0.0.1:1338", "-build", "out"},
         "-sync cannot be used with -build: the export ends before an editor could connect"},
        {{"-capture", "frames", "-sync", "127.0.0.1:1338"},
         "-sync cannot be used with -capture: a capture plays the keys of the track file"},
        {{"-sync", "1338"}, "Invalid -sync 1338: write HOST:PORT, such as 127.0.0.1:1338"},
        {{"-sync", "localhost:99999"},
         "Invalid -sync localhost:99999: write HOST:PORT with a port from 1 to 65535, such as "
         "127.0.0.1:1338"},
    };
    // ADD_FAILURE reports a refused case that checkSettings let through; without it, a missing
    // throw would pass unnoticed.
    for (const auto& [arguments, message] : refused) {
        try {
            checkSettings(parse(arguments));
            ADD_FAILURE() << "accepted: " << message;
        } catch (const Error& error) {
            EXPECT_EQ(error.text(), message);
        }
    }
}

TEST(CommandLine, EveryOptionSetsItsOwnSettingAndNoOther) {
    // One run with every value option, so a test fails if any option writes to another option's
    // field. -shard is kept as text, and -fps and -frames are read back through captureNumbers.
    const StartupSettings settings =
        parse({"-events", "e.txt", "-timings", "t.txt", "-shard", "0/2", "-fps", "30", "-frames", "5",
               "-capture", "c", "-build", "b", "-record", "r.txt", "-scene", "s.txt"});
    EXPECT_EQ(settings.eventScript, "e.txt");
    EXPECT_EQ(settings.timingsFile, "t.txt");
    EXPECT_EQ(settings.captureShardText, "0/2");
    EXPECT_EQ(captureNumbers(settings).fps, 30);
    EXPECT_EQ(captureNumbers(settings).frames, 5);
    EXPECT_EQ(settings.captureDirectory, "c");
    EXPECT_EQ(settings.buildOutputName, "b");
    EXPECT_EQ(settings.recordFileName, "r.txt");
    EXPECT_EQ(settings.sceneFileName, "s.txt");
    EXPECT_EQ(captureNumbers(settings).startSeconds, 0) << "only -start sets the start";
    EXPECT_EQ(captureNumbers(parse({"-start", "2.5"})).startSeconds, 2.5);
}

// Capture numbers that atoi or atof would read as something else are refused, naming the range.
TEST(CommandLine, CaptureNumbersAreReadWholeAndRefusedOutsideTheirRange) {
    // Texts that atof or atoi would partly read are refused whole: "10s" would give 10, "0x10" hex
    // 16, and "1e9" fps or "29.97" would be cut down. nan, inf, overflowing 1e400 and the empty
    // text are refused as well.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"-start", "nan"}, "Invalid -start nan: must be a number of seconds from 0 to 1000000"},
        {{"-start", "inf"}, "Invalid -start inf: must be a number of seconds from 0 to 1000000"},
        {{"-start", "1000001"}, "Invalid -start 1000001: must be a number of seconds from 0 to 1000000"},
        {{"-start", "1e400"}, "Invalid -start 1e400: must be a number of seconds from 0 to 1000000"},
        {{"-start", "-1"}, "Invalid -start -1: must be a number of seconds from 0 to 1000000"},
        {{"-start", "0x10"}, "Invalid -start 0x10: must be a number of seconds from 0 to 1000000"},
        {{"-start", "10s"}, "Invalid -start 10s: must be a number of seconds from 0 to 1000000"},
        {{"-start", ""}, "Invalid -start : must be a number of seconds from 0 to 1000000"},
        {{"-fps", "1e9"}, "Invalid -fps 1e9: must be a whole number of frames per second from 1 to 1000"},
        {{"-fps", "0"}, "Invalid -fps 0: must be a whole number of frames per second from 1 to 1000"},
        {{"-fps", "1001"}, "Invalid -fps 1001: must be a whole number of frames per second from 1 to 1000"},
        {{"-fps", "29.97"}, "Invalid -fps 29.97: must be a whole number of frames per second from 1 to 1000"},
        {{"-frames", "99999999999"},
         "Invalid -frames 99999999999: must be a whole number from 0 to 2147483647"},
        {{"-frames", "-3"}, "Invalid -frames -3: must be a whole number from 0 to 2147483647"},
        {{"-frames", "3x"}, "Invalid -frames 3x: must be a whole number from 0 to 2147483647"},
    };
    for (const auto& [arguments, message] : refused) {
        EXPECT_EQ(errorText([&] { checkSettings(parse(arguments)); }), message);
    }
    // The bounds themselves pass: 1e6 seconds, 1000 fps and 0 frames.
    const CaptureNumbers numbers = captureNumbers(parse({"-start", "1e6", "-fps", "1000", "-frames", "0"}));
    EXPECT_EQ(numbers.startSeconds, 1e6);
    EXPECT_EQ(numbers.fps, 1000);
    EXPECT_EQ(numbers.frames, 0);
    EXPECT_EQ(captureNumbers(parse({"-start", ".5"})).startSeconds, 0.5);
    EXPECT_EQ(captureNumbers(parse({"-start", "1.5e1"})).startSeconds, 15);
    // Only the last value is checked. The out-of-range 1e9 is replaced by "024", which reads as
    // decimal 24 and not octal.
    EXPECT_EQ(captureNumbers(parse({"-fps", "1e9", "-fps", "024"})).fps, 24) << "a later occurrence wins";
}

// Unknown arguments are still skipped one by one, and each is named on the warnings stream.
TEST(CommandLine, EverySkippedArgumentIsNamedInOneLine) {
    std::ostringstream warnings;
    // "-frame" is unknown and takes no value, so "2" is skipped as an argument of its own.
    // "-frames" at the end has no value and gets the separate "needs a value" warning.
    StartupSettings settings = parse({"-frame", "2", "--fps", "5", "-capture", "c", "-frames"}, warnings);
    EXPECT_EQ(warnings.str(), "Ignoring unknown option -frame\n"
                              "Ignoring unknown option 2\n"
                              "Ignoring unknown option --fps\n"
                              "Ignoring unknown option 5\n"
                              "Ignoring -frames: it needs a value\n");
    // Without -fps the rate is 60, and frames stays unset.
    EXPECT_EQ(captureNumbers(settings).fps, 60);
    EXPECT_FALSE(captureNumbers(settings).frames);
    EXPECT_EQ(settings.captureDirectory, "c");

    std::ostringstream quiet;
    // Arguments taken as values are never warned about, even when they contain a newline.
    parse({"-scene", "-frame", "-window", "-record", "x\ny.txt"}, quiet);
    EXPECT_EQ(quiet.str(), "") << "values are taken whatever they are";
    std::ostringstream escaped;
    // In the warning the escape character and the newline are written as \x1b and \n, so one
    // skipped argument stays one line.
    parse({"-scene\x1b[2J\n"}, escaped);
    EXPECT_EQ(escaped.str(), "Ignoring unknown option -scene\\x1b[2J\\n\n");
}

// -once and -loop override each other, with Wrap as the default when neither is given. -scene and
// -scenes clear each other, so only the later one stays set.
TEST(CommandLine, PartyOptionsAndTheSceneList) {
    StartupSettings settings = parse({"-aspect", "16:9", "-once", "-scenes", "a.txt;b.txt"});
    EXPECT_EQ(settings.aspect, "16:9");
    EXPECT_EQ(settings.atEnd, TimelineEnd::Once);
    EXPECT_EQ(settings.sceneList, "a.txt;b.txt");
    EXPECT_NO_THROW(checkSettings(settings));
    EXPECT_EQ(parse({}).atEnd, TimelineEnd::Wrap);
    EXPECT_EQ(parse({"-once", "-loop"}).atEnd, TimelineEnd::Loop); // the later one wins
    EXPECT_EQ(parse({"-loop", "-once"}).atEnd, TimelineEnd::Once);
    // -scene and -scenes replace each other.
    settings = parse({"-scenes", "a.txt;b.txt", "-scene", "c.txt"});
    EXPECT_EQ(settings.sceneFileName, "c.txt");
    EXPECT_FALSE(settings.sceneList);
    settings = parse({"-scene", "c.txt", "-scenes", "a.txt"});
    EXPECT_FALSE(settings.sceneFileName);
    EXPECT_EQ(settings.sceneList, "a.txt");

    // An aspect needs a colon and two positive numbers: "16/9" has no colon and "0:9" has a zero.
    for (const char* bad : {"16/9", "0:9", "wide"}) {
        try {
            checkSettings(parse({"-aspect", bad}));
            ADD_FAILURE() << bad << ": no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.text(), std::string("Invalid -aspect ") + bad +
                                        ": write WIDTH:HEIGHT with two positive numbers, for example 16:9");
        }
    }
}

TEST(CommandLine, HelpAndVersionInBothSpellingsWhileOtherUnknownArgumentsAreSkipped) {
    for (const char* help : {"-help", "--help"}) {
        // Help is found between unknown arguments, and the skipping goes on; "--fps" is unknown,
        // so the fps text stays unset.
        const StartupSettings settings = parse({"-frame", "2", help, "--fps", "5"});
        EXPECT_TRUE(settings.showHelp) << help;
        EXPECT_FALSE(settings.showVersion) << help;
        EXPECT_FALSE(settings.captureFpsText) << "--fps is not -fps";
    }
    for (const char* version : {"-version", "--version"}) {
        EXPECT_TRUE(parse({version}).showVersion) << version;
    }
    EXPECT_FALSE(parse({"-scene", "-help"}).showHelp) << "-help as a value is a file name";
    // Only the four exact spellings count; "-h", "-Help" and "help" are skipped.
    EXPECT_FALSE(parse({"-h", "-Help", "help"}).showHelp);

    std::ostringstream usage;
    // The usage text must begin with the given program name, then mention each listed option and
    // the Alt+Enter key.
    writeUsage(usage, "party");
    EXPECT_EQ(usage.str().rfind("Usage: party [OPTION...]\n", 0), 0u);
    for (const char* option :
         {"-scene FILE", "-scenes", "-width N", "-window", "-aspect W:H", "-once", "-loop", "-capture DIR",
          "-help, --help", "-version, --version", "Alt+Enter"}) {
        EXPECT_NE(usage.str().find(option), std::string::npos) << option;
    }
    std::ostringstream version;
    writeVersion(version);
    // The version line is "Vantorel " followed by VANTOREL_VERSION and a newline.
    EXPECT_EQ(version.str(), std::string("Vantorel ") + VANTOREL_VERSION + "\n");
}
