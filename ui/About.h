// The About box: name and version, credits, and two memory figures taken
// each time it opens, in the language it is told.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace ambimint {

namespace About {
extern int32_t AboutLanguage;  // a LanguageIndex; kept between openings
}  // namespace About

struct MemoryFigures {
    uint64_t totalPhysicalBytes = 0;
    int loadPercent = 0;  // share of physical memory in use, 0..100
};

// The kernel's MemTotal and MemAvailable (/proc/meminfo); on Windows
// GlobalMemoryStatusEx's total physical memory and memory load.
MemoryFigures ReadMemoryFigures();
// Where the box takes its figures from; tests put their own in.
void SetMemoryFiguresSource(std::function<MemoryFigures()> source);

// "65536 KB" for 64 MiB: the bytes times exactly 2^-10, pattern #.###" KB".
QString PhysicalMemoryText(uint64_t bytes);

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* owner);

    void SetLanguage(int32_t index);
    void FormCreate();
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyColumn(int language);
    void FitFigures();

    bool activated_ = false;
    double scale_ = 1.0;
    QLabel* lblTranslation = nullptr;
    QLabel* lblFreeCopy = nullptr;
    QLabel* lblPhys = nullptr;
    QLabel* valPhys = nullptr;
    QLabel* lblRes = nullptr;
    QLabel* valRes = nullptr;
    QPushButton* OKButton = nullptr;
    QFrame* bevel_ = nullptr;
};

}  // namespace ambimint
