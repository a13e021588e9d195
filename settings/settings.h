// The two per-user settings. On Linux an INI file in QSettings' format:
// $XDG_CONFIG_HOME/ambimint.ini (default ~/.config), group "Ambimint v1.0";
// a write changes the value's line, keeps the rest, and replaces the whole
// file or nothing. On Windows the registry:
// HKEY_CURRENT_USER\Software\Ambimint v1.0, REG_SZ values (settings_windows.cpp).
// Every operation goes to the store; nothing is cached between operations,
// and reading creates nothing.
// Failures are ERegistryException with the store's English messages.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ambimint {

inline constexpr const char* kSettingsSection = "Ambimint v1.0";
// A larger file is not settings: a read gives the defaults without reading
// it, a write sets it aside.
inline constexpr long kMaxSettingsBytes = 1L << 20;

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write the store declines so as to leave the file as it is: a settings
// file without write permission, one reached through a link another user
// planted in a shared folder, or one it cannot read as settings and may not
// replace (not the user's own file, or reached through a link). what() is
// the store's "Failed to set data for '<name>'"; the window tells why.
class ESettingsNotSaved : public ERegistryException {
public:
    enum class Reason { ReadOnly, NotOwnFile };
    ESettingsNotSaved(Reason reason, QString file, const std::string& message)
        : ERegistryException(message), reason_(reason), file_(std::move(file))
    {}
    Reason reason() const { return reason_; }
    const QString& file() const { return file_; }

private:
    Reason reason_;
    QString file_;
};

// A settings file the store could not read as settings, set aside by a
// write that then made a fresh one: the file and the name it was kept as.
struct SettingsRepair {
    QString file;
    QString keptAs;
};

class SettingsStore {
public:
    // The file that stands for the store's key `path` ("Software"); on
    // Windows the key path itself, relative to HKEY_CURRENT_USER.
    static QString FileFor(const QString& path);

    explicit SettingsStore(QString fileName);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    const QString& fileName() const { return fileName_; }

    // The stored text read as an integer; `fallback` where the section,
    // the value or a convertible text is missing. Throws
    // "Invalid data type for '<name>'" for a non-text value (a list, a
    // typed @Variant) and "Failed to get data for '<name>'" for a file that
    // is there but cannot be read.
    int32_t ReadIntegerSetting(const QString& section, const QString& name, int32_t fallback) const;
    bool ReadBoolSetting(const QString& section, const QString& name, bool fallback) const;

    // Writes the decimal text ("1"/"0" for a Boolean). Throws "Failed to
    // create key <section>" when the folder cannot be made, "Failed to set
    // data for '<name>'" when the write does not reach the file (a read-only
    // folder, a full disk, a folder in the file's place, a file it cannot
    // read), as ESettingsNotSaved where it declines. A failed write leaves
    // the file as it was. A file of the user's own, not reached through a
    // link, that it reads but cannot take as settings (stray lines, binary
    // bytes, more than kMaxSettingsBytes) is kept beside and replaced: the
    // write succeeds and TakeRepair() names both files. A replaced file
    // keeps its owner, group and mode where the process may set them, and
    // loses its set-user and set-group bits where it may not.
    void WriteIntegerSetting(const QString& section, const QString& name, int32_t value);
    void WriteBoolSetting(const QString& section, const QString& name, bool value);

    // The repair the last write made, once; nothing afterwards, and never
    // for the registry.
    std::optional<SettingsRepair> TakeRepair();

private:
    void WriteText(const QString& section, const QString& name, const QString& text);
    QString fileName_;
    std::optional<SettingsRepair> repair_;
#ifdef _WIN32
    void* openKey_ = nullptr;  // the HKEY of fileName_, or none when it could not be opened
#endif
};

// Opens the store for `path`, creating its folder if it can; reports nothing.
std::unique_ptr<SettingsStore> OpenSettings(const QString& path);
void CloseSettings(std::unique_ptr<SettingsStore>& store);

}  // namespace ambimint
