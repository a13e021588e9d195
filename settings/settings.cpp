#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/inifile.h"
#include "settings/settingtext.h"

namespace ambimint {
namespace {

QString ConfigDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

std::string Quoted(const char* what, const QString& name)
{
    return std::string(what) + " '" + name.toStdString() + "'";
}

QString Key(const QString& section, const QString& name) { return section + QLatin1Char('/') + name; }

}  // namespace

SettingsStore::SettingsStore(QString fileName) : fileName_(std::move(fileName)) {}
SettingsStore::~SettingsStore() = default;

QString SettingsStore::FileFor(const QString& path)
{
    Q_UNUSED(path);  // the key "Software" is the per-user configuration folder here
    return ConfigDirectory() + QStringLiteral("/ambimint.ini");
}

namespace {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

bool WriteAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= n;
    }
    return true;
}

// Up to `limit` bytes from the descriptor's position; nothing on an error.
std::optional<QByteArray> ReadUpTo(int fd, qsizetype limit)
{
    QByteArray content;
    char buffer[65536];
    while (content.size() < limit) {
        const qsizetype want = std::min<qsizetype>(sizeof buffer, limit - content.size());
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(want));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        content.append(buffer, n);
    }
    return content;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// QSettings keeps one parsed copy of each file name per process and serves
// it again while size and time look the same. So QSettings only ever reads
// a private copy of the file, in memory under a /proc name that comes back
// with its descriptor number, stamped with a time of its own, and never
// writes: this store changes the file's lines itself and moves whole files.
// Nothing of the copy outlives the process, however it ends.
class ParsedIni {
public:
    explicit ParsedIni(const QByteArray& content)
    {
        const QByteArray text = ForQSettings(content);
        copy_ = Descriptor(::memfd_create("ambimint-settings", MFD_CLOEXEC));
        if (!copy_) {
            const QByteArray temp = QFile::encodeName(QDir::tempPath());
            copy_ = Descriptor(::open(temp.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        }
        static std::atomic<long> stamps{0};
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000L + ++stamps, 0}};
        if (!copy_ || !WriteAll(copy_.get(), text) || ::futimens(copy_.get(), times) != 0) return;
        const std::string name = ProcName(copy_.get());
        if (::access(name.c_str(), R_OK) != 0) return;  // no /proc to read it through
        settings_ = std::make_unique<QSettings>(QString::fromStdString(name), QSettings::IniFormat);
        settings_->allKeys();  // QSettings parses a section, and finds its errors, only when asked
    }
    // Whether QSettings could read the copy at all.
    bool copied() const { return settings_ != nullptr; }
    // Read in full, with no line QSettings calls an error.
    bool clean() const { return copied() && settings_->status() == QSettings::NoError; }
    const QSettings& settings() const { return *settings_; }
    QVariantMap values() const
    {
        QVariantMap map;
        for (const QString& key : settings_->allKeys()) map.insert(key, settings_->value(key));
        return map;
    }

private:
    Descriptor copy_;  // outlives settings_, which reads it once more as it goes
    std::unique_ptr<QSettings> settings_;
};

// The kernel's rule for links in shared folders, applied whatever the
// machine's protected_symlinks says: in a sticky world-writable folder a
// link is followed only when it belongs to this process's user or to the
// folder's owner.
bool MayFollow(const struct stat& folder, const struct stat& link)
{
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

constexpr int kMaxLinks = 40;  // the kernel's own limit

// Where the settings file lies: its folder, held open, and its name in it.
struct Place {
    Descriptor folder;  // O_PATH
    std::string name;
    bool throughLink = false;  // the file's own name led through a link
};

enum class Walk { Found, NoFolder, Refused, Failed };

// Walks `path` one name at a time from a folder descriptor, reading each
// link itself, so that nothing another user swaps in between two steps is
// followed. With `create`, missing folders are made on the way.
Walk Locate(const QString& path, bool create, Place& place)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::deque<std::string> names;
    for (const QByteArray& part : encoded.split('/'))
        if (!part.isEmpty()) names.emplace_back(part.constData(), static_cast<size_t>(part.size()));
    Descriptor folder(::open(encoded.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return Walk::Failed;
    int links = 0;
    int made = 0;
    bool throughLink = false;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        if (name == "." || name == "..") {
            if (last) return Walk::Failed;  // names a folder, not a file
            if (name == "..") folder = Descriptor(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!folder) return Walk::NoFolder;
            continue;
        }
        struct stat entry;
        const bool exists = ::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && (errno != ENOENT || !last)) {
            if (errno != ENOENT || !create || ++made > 100) return Walk::NoFolder;
            if (::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return Walk::NoFolder;
            names.push_front(name);  // made: now step into it
            continue;
        }
        if (exists && S_ISLNK(entry.st_mode)) {
            struct stat holder;
            if (++links > kMaxLinks || ::fstat(folder.get(), &holder) != 0) return Walk::Failed;
            if (!MayFollow(holder, entry)) return Walk::Refused;
            std::string target(static_cast<size_t>(entry.st_size) + 1, '\0');
            const ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<size_t>(length) >= target.size()) return Walk::Failed;
            target.resize(static_cast<size_t>(length));
            throughLink = throughLink || last;
            std::deque<std::string> parts;
            for (size_t start = 0; start < target.size();) {
                const size_t slash = std::min(target.find('/', start), target.size());
                if (slash > start) parts.push_back(target.substr(start, slash - start));
                start = slash + 1;
            }
            if (parts.empty()) return Walk::Failed;  // "/" names a folder
            names.insert(names.begin(), parts.begin(), parts.end());
            if (target[0] == '/') folder = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!folder) return Walk::Failed;
            continue;
        }
        if (last) {
            place.folder = std::move(folder);
            place.name = name;
            place.throughLink = throughLink;
            return Walk::Found;
        }
        if (!S_ISDIR(entry.st_mode)) return Walk::NoFolder;
        folder = Descriptor(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) return Walk::NoFolder;
    }
    return Walk::Failed;  // an empty path
}

