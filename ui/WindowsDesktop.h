// What the window takes from Windows itself (built on Windows only): the
// design font, the licence opened by the shell, and the decimal symbol read
// again when Windows broadcasts a settings change. The memory figures of the
// About box (ReadMemoryFigures) come from GlobalMemoryStatusEx here too.
#pragma once

#include <QStringList>

class QApplication;
class QFont;
class QWidget;

namespace ambimint {

// "MS Sans Serif", or "Microsoft Sans Serif" where only that is installed.
QStringList DesignFontFamilies();

// Asks the shell for the default action on "ambimint.txt" in the program's
// folder, that folder being also the working folder:
//   C:\Apps\Money\converter.exe -> ShellExecuteW(owner, NULL, L"ambimint.txt",
//                                   L"", L"C:\\Apps\\Money\\", SW_SHOW)
// The path goes in as the directory argument only, never into a command line.
// Nothing is reported when the shell cannot open it.
void OpenLicenseThroughShell(QWidget* owner);

// A dialog frame without sizing borders (dragging one would only uncover
// unpainted space: the window's size is its own).
void FixFrame(QWidget* window);

// Message boxes and pop-up menus are windows of their own and would take
// the system's message and menu faces: they get the window's font instead.
void UseWindowFontInPopups(const QFont& font);

// Reads the decimal symbol again on every WM_SETTINGCHANGE a window of the
// program receives.
void WatchSettingChanges(QApplication& app);

}  // namespace ambimint
