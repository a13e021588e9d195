#include "cli/platform.h"
#include "cli/atomic_file.h"
#include "cli/output_target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ambimint {
namespace {

namespace fs = std::filesystem;

class PlatformFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("ambimint-platform-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The path of a file in the folder, as the UTF-8 text a command line gives.
    std::string Utf8Path(const std::u8string& name) const
    {
        const std::u8string text = (folder_ / name).u8string();
        return std::string(text.begin(), text.end());
    }
    fs::path PathOf(const std::u8string& name) const { return folder_ / name; }

    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
};

TEST_F(PlatformFileTest, ReplacesAnExistingFileOrMakesANewOne)
{
    for (const bool destinationExists : {true, false}) {
        Write(PathOf(u8"out.tsv.tmp"), "new\n");
        if (destinationExists) Write(PathOf(u8"out.tsv"), "old contents, longer\n");
        ASSERT_TRUE(ReplaceFile(Utf8Path(u8"out.tsv.tmp"), Utf8Path(u8"out.tsv"))) << destinationExists;
        EXPECT_EQ(Read(PathOf(u8"out.tsv")), "new\n");
        EXPECT_FALSE(fs::exists(PathOf(u8"out.tsv.tmp")));
        fs::remove(PathOf(u8"out.tsv"));
    }
}

TEST_F(PlatformFileTest, NonAsciiNamesAreUtf8)
{
    Write(PathOf(u8"Gr\u00FC\u00DFe \u20AC.tmp"), "new\n");
    Write(PathOf(u8"Gr\u00FC\u00DFe \u20AC.tsv"), "old\n");
    ASSERT_TRUE(ReplaceFile(Utf8Path(u8"Gr\u00FC\u00DFe \u20AC.tmp"), Utf8Path(u8"Gr\u00FC\u00DFe \u20AC.tsv")));
    EXPECT_EQ(Read(PathOf(u8"Gr\u00FC\u00DFe \u20AC.tsv")), "new\n");
    EXPECT_FALSE(fs::exists(PathOf(u8"Gr\u00FC\u00DFe \u20AC.tmp")));
}

TEST_F(PlatformFileTest, AMissingSourceLeavesTheDestination)
{
    Write(PathOf(u8"out.tsv"), "old\n");
    errno = 0;
    EXPECT_FALSE(ReplaceFile(Utf8Path(u8"missing.tmp"), Utf8Path(u8"out.tsv")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Read(PathOf(u8"out.tsv")), "old\n");
}

TEST_F(PlatformFileTest, IsSameFileLooksAtTheFileNotTheName)
{
    Write(PathOf(u8"b.csv"), "other\n");
    std::FILE* file = std::fopen(Utf8Path(u8"a.csv").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(std::fputs("a\n", file), 0);
    EXPECT_TRUE(FlushToDisk(file));
    const struct {
        const char* probe;
        std::string path;
        bool same;
    } cases[] = {
        {"the name it was opened by", Utf8Path(u8"a.csv"), true},
        {"another spelling", Utf8Path(u8"sub/../a.csv"), true},
        {"another file", Utf8Path(u8"b.csv"), false},
        {"no such file", Utf8Path(u8"c.csv"), false},
        {"a folder", Utf8Path(u8""), false},
#ifdef _WIN32
        {"another case", Utf8Path(u8"A.CSV"), true},
#endif
    };
    fs::create_directories(PathOf(u8"sub"));
    for (const auto& c : cases) EXPECT_EQ(IsSameFile(file, c.path), c.same) << c.probe;
    std::fclose(file);
}

TEST_F(PlatformFileTest, TemporaryFilesAreNewAndRemovableWhileOpen)
{
    std::string first = Utf8Path(u8".out.csv.XXXXXX"), second = first;
    std::FILE* a = CreateTemporaryFile(first);
    std::FILE* b = CreateTemporaryFile(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, first.size() - 6), Utf8Path(u8".out.csv."));
    EXPECT_NE(first.substr(first.size() - 6), "XXXXXX");
    EXPECT_GE(std::fputs("a\r\n\x1A\n", a), 0) << "bytes pass unchanged";
    EXPECT_TRUE(FlushToDisk(a));
    std::fclose(a);
    EXPECT_EQ(Read(fs::path(std::u8string(first.begin(), first.end()))), "a\r\n\x1A\n");
    EXPECT_EQ(std::remove(second.c_str()), 0) << "an interrupted run removes its open temporary file";
    std::fclose(b);  // Windows may keep the name until the last handle closes
    EXPECT_FALSE(fs::exists(fs::path(std::u8string(second.begin(), second.end()))));

    std::string noPattern = Utf8Path(u8".out.csv");
    errno = 0;
    EXPECT_EQ(CreateTemporaryFile(noPattern), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

#ifndef _WIN32
// Where -o ends up, link by link, without the kernel following anything.
TEST_F(PlatformFileTest, OutputPathsAreFollowedLinkByLink)
{
    const std::string f = folder_.string();
    fs::create_directories(folder_ / "data");
    Write(folder_ / "data" / "old.csv", "old\n");
    fs::create_symlink("data/old.csv", folder_ / "relative");
    fs::create_symlink(folder_ / "data", folder_ / "folder");
    fs::create_symlink("loop", folder_ / "loop");
    fs::create_symlink("missing/new.csv", folder_ / "dangling");
    struct Case {
        std::string path;
        bool ok;
        OutputPath::Kind kind;
        std::string target;  // or the errno's name
        int error;
    };
    using K = OutputPath::Kind;
    const Case cases[] = {
        {f + "/data/new.csv", true, K::Missing, f + "/data/new.csv", 0},
        {f + "/relative", true, K::Regular, f + "/data/old.csv", 0},
        {f + "/folder/../data/./old.csv", true, K::Regular, f + "/data/old.csv", 0},
        {f + "/folder/new.csv", true, K::Missing, f + "/data/new.csv", 0},
        {f + "/loop", false, K::Missing, "", ELOOP},
        {f + "/dangling", false, K::Missing, "", ENOENT},
        {f + "/data/old.csv/x", false, K::Missing, "", ENOTDIR},
        {f + "/folder", false, K::Missing, "", EISDIR},
        {f + "/data/..", false, K::Missing, "", EISDIR},
        {"/dev/stdout", true, K::Descriptor, "", 0},
        {"/dev/fd/2", true, K::Descriptor, "", 0},
        {"/dev/full", true, K::Stream, "/dev/full", 0},
    };
    for (const Case& c : cases) {
        OutputPath resolved;
        errno = 0;
        const bool ok = ResolveOutputPath(c.path, resolved);
        ASSERT_EQ(ok, c.ok) << c.path << ": " << std::strerror(errno);
        if (!ok) {
            EXPECT_EQ(errno, c.error) << c.path;
            continue;
        }
        EXPECT_EQ(resolved.kind, c.kind) << c.path;
        if (c.kind == K::Descriptor)
            EXPECT_EQ(resolved.descriptor, c.path == "/dev/stdout" ? 1 : 2);
        else
            EXPECT_EQ(resolved.path, c.target) << c.path;
    }
    // A relative path starts from the working folder.
    const fs::path before = fs::current_path();
    fs::current_path(folder_ / "data");
    OutputPath resolved;
    EXPECT_TRUE(ResolveOutputPath("../relative", resolved));
    fs::current_path(before);
    EXPECT_EQ(resolved.path, fs::canonical(folder_ / "data" / "old.csv").string());
}

// What is at the name when the replacement is made is replaced, never what
// it points to: a link put there after the walk is itself replaced, and the
// new file gets the mode of a new file, not the link's 0777.
TEST_F(PlatformFileTest, ALinkAtTheNameIsReplacedNotFollowed)
{
    Write(folder_ / "elsewhere.csv", "precious\n");
    fs::permissions(folder_ / "elsewhere.csv", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(folder_ / "elsewhere.csv", folder_ / "out.csv");
    const int folder = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const mode_t mask = ::umask(022);
    AtomicFile file;
    ASSERT_TRUE(file.Open(folder, "out.csv")) << std::strerror(errno);
    ::close(folder);  // the file keeps a folder of its own
    std::fputs("new\n", file.file());
    ASSERT_TRUE(file.Commit()) << std::strerror(errno);
    ::umask(mask);
    EXPECT_FALSE(fs::is_symlink(folder_ / "out.csv"));
    EXPECT_EQ(Read(folder_ / "out.csv"), "new\n");
    EXPECT_EQ(fs::status(folder_ / "out.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Read(folder_ / "elsewhere.csv"), "precious\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2) << "nothing beside them";
}

// The link rule of a shared folder, as root with links of nobody's: a chain
// of links in a folder of each mode and owner, with one link of the chain
// (the first or the last) owned by someone else, ends at root's file, is
// refused, or is too long.
TEST_F(PlatformFileTest, LinkRulesByFolderModeOwnerAndChainLength)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give links and folders to nobody";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t root = 0, other = nobody->pw_uid;
    enum Outcome { Followed, Refused, TooLong };
    struct Case {
        mode_t folderMode;
        uid_t folderOwner;
        uid_t plantedBy;
        int links;
        bool plantedLast;  // else the first of the chain
        Outcome outcome;
    };
    const Case cases[] = {
        {01755, root, other, 1, false, Followed},   // sticky alone: not shared
        {01775, root, other, 1, false, Followed},   // sticky and group-writable: not shared
        {00777, root, other, 1, false, Followed},   // world-writable alone: not shared
        {01777, root, other, 1, false, Refused},    // both: another user's link
        {01777, root, root, 1, false, Followed},    // the follower's own
        {01777, other, other, 1, false, Followed},  // the folder owner's
        {01777, other, root, 1, false, Followed},   // the follower's, in another's folder
        {01777, root, other, 39, true, Refused},    // reached through root's own links
        {01777, root, other, 40, false, Refused},  {01777, root, root, 39, false, Followed},
        {01777, root, root, 40, true, Followed},  // the kernel's limit
        {01777, root, root, 41, false, TooLong},   {00777, root, other, 40, true, Followed},
        {00777, root, other, 41, true, TooLong},
    };
    fs::create_directories(folder_ / "private");
    Write(folder_ / "private" / "target.csv", "precious\n");
    const std::string target = (folder_ / "private" / "target.csv").string();
    int index = 0;
    for (const Case& c : cases) {
        const fs::path shared = folder_ / ("shared" + std::to_string(index++));
        fs::create_directories(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner == root ? 0 : nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        for (int i = 1; i <= c.links; ++i) {
            const fs::path link = shared / ("l" + std::to_string(i));
            const std::string next = i == c.links ? target : "l" + std::to_string(i + 1);
            ASSERT_EQ(::symlink(next.c_str(), link.c_str()), 0);
            const bool planted = i == (c.plantedLast ? c.links : 1);
            if (planted) {
                ASSERT_EQ(::lchown(link.c_str(), c.plantedBy, c.plantedBy == root ? 0 : nobody->pw_gid), 0);
            }
        }
        const std::string what = shared.string() + " mode " + std::to_string(c.folderMode) + ", " +
                                 std::to_string(c.links) + " links, planted by " + std::to_string(c.plantedBy);
        OutputPath resolved;
        errno = 0;
        const bool ok = ResolveOutputPath((shared / "l1").string(), resolved);
        switch (c.outcome) {
        case Followed:
            ASSERT_TRUE(ok) << what << ": " << std::strerror(errno);
            EXPECT_EQ(resolved.kind, OutputPath::Kind::Regular) << what;
            EXPECT_EQ(resolved.path, target) << what;
            break;
        case Refused:
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(errno, EACCES) << what;
            EXPECT_TRUE(resolved.refusedLink) << what;
            EXPECT_EQ(resolved.refusedLinkPath, (shared / ("l" + std::to_string(c.plantedLast ? c.links : 1))).string())
                << what;
            break;
        case TooLong:
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(errno, ELOOP) << what;
            EXPECT_FALSE(resolved.refusedLink) << what;
            break;
        }
    }
    EXPECT_EQ(Read(folder_ / "private" / "target.csv"), "precious\n");
}
#endif

}  // namespace
}  // namespace ambimint
