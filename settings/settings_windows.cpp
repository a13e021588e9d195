// The settings store on the Windows registry: the store's key is
// HKEY_CURRENT_USER\<path>, a section is its subkey, an entry a value there.
//   "Language" REG_SZ "2"          -> ReadIntegerSetting(..., 0) == 2
//   "Language" REG_DWORD 2         -> throws "Invalid data type for 'Language'"
//   WriteBoolSetting(..., true)    -> "Copy rounded" REG_SZ "1\0" (2 bytes)
#include "settings.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/settingtext.h"

namespace ambimint {
namespace {

std::string Quoted(const char* what, const QString& name)
{
    return std::string(what) + " '" + name.toStdString() + "'";
}

// Names in the ANSI code page, as the registry's A functions take them.
std::string Ansi(const QString& text) { return text.toLocal8Bit().toStdString(); }

HKEY Base(void* openKey) { return openKey ? static_cast<HKEY>(openKey) : HKEY_CURRENT_USER; }

// A section key opened with full access for one operation, closed on every way out.
class SectionKey {
public:
    SectionKey(HKEY base, const std::string& section)
    {
        if (RegOpenKeyExA(base, section.c_str(), 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~SectionKey()
    {
        if (key_) RegCloseKey(key_);
    }
    SectionKey(const SectionKey&) = delete;
    SectionKey& operator=(const SectionKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

SettingsStore::SettingsStore(QString fileName) : fileName_(std::move(fileName))
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, Ansi(fileName_).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS)
        openKey_ = key;
}

SettingsStore::~SettingsStore()
{
    if (openKey_) RegCloseKey(static_cast<HKEY>(openKey_));
}

QString SettingsStore::FileFor(const QString& path) { return path; }

int32_t SettingsStore::ReadIntegerSetting(const QString& section, const QString& name, int32_t fallback) const
{
    const SectionKey key(Base(openKey_), Ansi(section));
    if (!key.get()) return fallback;
    const std::string value = Ansi(name);
    DWORD type = 0, size = 0;
    const LSTATUS found = RegQueryValueExA(key.get(), value.c_str(), nullptr, &type, nullptr, &size);
    if (found == ERROR_FILE_NOT_FOUND) return fallback;
    if (found != ERROR_SUCCESS) throw ERegistryException(Quoted("Failed to get data for", name));
    std::string text;
    if (size > 0) {
        std::vector<char> data(size);
        if (RegQueryValueExA(key.get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS)
            throw ERegistryException(Quoted("Failed to get data for", name));
        if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException(Quoted("Invalid data type for", name));
        // Up to the first zero byte; a value may lack its terminator.
        text.assign(data.data(), size);
        if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    }
    const std::optional<int32_t> number = SettingTextToInteger(text);
    return number ? *number : fallback;
}

void SettingsStore::WriteText(const QString& section, const QString& name, const QString& text)
{
    const std::string sectionName = Ansi(section);
    HKEY created = nullptr;
    if (RegCreateKeyExA(Base(openKey_), sectionName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &created, nullptr) != ERROR_SUCCESS)
        throw ERegistryException("Failed to create key " + section.toStdString());
    RegCloseKey(created);
    const SectionKey key(Base(openKey_), sectionName);
    if (!key.get()) return;
    const std::string data = text.toStdString();
    if (RegSetValueExA(key.get(), Ansi(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
        throw ERegistryException(Quoted("Failed to set data for", name));
}

std::unique_ptr<SettingsStore> OpenSettings(const QString& path) { return std::make_unique<SettingsStore>(path); }

void CloseSettings(std::unique_ptr<SettingsStore>& store) { store.reset(); }

}  // namespace ambimint
