// The attack on -o in a shared sticky folder: another user swaps a folder
// of the path with a link to a folder of root's (renameat2 RENAME_EXCHANGE,
// as fast as it can) while root writes into that path run after run. Run
// as root: output_race TOOL RUNS, in a new folder WORK of its own:
//   WORK/in.csv                the input
//   WORK/private/precious.csv  root's, 0600: must never change
//   WORK/sticky/               1777
//   WORK/sticky/d/             nobody's folder: the one -o names
//   WORK/sticky/l -> private   nobody's link, swapped with d
// Prints one line of figures; exit 0 when nothing outside d was written and
// nothing was left behind in d or in private (or, not as root, skipped), 1
// otherwise, 2 when it could not be set up. The kernel's own link rule
// (protected_symlinks) is not needed and not relied on.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char kPrecious[] = "precious\n";

bool WriteFile(const std::string& path, const char* text, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    const ssize_t n = ::write(fd, text, std::strlen(text));
    ::fchmod(fd, mode);
    ::close(fd);
    return n == static_cast<ssize_t>(std::strlen(text));
}

// The entries of the open folder `fd` other than `keep`; removed.
int Strays(int fd, const char* keep)
{
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) return 0;
    int found = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..") || !std::strcmp(entry->d_name, keep))
            continue;
        ++found;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
    return found;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "output_race: %s: %s\n", what, std::strerror(errno));
    return 2;
}

int Attack(const std::string& tool, const std::string& work, long runs);

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: output_race TOOL RUNS\n");
        return 2;
    }
    if (::geteuid() != 0) {
        std::printf("skipped: the attack needs root and the user nobody\n");
        return 0;
    }
    char work[] = "/tmp/ambimint-race.XXXXXX";
    if (!::mkdtemp(work) || ::chmod(work, 0755) != 0) return Fail("mkdtemp");
    char tool[PATH_MAX];
    if (!::realpath(argv[1], tool)) return Fail(argv[1]);
    const int status = Attack(tool, work, std::strtol(argv[2], nullptr, 10));
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return status;
}

namespace {

int Attack(const std::string& tool, const std::string& work, long runs)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return Fail("no user nobody");
    const std::string privateDir = work + "/private", sticky = work + "/sticky";
    if (::mkdir(privateDir.c_str(), 0700) != 0 || ::mkdir(sticky.c_str(), 0777) != 0 ||
        ::chmod(sticky.c_str(), 01777) != 0)
        return Fail("mkdir");
    if (!WriteFile(privateDir + "/precious.csv", kPrecious, 0600) || !WriteFile(work + "/in.csv", "a\n1\n", 0644))
        return Fail("write");
    const int privateFd = ::open(privateDir.c_str(), O_RDONLY | O_DIRECTORY);
    struct stat precious;
    if (privateFd < 0 || ::fstatat(privateFd, "precious.csv", &precious, 0) != 0) return Fail("private");

    // The attacker's counter of swaps, shared with it.
    auto* swaps = static_cast<std::atomic<long>*>(
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (swaps == MAP_FAILED) return Fail("mmap");
    new (swaps) std::atomic<long>(0);
    int ready[2];
    if (::pipe(ready) != 0) return Fail("pipe");
    const pid_t attacker = ::fork();
    if (attacker < 0) return Fail("fork");
    if (attacker == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) std::_Exit(2);
        const std::string d = sticky + "/d", l = sticky + "/l";
        if (::mkdir(d.c_str(), 0777) != 0 || ::chmod(d.c_str(), 0777) != 0 ||
            ::symlink(privateDir.c_str(), l.c_str()) != 0)
            std::_Exit(2);
        ::close(ready[0]);
        ::close(ready[1]);
        for (;;) {
            if (::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE) == 0) swaps->fetch_add(1);
        }
    }
    ::close(ready[1]);
    char byte;
    (void)::read(ready[0], &byte, 1);  // the attacker's layout is there
    ::close(ready[0]);
    // The folder -o names, whatever name it has at a given moment.
    int named = -1;
    for (int attempt = 0; attempt < 100000 && named < 0; ++attempt)
        named = ::open((work + (attempt % 2 ? "/sticky/l" : "/sticky/d")).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (named < 0) {
        ::kill(attacker, SIGKILL);
        return Fail("the attacker's folder");
    }

    const std::string out = "sticky/d/precious.csv";
    const char* args[] = {tool.c_str(), "--csv", "--decimal-symbol", ".",      "--amount", "a", "--from", "EUR", "--to",
                          "DEM",        "-o",    out.c_str(),        "in.csv", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::chdir(work.c_str()) != 0) return Fail("chdir");
    long wrong = 0, widened = 0, leftInPrivate = 0, leftInNamed = 0, written = 0, refused = 0;
    for (long run = 0; run < runs; ++run) {
        pid_t child;
        if (posix_spawn(&child, tool.c_str(), &actions, nullptr, const_cast<char**>(args), environ) != 0) {
            ::kill(attacker, SIGKILL);
            return Fail("spawn");
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++written;
        else
            ++refused;
        struct stat now;
        char text[64] = {};
        const int fd = ::openat(privateFd, "precious.csv", O_RDONLY | O_NOFOLLOW);
        const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
        const bool same = fd >= 0 && ::fstat(fd, &now) == 0 && now.st_ino == precious.st_ino &&
                          (now.st_mode & 07777) == 0600 && n == static_cast<ssize_t>(sizeof kPrecious - 1) &&
                          std::memcmp(text, kPrecious, sizeof kPrecious - 1) == 0;
        if (fd >= 0) ::close(fd);
        if (!same) {
            ++wrong;
            if (fd >= 0 && (now.st_mode & 0044) != 0) ++widened;
            ::unlinkat(privateFd, "precious.csv", 0);
            const int again = ::openat(privateFd, "precious.csv", O_WRONLY | O_CREAT | O_EXCL, 0600);
            (void)!::write(again, kPrecious, sizeof kPrecious - 1);
            ::fstat(again, &precious);
            ::close(again);
        }
        leftInPrivate += Strays(privateFd, "precious.csv");
        leftInNamed += Strays(named, "precious.csv");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
    std::printf(
        "runs %ld written %ld refused %ld swaps %ld; replaced outside the named folder %ld (widened %ld); "
        "left in that folder %ld; left in the named folder %ld\n",
        runs, written, refused, swaps->load(), wrong, widened, leftInPrivate, leftInNamed);
    return wrong == 0 && leftInPrivate == 0 && leftInNamed == 0 && swaps->load() > 0 ? 0 : 1;
}

}  // namespace
