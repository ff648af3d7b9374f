// OutputFile: a file appears under its name only when it is complete, and a
// failed or abandoned one leaves the name as it was.

#include "io/output_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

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

// Reads the whole file as bytes; callers check with fs::exists first where the file may be absent,
// so an empty result is never mistaken for a missing file.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of this statement and the text
// is on disk before the next line runs.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted so that comparisons with Names lists do not depend on the order in which the directory is
// listed.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

TEST(OutputFile, TheFileAppearsUnderItsNameOnlyOnceClosed) {
    // Run once with no file at the name and once over an older file, which must keep its contents
    // until close.
    for (const bool olderFile : {false, true}) {
        TempDir dir;
        const fs::path path = dir.path / "out.wav";
        if (olderFile) writeText(path, "older");
        OutputFile file(path.string());
        ASSERT_TRUE(file.open()) << file.failure("cannot create");
        std::fputs("complete", file.stream());
        // Flushed so that the bytes really reach the file being written; the name must still be
        // untouched even then.
        std::fflush(file.stream());
        EXPECT_EQ(fs::exists(path) ? readText(path) : "(none)", olderFile ? "older" : "(none)")
            << "the name is untouched while the file is written";
        EXPECT_EQ(fs::path(file.writtenPath()).parent_path(), dir.path)
            << "written beside it: the rename is one step";
        // The file being written, plus the older file when there is one.
        EXPECT_EQ(namesIn(dir.path).size(), olderFile ? 2u : 1u);

        // Only close puts the written file under the name, replacing any older file there.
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
            // Either path must remove the file being written: an explicit discard, or the
            // destructor alone when the object goes out of scope unclosed.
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
    // The directory "no" does not exist, so creation fails; the message is the given words, the
    // path asked for, then the system's error text.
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
    // Permissions other than the usual defaults (owner read and write, group read), so a file that
    // simply took new defaults is caught.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative link target, resolved from the link's own directory.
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

TEST(OutputFile, SymbolicLinksAreFollowedToTheFileTheyNameExistingOrNot) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name, target
        bool olderTarget;
    };
    const Case cases[] = {
        {"a link to a file", {{"link.wav", "target.wav"}}, true},
        {"a dangling link", {{"link.wav", "target.wav"}}, false},
        {"a chain of links, dangling at its end",
         {{"link.wav", "middle.wav"}, {"middle.wav", "sub/target.wav"}},
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directory(dir.path / "sub");
        // Each link target is relative to dir, so "sub/target.wav" names a file inside the created
        // sub directory.
        for (const auto& [name, target] : c.links) fs::create_symlink(target, dir.path / name);
        // The last link in the chain names the file that should finally hold the data.
        const fs::path target = dir.path / c.links.back().second;
        if (c.olderTarget) writeText(target, "older");

        OutputFile file((dir.path / "link.wav").string());
        ASSERT_TRUE(file.open()) << c.what << ": " << file.failure("cannot create");
        // The file is written in the final target's directory, not the link's, so the rename at
        // close stays within one directory.
        EXPECT_EQ(fs::path(file.writtenPath()).parent_path(), target.parent_path())
            << c.what << ": written beside the file the links name";
        std::fputs("newer", file.stream());
        ASSERT_TRUE(file.close()) << c.what << ": " << file.failure("cannot write");

        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path / link.first)) << c.what << ": " << link.first;
        }
        // symlink_status looks at the target itself, proving it became a plain file and no link
        // was written over it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.what;
        EXPECT_EQ(readText(target), "newer") << c.what;
    }
}

TEST(OutputFile, ALoopOfLinksIsRefused) {
    TempDir dir;
    fs::create_symlink("b.wav", dir.path / "a.wav");
    fs::create_symlink("a.wav", dir.path / "b.wav");
    const std::string path = (dir.path / "a.wav").string();
    OutputFile file(path);
    EXPECT_FALSE(file.open());
    EXPECT_EQ(file.failure("cannot create"),
              "cannot create " + path + ": Too many levels of symbolic links");
    // Nothing new is created; only the two links remain.
    EXPECT_EQ(namesIn(dir.path), (Names{"a.wav", "b.wav"}));
}

TEST(OutputFile, AnyNameTheFileSystemTakesWorksHoweverLong) {
    // The longest file name this file system takes, in bytes.
    const size_t maxName = size_t(pathconf(fs::temp_directory_path().c_str(), _PC_NAME_MAX));
    // The temporary name would pass the limit from some 245 bytes on; a name
    // of multi-byte characters must not be cut inside one.
    for (const size_t length : {maxName - 20, maxName - 9, maxName - 1, maxName}) {
        for (const bool multiByte : {false, true}) {
            std::string name;
            while (name.size() + 6 <= length) name += multiByte ? "\u00e9" : "xx";
            // Two bytes are added per pass while they still leave room for ".wav", then 'y' fills
            // the rest; for length 255 the pass loop stops at 250 bytes, one 'y' makes 251, and
            // ".wav" makes 255.
            name.append(length - 4 - name.size(), 'y');
            name += ".wav";
            TempDir dir;
            OutputFile file((dir.path / name).string());
            ASSERT_TRUE(file.open()) << length << " bytes: " << file.failure("cannot create");
            const std::string written = fs::path(file.writtenPath()).filename().string();
            EXPECT_LE(written.size(), maxName);
            // The written name keeps a prefix of the name before ".part-"; when ".part-" is
            // absent, find gives npos and the whole name counts.
            const size_t kept = std::min(written.find(".part-"), name.size());
            EXPECT_EQ(written.substr(0, kept), name.substr(0, kept));
            // The first byte dropped must not be a UTF-8 continuation byte (10xxxxxx), so no
            // character is split.
            EXPECT_TRUE(kept == name.size() ||
                        (static_cast<unsigned char>(name[kept]) & 0xC0) != 0x80)
                << "cut inside a character: " << written;
            std::fputs("complete", file.stream());
            ASSERT_TRUE(file.close()) << length << " bytes: " << file.failure("cannot write");
            EXPECT_EQ(namesIn(dir.path), Names{name}) << length << " bytes";
        }
    }
}

TEST(OutputFile, ANameTooLongForTheFileSystemIsRefusedAtOpen) {
    // Found at open, before anything is rendered, not by the rename at close.
    const size_t maxName = size_t(pathconf(fs::temp_directory_path().c_str(), _PC_NAME_MAX));
    TempDir dir;
    // maxName - 3 bytes plus ".wav" is maxName + 1 bytes, one over the limit.
    const std::string name = std::string(maxName - 3, 'x') + ".wav";
    OutputFile file((dir.path / name).string());
    EXPECT_FALSE(file.open());
    EXPECT_EQ(file.failure("cannot create"),
              "cannot create " + (dir.path / name).string() + ": File name too long");
    EXPECT_TRUE(namesIn(dir.path).empty());
}

TEST(OutputFile, ADeviceIsWrittenInPlace) {
    OutputFile file("/dev/null");
    ASSERT_TRUE(file.open()) << file.failure("cannot create");
    // A device gets no file beside it: it is opened and written under its own name.
    EXPECT_EQ(file.writtenPath(), "/dev/null");
    std::fputs("gone", file.stream());
    EXPECT_TRUE(file.close()) << file.failure("cannot write");
    // Still a character device afterwards, so no rename put a regular file in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

#endif

}  // namespace
}  // namespace Orv