// Writers of the same folder take turns on an advisory lock of the folder
// itself: no lock file is made, and a writer that dies releases it.
class FolderLock {
public:
    explicit FolderLock(int folder) : fd_(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (!fd_) return;
        int status;
        do status = ::flock(fd_.get(), LOCK_EX);
        while (status != 0 && errno == EINTR);
        held_ = status == 0;
    }
    // Where the folder takes no locks (some network file systems) writers
    // go on without, as they did before.
    bool held() const { return held_; }

private:
    Descriptor fd_;  // closing it releases the lock
    bool held_ = false;
};

std::string NewFilePrefix(const std::string& target) { return target + ".new-"; }
constexpr size_t kNewFileSuffix = 6;

std::string NewFileName(const std::string& target)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = NewFilePrefix(target);
    for (size_t i = 0; i < kNewFileSuffix; ++i) name += kLetters[QRandomGenerator::global()->bounded(62)];
    return name;
}

// A lock file of an earlier version of this store, "PID\nNAME\nHOST\n",
// whose process on this machine is gone.
bool IsDeadLock(int folder, const std::string& name)
{
    const Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
    const std::optional<QByteArray> content = ReadUpTo(fd.get(), 4096);
    if (!content) return false;
    const QList<QByteArray> lines = content->split('\n');
    char host[HOST_NAME_MAX + 1] = {};
    if (lines.size() < 3 || ::gethostname(host, sizeof host - 1) != 0 || lines[2] != QByteArray(host)) return false;
    bool ok = false;
    const long pid = lines[0].toLong(&ok);
    return ok && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// What a writer killed in mid-write left behind: its named new file, and
// the lock file earlier versions of this store made. Only this user's, and
// only while holding the folder lock, so none of it is a live writer's.
void RemoveLeftovers(int folder, const std::string& target)
{
    DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return;
    const std::string prefix = NewFilePrefix(target);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info;
        if (name.size() == prefix.size() + kNewFileSuffix && name.compare(0, prefix.size(), prefix) == 0 &&
            ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(listing);
    const std::string oldLock = target + ".lock";
    if (IsDeadLock(folder, oldLock)) ::unlinkat(folder, oldLock.c_str(), 0);
}

// The next settings file, made beside the current one and put in its place
// in one rename: a reader sees the old file or the new one, never part of
// either. Unnamed (O_TMPFILE) until the moment before the rename, so that a
// writer killed on the way leaves nothing; where the folder's file system
// cannot make unnamed files, named "<file>.new-XXXXXX" and removed by the
// next start or write.
class NewFile {
public:
    NewFile(int folder, std::string target) : folder_(folder), target_(std::move(target))
    {
        fd_ = Descriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
        for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
            name_ = NewFileName(target_);
            fd_ = Descriptor(
                ::openat(folder_, name_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd_ && errno != EEXIST) break;
        }
        if (!fd_) name_.clear();
    }
    ~NewFile()
    {
        if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool opened() const { return static_cast<bool>(fd_); }

    // Writes `content` and puts the file in the target's place, with the
    // owner, group and mode of `like` where there is one.
    bool Commit(const QByteArray& content, const struct stat* like)
    {
        if (!fd_ || !WriteAll(fd_.get(), content)) return false;
        if (like) {
            mode_t mode = like->st_mode & 07777;
            // Root keeps a user's file the user's; whoever may not give the
            // file its owner and group back must not hand on their set-id bits.
            if ((like->st_uid != ::geteuid() || like->st_gid != ::getegid()) &&
                ::fchown(fd_.get(), like->st_uid, like->st_gid) != 0)
                mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
            if (::fchmod(fd_.get(), mode) != 0) return false;
        }
        if (::fsync(fd_.get()) != 0) return false;
        if (name_.empty() && !Name()) return false;
        if (::renameat(folder_, name_.c_str(), folder_, target_.c_str()) != 0) return false;
        name_.clear();  // it is the settings file now
        return true;
    }

private:
    // The unnamed file gets a name beside the target, for the rename.
    bool Name()
    {
        const std::string proc = ProcName(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = NewFileName(target_);
            int status = ::linkat(AT_FDCWD, proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
            if (status != 0 && errno == ENOENT)  // no /proc: what root may do without it
                status = ::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH);
            if (status == 0) {
                name_ = name;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    int folder_;
    std::string target_;
    Descriptor fd_;
    std::string name_;  // the file's name in the folder while it is not the target
};

// Sets the file aside under a name that says why: "ambimint.ini.unreadable",
// or ".unreadable.2" and on when that is taken. A second name for the same
// file where the file system allows it (nothing copied, owner and mode
// kept); a copy otherwise. The name, or nothing.
std::optional<std::string> KeepBeside(int folder, const std::string& target, int file, const struct stat& info)
{
    for (int n = 1; n < 1000; ++n) {
        const std::string name = target + ".unreadable" + (n > 1 ? "." + std::to_string(n) : std::string());
        if (::linkat(folder, target.c_str(), folder, name.c_str(), 0) == 0) return name;
        if (errno == EEXIST) continue;
        Descriptor copy(::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy && errno == EEXIST) continue;
        if (!copy) return std::nullopt;
        bool copied = ::lseek(file, 0, SEEK_SET) == 0;
        while (copied) {
            const std::optional<QByteArray> block = ReadUpTo(file, 1 << 16);
            if (!block || block->isEmpty()) {
                copied = block.has_value();
                break;
            }
            copied = WriteAll(copy.get(), *block);
        }
        if (!copied || ::fchmod(copy.get(), info.st_mode & 0777) != 0 || ::fsync(copy.get()) != 0) {
            ::unlinkat(folder, name.c_str(), 0);
            return std::nullopt;
        }
        return name;
    }
    return std::nullopt;
}

// The file as the store is to write it with `key` set to `text`, or nothing
// when the store cannot read it as settings or cannot change it line by
// line (then a read of the result would not give every value back).
// Throws `failed` when there is no room for QSettings' private copies.
template <typename Failure>
std::optional<QByteArray> ChangedInPlace(const QByteArray& content, const QString& section, const QString& name,
                                         const QString& text, Failure failed)
{
    if (!IsPlainText(content)) return std::nullopt;
    const ParsedIni before(content);
    if (!before.copied()) throw failed();
    if (!before.clean()) return std::nullopt;
    QByteArray changed = WithIniValue(content, section, name, text.toLatin1());
    const ParsedIni after(changed);
    if (!after.copied()) throw failed();
    QVariantMap expected = before.values();
    expected.insert(Key(section, name), text);
    if (!after.clean() || after.values() != expected) return std::nullopt;
    return changed;
}

// The settings file, opened where the walk found it, without following a
// link that may have taken its place since.
struct OpenedFile {
    Descriptor fd;
    struct stat info {};
};

// Nothing when there is no file; `error` set when it cannot be opened.
std::optional<OpenedFile> OpenFound(const Place& place, bool& error)
{
    OpenedFile file;
    // O_NONBLOCK: a FIFO in the file's place must not hold the window.
    file.fd = Descriptor(
        ::openat(place.folder.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    error = false;
    if (!file.fd) {
        error = errno != ENOENT;
        return std::nullopt;
    }
    if (::fstat(file.fd.get(), &file.info) != 0 || !S_ISREG(file.info.st_mode)) {
        error = true;
        return std::nullopt;
    }
    return file;
}

// Whether the file's mode lets this process write it. Root too is held to
// the mode: write permission the user took away stays away. (A rename could
// replace the file regardless; the mode says whether it should.)
bool WritableByMode(const struct stat& info)
{
    const uid_t user = ::geteuid();
    if (user == 0) return (info.st_mode & 0222) != 0;
    if (info.st_uid == user) return (info.st_mode & S_IWUSR) != 0;
    bool member = info.st_gid == ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (!member && count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        member = got > 0 && std::find(groups.begin(), groups.begin() + got, info.st_gid) != groups.begin() + got;
    }
    return (info.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

// The file's bytes, or nothing when it is larger than settings can be.
std::optional<QByteArray> SettingsBytes(const OpenedFile& file, bool& error)
{
    error = false;
    if (file.info.st_size > kMaxSettingsBytes) return std::nullopt;
    std::optional<QByteArray> content = ReadUpTo(file.fd.get(), kMaxSettingsBytes + 1);
    if (!content) {
        error = true;
        return std::nullopt;
    }
    if (content->size() > kMaxSettingsBytes) return std::nullopt;
    return content;
}

}  // namespace

int32_t SettingsStore::ReadIntegerSetting(const QString& section, const QString& name, int32_t fallback) const
{
    const auto failed = [&name] { return ERegistryException(Quoted("Failed to get data for", name)); };
    Place place;
    // A missing folder, a loop of links, a link another user planted: no
    // settings to read.
    if (Locate(fileName_, false, place) != Walk::Found) return fallback;
    bool error = false;
    const std::optional<OpenedFile> file = OpenFound(place, error);
    if (error) throw failed();
    if (!file) return fallback;
    const std::optional<QByteArray> content = SettingsBytes(*file, error);
    if (error) throw failed();
    if (!content) return fallback;

    const ParsedIni parsed(*content);
    if (!parsed.copied()) throw failed();
    const QSettings& settings = parsed.settings();
    const QString key = Key(section, name);
    if (!settings.contains(key)) return fallback;
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString) throw ERegistryException(Quoted("Invalid data type for", name));
    QString text = value.toString();
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0) text.truncate(zero);
    const std::optional<int32_t> number = SettingTextToInteger(text.toStdString());
    return number ? *number : fallback;
}

// A write changes the one line of the value and keeps every other byte. A
// file the store cannot read as settings is kept beside and replaced by a
// fresh one, and the repair is there for the caller to tell. A symbolic
// link the rule lets it follow is written through: its target is replaced
// in the target's own folder.
void SettingsStore::WriteText(const QString& section, const QString& name, const QString& text)
{
    const auto failed = [&name] { return ERegistryException(Quoted("Failed to set data for", name)); };
    const auto declined = [&](ESettingsNotSaved::Reason reason) {
        return ESettingsNotSaved(reason, fileName_, Quoted("Failed to set data for", name));
    };
    Place place;
    switch (Locate(fileName_, true, place)) {
    case Walk::Found: break;
    case Walk::NoFolder: throw ERegistryException("Failed to create key " + section.toStdString());
    case Walk::Refused: throw declined(ESettingsNotSaved::Reason::NotOwnFile);
    case Walk::Failed: throw failed();
    }
    const int folder = place.folder.get();
    const FolderLock lock(folder);
    if (lock.held()) RemoveLeftovers(folder, place.name);

    // The new file first: a folder that takes no files fails as it always did.
    NewFile fresh(folder, place.name);
    if (!fresh.opened()) throw failed();
    const QByteArray freshContent = WithIniValue({}, section, name, text.toLatin1());

    bool error = false;
    const std::optional<OpenedFile> file = OpenFound(place, error);
    if (error) throw failed();
    if (!file) {
        if (!fresh.Commit(freshContent, nullptr)) throw failed();
        return;
    }
    if (!WritableByMode(file->info)) throw declined(ESettingsNotSaved::Reason::ReadOnly);
    const std::optional<QByteArray> content = SettingsBytes(*file, error);
    if (error) throw failed();

    if (content) {
        if (const std::optional<QByteArray> changed = ChangedInPlace(*content, section, name, text, failed)) {
            if (!fresh.Commit(*changed, &file->info)) throw failed();
            return;
        }
    }
    // Only the user's own file, under its own name, is set aside and replaced.
    if (place.throughLink || file->info.st_uid != ::geteuid()) throw declined(ESettingsNotSaved::Reason::NotOwnFile);
    const std::optional<std::string> kept = KeepBeside(folder, place.name, file->fd.get(), file->info);
    if (!kept) throw failed();
    if (!fresh.Commit(freshContent, &file->info)) {
        ::unlinkat(folder, kept->c_str(), 0);  // the file is as it was; so is the folder
        throw failed();
    }
    const QString folderName = QFileInfo(fileName_).absolutePath() + QLatin1Char('/');
    repair_ = SettingsRepair{fileName_, folderName + QFile::decodeName(QByteArray::fromStdString(*kept))};
}

// Opening makes the folder, silently, as creating the key would, and
// clears what a writer killed in mid-write left there.
std::unique_ptr<SettingsStore> OpenSettings(const QString& path)
{
    auto store = std::make_unique<SettingsStore>(SettingsStore::FileFor(path));
    Place place;
    if (Locate(store->fileName(), true, place) == Walk::Found) {
        const FolderLock lock(place.folder.get());
        if (lock.held()) RemoveLeftovers(place.folder.get(), place.name);
    }
    return store;
}

void CloseSettings(std::unique_ptr<SettingsStore>& store) { store.reset(); }

}  // namespace ambimint
