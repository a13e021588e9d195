// What both stores, the INI file and the registry, build on their own
// reading and writing of texts.
#include "settings.h"

#include <utility>

namespace ambimint {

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

std::optional<SettingsRepair> SettingsStore::TakeRepair() { return std::exchange(repair_, std::nullopt); }

}  // namespace ambimint
