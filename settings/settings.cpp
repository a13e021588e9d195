#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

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

QString SettingsStore::FileFor(const QString& path)
{
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\") + path;
#else
    Q_UNUSED(path);
    return ConfigDirectory() + QStringLiteral("/ambimint.ini");
#endif
}

int32_t SettingsStore::ReadIntegerSetting(const QString& section, const QString& name, int32_t fallback) const
{
#ifdef Q_OS_WIN
    QSettings settings(fileName_, QSettings::NativeFormat);
#else
    const QFileInfo file(fileName_);
    if (!file.exists()) return fallback;
    if (!file.isFile() || !file.isReadable()) throw ERegistryException(Quoted("Failed to get data for", name));
    QSettings settings(fileName_, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        throw ERegistryException(Quoted("Failed to get data for", name));
#endif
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

bool SettingsStore::ReadBoolSetting(const QString& section, const QString& name, bool fallback) const
{
    return ReadIntegerSetting(section, name, fallback ? 1 : 0) != 0;
}

void SettingsStore::WriteIntegerSetting(const QString& section, const QString& name, int32_t value)
{
    WriteText(section, name, QString::number(value));
}

void SettingsStore::WriteBoolSetting(const QString& section, const QString& name, bool value)
{
    WriteText(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsStore::WriteText(const QString& section, const QString& name, const QString& text)
{
#ifdef Q_OS_WIN
    QSettings settings(fileName_, QSettings::NativeFormat);
#else
    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!QDir().mkpath(folder)) throw ERegistryException("Failed to create key " + section.toStdString());
    const QFileInfo file(fileName_);
    if (file.exists() && (!file.isFile() || !file.isReadable() || !file.isWritable()))
        throw ERegistryException(Quoted("Failed to set data for", name));
    QSettings settings(fileName_, QSettings::IniFormat);
    // A file QSettings cannot parse is left alone rather than rewritten.
    if (settings.status() != QSettings::NoError) throw ERegistryException(Quoted("Failed to set data for", name));
#endif
    settings.setValue(Key(section, name), text);
    settings.sync();
    if (settings.status() != QSettings::NoError) throw ERegistryException(Quoted("Failed to set data for", name));
}

std::unique_ptr<SettingsStore> OpenSettings(const QString& path)
{
    auto store = std::make_unique<SettingsStore>(SettingsStore::FileFor(path));
#ifndef Q_OS_WIN
    QDir().mkpath(QFileInfo(store->fileName()).absolutePath());  // like creating the key; silent
#endif
    return store;
}

void CloseSettings(std::unique_ptr<SettingsStore>& store) { store.reset(); }

} // namespace ambimint
