#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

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

} // namespace

SettingsStore::SettingsStore(QString fileName) : fileName_(std::move(fileName)) {}
SettingsStore::~SettingsStore() = default;

QString SettingsStore::FileFor(const QString& path)
{
    Q_UNUSED(path);  // the key "Software" is the per-user configuration folder here
    return ConfigDirectory() + QStringLiteral("/ambimint.ini");
}

namespace {

// QSettings keeps one parsed copy of each file per process and serves it
// again when size and time look the same. So QSettings only ever reads a
// private copy of the file under a name of its own, and never writes: this
// store changes the file's lines itself and moves whole files.
class ParsedIni {
public:
    explicit ParsedIni(const QByteArray& content, const QString& fallbackPath = {})
        : file_(QDir::tempPath() + QStringLiteral("/ambimint-settings.XXXXXX"))
    {
        const QByteArray comments = ForQSettings(content);
        const bool copied = file_.open() && file_.write(comments) == comments.size() && file_.flush();
        file_.close();
        // Without a writable temporary folder the file itself is read; only a
        // second read within the same millisecond could then be stale.
        settings_ = std::make_unique<QSettings>(copied || fallbackPath.isEmpty() ? file_.fileName() : fallbackPath,
                                                QSettings::IniFormat);
        ok_ = copied;
        settings_->allKeys();  // QSettings parses a section, and finds its errors, only when asked
    }
    // Whether QSettings reads a copy and not the file itself.
    bool copied() const { return ok_; }
    // Read in full, with no line QSettings calls an error.
    bool clean() const { return ok_ && settings_->status() == QSettings::NoError; }
    const QSettings& settings() const { return *settings_; }
    QVariantMap values() const
    {
        QVariantMap map;
        for (const QString& key : settings_->allKeys()) map.insert(key, settings_->value(key));
        return map;
    }

private:
    QTemporaryFile file_;
    std::unique_ptr<QSettings> settings_;
    bool ok_ = false;
};

// The file a path stands for: a symbolic link's final target, which need not
// exist yet. Empty for a loop of links.
QString LinkTarget(QString path)
{
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(path);
        if (!info.isSymLink()) return info.absoluteFilePath();
        path = info.symLinkTarget();
    }
    return {};
}

// Writers of the same folder take turns on an advisory lock of the folder
// itself: no lock file is made, and a writer that dies releases it.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0) return;
        int status;
        do status = ::flock(fd_, LOCK_EX);
        while (status != 0 && errno == EINTR);
        held_ = status == 0;
    }
    ~FolderLock()
    {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Where the folder takes no locks (some network file systems) writers
    // go on without, as they did before.
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

QString NewFilePattern(const QString& target) { return QFileInfo(target).fileName() + QStringLiteral(".new-"); }

// What a writer killed in mid-write left behind: its new file, and the lock
// file earlier versions of this store made. Only while holding the folder
// lock, so none of it belongs to a writer still at work.
void RemoveLeftovers(const QString& target)
{
    const QFileInfo info(target);
    QDir folder = info.absoluteDir();
    const QStringList leftovers =
        folder.entryList({NewFilePattern(target) + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) folder.remove(name);
    const QString oldLock = target + QStringLiteral(".lock");
    if (QFileInfo::exists(oldLock)) {
        QLockFile lock(oldLock);
        if (lock.tryLock(0)) lock.unlock();  // a dead writer's: removed; a live one's stays
    }
}

// Writes `content` beside `target` and renames it over `target`: a reader
// sees the old file or the new one, never part of either.
bool ReplaceFile(const QString& target, const QByteArray& content, std::optional<QFileDevice::Permissions> permissions)
{
    QTemporaryFile file(QFileInfo(target).absolutePath() + QLatin1Char('/') + NewFilePattern(target) +
                        QStringLiteral("XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open() || file.write(content) != content.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return false;
    if (permissions && !file.setPermissions(*permissions)) return false;
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    file.setAutoRemove(false);  // it is the settings file now
    return true;
}

// A copy of the file under a name that says why it was set aside:
// "ambimint.ini.unreadable", or ".unreadable.2" and on when that is taken.
QString KeepBeside(const QString& target, const QByteArray& content, QFileDevice::Permissions permissions)
{
    for (int n = 1; n < 1000; ++n) {
        const QString name = target + QStringLiteral(".unreadable") + (n > 1 ? QStringLiteral(".%1").arg(n) : QString());
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(name)) continue;
            return {};
        }
        if (file.write(content) != content.size() || !file.flush() || !file.setPermissions(permissions)) {
            file.remove();
            return {};
        }
        return name;
    }
    return {};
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

} // namespace

int32_t SettingsStore::ReadIntegerSetting(const QString& section, const QString& name, int32_t fallback) const
{
    const QFileInfo info(fileName_);
    if (!info.exists()) return fallback;
    QFile file(fileName_);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) throw ERegistryException(Quoted("Failed to get data for", name));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) throw ERegistryException(Quoted("Failed to get data for", name));

    const ParsedIni parsed(content, fileName_);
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
// fresh one, and the repair is there for the caller to tell. A symbolic link
// is written through: its target is replaced in the target's own folder.
void SettingsStore::WriteText(const QString& section, const QString& name, const QString& text)
{
    const auto failed = [&name] { return ERegistryException(Quoted("Failed to set data for", name)); };
    const QString target = LinkTarget(fileName_);
    if (target.isEmpty()) throw failed();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) throw ERegistryException("Failed to create key " + section.toStdString());

    const FolderLock lock(folder);
    if (lock.held()) RemoveLeftovers(target);

    const QFileInfo info(target);
    if (!info.exists()) {
        if (!ReplaceFile(target, WithIniValue({}, section, name, text.toLatin1()), std::nullopt)) throw failed();
        return;
    }
    QFile file(target);
    if (!info.isFile() || !info.isWritable() || !file.open(QIODevice::ReadOnly)) throw failed();
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) throw failed();
    file.close();

    if (const std::optional<QByteArray> changed = ChangedInPlace(content, section, name, text, failed)) {
        if (!ReplaceFile(target, *changed, info.permissions())) throw failed();
        return;
    }
    const QString kept = KeepBeside(target, content, info.permissions());
    if (kept.isEmpty()) throw failed();
    if (!ReplaceFile(target, WithIniValue({}, section, name, text.toLatin1()), info.permissions())) {
        QFile::remove(kept);  // the file is as it was; so is the folder
        throw failed();
    }
    repair_ = SettingsRepair{target, kept};
}

std::unique_ptr<SettingsStore> OpenSettings(const QString& path)
{
    auto store = std::make_unique<SettingsStore>(SettingsStore::FileFor(path));
    QDir().mkpath(QFileInfo(store->fileName()).absolutePath());  // like creating the key; silent
    return store;
}

void CloseSettings(std::unique_ptr<SettingsStore>& store) { store.reset(); }

} // namespace ambimint
