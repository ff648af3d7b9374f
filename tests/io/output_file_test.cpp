// OutputFile: a file appears under its name only when it is complete, and a
// failed or abandoned one leaves the name as it was.

#include "io/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace Orv {
namespace {

namespace fs = std::filesystem;
using Testing::TempDir;

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

TEST(OutputFile, TheFileAppearsUnderItsNameOnlyOnceClosed) {
    for (const bool olderFile : {false, true}) {
        TempDir dir;
        const fs::path path = dir.path / "out.wav";
        if (olderFile) writeText(path, "older");
        OutputFile file(path.string());
        ASSERT_TRUE(file.open()) << file.failure("cannot create");
        std::fputs("complete", file.stream());
        std::fflush(file.stream());
        EXPECT_EQ(fs::exists(path) ? readText(path) : "(none)", olderFile ? "older" : "(none)")
            << "the name is untouched while the file is written";
        EXPECT_EQ(fs::path(file.writtenPath()).parent_path(), dir.path)
            << "written beside it: the rename is one step";
        EXPECT_EQ(namesIn(dir.path).size(), olderFile ? 2u : 1u);

        ASSERT_TRUE(file.close()) << file.failure("cannot write");
        EXPECT_EQ(readText(path), "complete");
        EXPECT_EQ(namesIn(dir.path), Names{"out.wav"}) << "no temporary file is left";
    }
}

TEST(OutputFile, AFileNotClosedLeavesNothingNewBehind) {
    struct Case {
        const char* what;
        bool olderFile;
        bool discard;  // else the object just goes, as when an exception passes
    };
    const Case cases[] = {
        {"discarded", false, true},
        {"discarded, over an older file", true, true},
        {"destroyed", false, false},
        {"destroyed, over an older file", true, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = dir.path / "out.wav";
        if (c.olderFile) writeText(path, "older");
        {
            OutputFile file(path.string());
            ASSERT_TRUE(file.open()) << c.what;
            std::fputs("half", file.stream());
            if (c.discard) file.discard();
        }
        EXPECT_EQ(namesIn(dir.path), c.olderFile ? Names{"out.wav"} : Names{}) << c.what;
        if (c.olderFile) {
            EXPECT_EQ(readText(path), "older") << c.what;
        }
    }
}

TEST(OutputFile, AFileThatCannotBeCreatedSaysWhyUnderItsOwnName) {
    TempDir dir;
    const std::string path = (dir.path / "no" / "out.wav").string();
    OutputFile file(path);
    EXPECT_FALSE(file.open());
    EXPECT_EQ(file.failure("cannot create"),
              "cannot create " + path + ": No such file or directory");
}

#ifndef _WIN32

TEST(OutputFile, AReplacedFileKeepsItsPermissionsAndALinkKeepsPointingAtIt) {
    TempDir dir;
    const fs::path target = dir.path / "target.wav";
    const fs::path link = dir.path / "link.wav";
    writeText(target, "older");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("target.wav", link);

    OutputFile file(link.string());
    ASSERT_TRUE(file.open()) << file.failure("cannot create");
    std::fputs("newer", file.stream());
    ASSERT_TRUE(file.close()) << file.failure("cannot write");

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readText(target), "newer");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(dir.path), (Names{"link.wav", "target.wav"}));
}

TEST(OutputFile, ADeviceIsWrittenInPlace) {
    OutputFile file("/dev/null");
    ASSERT_TRUE(file.open()) << file.failure("cannot create");
    EXPECT_EQ(file.writtenPath(), "/dev/null");
    std::fputs("gone", file.stream());
    EXPECT_TRUE(file.close()) << file.failure("cannot write");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

#endif

}  // namespace
}  // namespace Orv
