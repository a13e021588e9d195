#include "WindowsDesktop.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QWidget>

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/locale.h"
#include "ui/About.h"

namespace ambimint {
namespace {

class SettingChangeFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // WM_SETTINGCHANGE is WM_WININICHANGE (0x001A) under its newer name.
        if (eventType == "windows_generic_MSG" && static_cast<const MSG*>(message)->message == WM_SETTINGCHANGE)
            ReadLocaleSymbols();
        return false;
    }
};

// The program file's folder with its trailing backslash, of any length; empty if unknown.
std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};  // the longest path Windows has
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

QStringList DesignFontFamilies() { return {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")}; }

void OpenLicenseThroughShell(QWidget* owner)
{
    const std::wstring folder = ProgramFolder();
    if (folder.empty()) return;
    HWND window = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    ShellExecuteW(window, nullptr, L"ambimint.txt", L"", folder.c_str(), SW_SHOW);
}

void FixFrame(QWidget* window) { window->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint); }

void UseWindowFontInPopups(const QFont& font)
{
    QApplication::setFont(font, "QMessageBox");
    QApplication::setFont(font, "QMenu");
}

void WatchSettingChanges(QApplication& app)
{
    static SettingChangeFilter filter;
    app.installNativeEventFilter(&filter);
}

MemoryFigures ReadMemoryFigures()
{
    MemoryFigures figures;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return figures;
    figures.totalPhysicalBytes = status.ullTotalPhys;
    figures.loadPercent = static_cast<int>(status.dwMemoryLoad);
    return figures;
}

}  // namespace ambimint
