#include "About.h"

#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "core/float80.h"
#include "core/format.h"
#include "core/locale.h"
#include "ui/Captions.h"
#include "ui/Icon.h"
#include "ui/Widgets.h"
#ifdef Q_OS_WIN
#include "ui/WindowsDesktop.h"
#endif

namespace ambimint {

namespace About {
int32_t AboutLanguage = English;
}  // namespace About

namespace {

std::function<MemoryFigures()>& FiguresSource()
{
    static std::function<MemoryFigures()> source = ReadMemoryFigures;
    return source;
}

}  // namespace

#ifndef _WIN32  // the Windows figures are in WindowsDesktop.cpp
MemoryFigures ReadMemoryFigures()
{
    MemoryFigures figures;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly)) return figures;
    uint64_t totalKb = 0, availableKb = 0;
    bool haveAvailable = false;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "MemTotal:") totalKb = parts[1].toULongLong();
        if (parts[0] == "MemAvailable:") {
            availableKb = parts[1].toULongLong();
            haveAvailable = true;
        }
    }
    figures.totalPhysicalBytes = totalKb * 1024;
    if (totalKb > 0 && haveAvailable && availableKb <= totalKb)
        figures.loadPercent = static_cast<int>(((totalKb - availableKb) * 100 + totalKb / 2) / totalKb);
    return figures;
}
#endif

void SetMemoryFiguresSource(std::function<MemoryFigures()> source)
{
    FiguresSource() = source ? std::move(source) : std::function<MemoryFigures()>(ReadMemoryFigures);
}

QString PhysicalMemoryText(uint64_t bytes)
{
    // Exact: a 64-bit count fits the 64-bit significand, and 2^-10 only
    // moves the exponent.
    const Float80 kilobytes = static_cast<Float80>(bytes) * (1.0L / 1024);
    return QString::fromLocal8Bit(FormatPattern("#.###\" KB\"", kilobytes, DecimalSymbol()));
}

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
#ifdef Q_OS_WIN
    FixFrame(this);
#endif
    setModal(true);
    if (owner) {
        setFont(owner->font());
        const QFontMetrics metrics(owner->font());
        if (metrics.height() != 13) scale_ = metrics.height() / 13.0;
    }
    const auto scaled = [this](int left, int top, int width, int height) {
        return QRect(qRound(left * scale_), qRound(top * scale_), qRound(width * scale_), qRound(height * scale_));
    };
    setFixedSize(scaled(0, 0, 340, 291).size());

    const AboutColumn& english = AboutCaptions(English);
    setWindowTitle(QString::fromUtf8(english[capAboutTitle]));

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(ProgramImage());
    image->setGeometry(scaled(16, 16, 33, 33));

    const auto place = [&](QLabel* label, int left, int top) {
        label->adjustSize();
        label->move(scaled(left, top, 0, 0).topLeft());
    };
    place(MakeLabel(this, "Label1", QStringLiteral("Ambimint v1.2")), 80, 16);
    place(MakeLabel(this, "Label2", QStringLiteral("Copyright \u00A9 2026 The Ambimint Project")), 80, 32);
    place(MakeLabel(this, "Label4", QStringLiteral("E-mail: team@ambimint.example")), 80, 80);
    place(MakeLabel(this, "Label5", QStringLiteral("Web: https://ambimint.example/")), 80, 96);
    lblTranslation = MakeLabel(this, "lblTranslation", QString::fromUtf8(english[capTranslation]));
    place(lblTranslation, 80, 128);
    place(MakeLabel(this, "Label3", QStringLiteral("French: the Ambimint translators")), 96, 144);
    lblFreeCopy = MakeLabel(this, "lblFreeCopy", QString::fromUtf8(english[capFreeCopy]));
    place(lblFreeCopy, 80, 171);

    bevel_ = new QFrame(this);
    bevel_->setObjectName(QStringLiteral("Bevel1"));
    bevel_->setFrameShape(QFrame::HLine);
    bevel_->setFrameShadow(QFrame::Raised);
    bevel_->setGeometry(scaled(80, 192, 249, 1));

    lblPhys = MakeLabel(this, "lblPhys", QString::fromUtf8(english[capPhysical]));
    place(lblPhys, 80, 208);
    valPhys = MakeLabel(this, "valPhys", QStringLiteral("0"));
    place(valPhys, 280, 208);
    lblRes = MakeLabel(this, "lblRes", QString::fromUtf8(english[capResources]));
    place(lblRes, 80, 232);
    valRes = MakeLabel(this, "valRes", QStringLiteral("0"));
    place(valRes, 280, 232);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(scaled(255, 260, 75, 25));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    OKButton->setFocus();

    FormCreate();
}

// The figures keep their design column unless a caption reaches into it,
// and the box grows rather than cut a figure off at its edge.
void TAboutBox::FitFigures()
{
    const auto design = [this](int pixels) { return qRound(pixels * scale_); };
    const int captionsRight = qMax(lblPhys->geometry().right(), lblRes->geometry().right());
    const int column = qMax(design(280), captionsRight + design(8));
    valPhys->move(column, valPhys->y());
    valRes->move(column, valRes->y());
    const int figuresRight = column + qMax(valPhys->width(), valRes->width());
    const int width = qMax(design(340), figuresRight + design(11));
    setFixedSize(width, design(291));
    OKButton->move(width - design(340 - 255), OKButton->y());
    bevel_->resize(width - design(80 + 11), bevel_->height());
}

void TAboutBox::SetLanguage(int32_t index) { About::AboutLanguage = index; }

void TAboutBox::FormCreate()
{
    const MemoryFigures figures = FiguresSource()();
    valPhys->setText(PhysicalMemoryText(figures.totalPhysicalBytes));
    valPhys->adjustSize();
    valRes->setText(QString::fromStdString(FormatPercent(figures.loadPercent)));
    valRes->adjustSize();
    FitFigures();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        // Centred on the screen, as every opening.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        FormActivate();
    }
}

void TAboutBox::FormActivate()
{
    // Any other value keeps the design texts, which are English.
    if (About::AboutLanguage >= 0 && About::AboutLanguage < kLanguageCount) ApplyColumn(About::AboutLanguage);
}

void TAboutBox::ApplyColumn(int language)
{
    const AboutColumn& column = AboutCaptions(language);
    setWindowTitle(QString::fromUtf8(column[capAboutTitle]));
    for (auto [label, row] : {std::pair{lblTranslation, capTranslation}, std::pair{lblFreeCopy, capFreeCopy},
                              std::pair{lblPhys, capPhysical}, std::pair{lblRes, capResources}}) {
        label->setText(QString::fromUtf8(column[static_cast<size_t>(row)]));
        label->adjustSize();
    }
    FitFigures();
}

// Escape leaves the box open; only OK, Enter and the close box end it.
void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ambimint
