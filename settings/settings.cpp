#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <optional>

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
// again; after a failed sync that copy still holds the unwritten change and
// writes it with the next sync. So QSettings only ever sees a private copy
// of the file under a name of its own, and this store moves whole files.

// A line QSettings would read back as it stands: blank, a comment, a
// [section] or a key=value pair, in UTF-8.
bool IsCleanIni(const QByteArray& content)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(content);
    if (decoder.hasError()) return false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        for (const QChar c : line)
            if (c.unicode() < 0x20 && c != QLatin1Char('\t')) return false;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) return false;
        } else if (!line.contains(QLatin1Char('='))) {
            return false;
        }
    }
    return true;
}

// A private copy of `content` for QSettings to read or change.
class ScratchFile {
public:
    ScratchFile(const QString& folder, const QByteArray& content)
        : file_(folder + QStringLiteral("/ambimint.ini.XXXXXX"))
    {
        file_.setAutoRemove(true);
        ok_ = file_.open() && file_.write(content) == content.size() && file_.flush();
        file_.close();
    }
    bool ok() const { return ok_; }
    QString path() const { return file_.fileName(); }
    void Keep() { file_.setAutoRemove(false); }

private:
    QTemporaryFile file_;
    bool ok_ = false;
};

} // namespace

int32_t SettingsStore::ReadIntegerSetting(const QString& section, const QString& name, int32_t fallback) const
{
    const QFileInfo info(fileName_);
    if (!info.exists()) return fallback;
    QFile file(fileName_);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) throw ERegistryException(Quoted("Failed to get data for", name));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) throw ERegistryException(Quoted("Failed to get data for", name));

    // Without a writable temporary folder the file itself is read; only a
    // second read within the same millisecond could then be stale.
    ScratchFile scratch(QDir::tempPath(), content);
    QSettings settings(scratch.ok() ? scratch.path() : fileName_, QSettings::IniFormat);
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

// The new file is made beside the old one and renamed over it: a write that
// fails anywhere leaves the old file as it was. The lock keeps two running
// copies from losing each other's value.
void SettingsStore::WriteText(const QString& section, const QString& name, const QString& text)
{
    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!QDir().mkpath(folder)) throw ERegistryException("Failed to create key " + section.toStdString());
    const auto failed = [&name] { return ERegistryException(Quoted("Failed to set data for", name)); };

    QLockFile lock(fileName_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) throw failed();

    QByteArray content;
    const QFileInfo info(fileName_);
    if (info.exists()) {
        QFile file(fileName_);
        if (!info.isFile() || !info.isWritable() || !file.open(QIODevice::ReadOnly)) throw failed();
        content = file.readAll();
        if (file.error() != QFileDevice::NoError) throw failed();
        // A file QSettings would not write back as it found it is left alone.
        if (!IsCleanIni(content)) throw failed();
    }
    ScratchFile scratch(folder, content);
    if (!scratch.ok()) throw failed();
    {
        QSettings settings(scratch.path(), QSettings::IniFormat);
        settings.setValue(Key(section, name), text);
        settings.sync();
        if (settings.status() != QSettings::NoError) throw failed();
    }
    if (info.exists()) QFile::setPermissions(scratch.path(), info.permissions());
    if (std::rename(QFile::encodeName(scratch.path()).constData(), QFile::encodeName(fileName_).constData()) != 0)
        throw failed();
    scratch.Keep();  // it is the settings file now
}

std::unique_ptr<SettingsStore> OpenSettings(const QString& path)
{
    auto store = std::make_unique<SettingsStore>(SettingsStore::FileFor(path));
    QDir().mkpath(QFileInfo(store->fileName()).absolutePath());  // like creating the key; silent
    return store;
}

void CloseSettings(std::unique_ptr<SettingsStore>& store) { store.reset(); }

} // namespace ambimint
