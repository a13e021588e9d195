/*
 * Supplies icons through two engines that do their work on request. ProgramIconEngine picks a
 * built-in PNG size that fits, decodes it afresh for the call and scales it if needed.
 * DeferredIconEngine wraps a function that returns an icon, runs it at the first request that
 * needs the icon and passes that request and later ones to the result.
 */
#include "Icon.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QStyleOption>

#include <array>
#include <optional>
#include <utility>

namespace ambimint {
namespace {

// Ascending, because Fitting returns the first size that covers the request and falls back to the
// last.
constexpr std::array<int, 8> kSizes = {16, 22, 24, 32, 48, 64, 128, 256};

QString IconFile(int size) { return QStringLiteral(":/icons/%1x%1/apps/ambimint.png").arg(size); }

// The built-in PNG reader, asked for by name: with detection on, Qt would
// load every image plugin to ask whether it reads PNG better.
QPixmap Decoded(int size)
{
    QImageReader reader(IconFile(size), "png");
    reader.setAutoDetectImageFormat(false);
    // A failed read gives a null image and so a null pixmap, which pixmap() returns without
    // scaling or styling.
    return QPixmap::fromImage(reader.read());
}

// Each size is decoded when it is asked for and kept by no one but the
// caller: once the window manager has the icon, its pixels (about 360 KB
// for all eight) are gone from the program.
class ProgramIconEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = Fitting(size);
        QPixmap image = Decoded(side);
        if (image.size() != size && !image.isNull())
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The style draws the looks other than Normal, and without an application object there is
        // no style to ask.
        if (mode == QIcon::Normal || image.isNull() || !qApp) return image;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, image, &option);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = Fitting(size);
        // For 40 x 20 the side is 48 and the answer 20 x 20; for 300 x 300 it is 256 x 256, since
        // the answer never exceeds the drawing.
        return QSize(side, side).scaled(size, Qt::KeepAspectRatio).boundedTo(QSize(side, side));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : kSizes) sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new ProgramIconEngine; }
    QString key() const override { return QStringLiteral("ambimint"); }

private:
    // The smallest drawn size that covers the request, else the largest.
    static int Fitting(const QSize& size)
    {
        const int wanted = qMax(size.width(), size.height());
        for (const int side : kSizes)
            if (side >= wanted) return side;
        return kSizes.back();
    }
};

class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Made().pixmap(size, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The QIcon overload multiplies by the ratio itself, so the size is divided first: 32 x 32
        // at scale 2 asks for 16 x 16 at ratio 2, which is 32 pixels again.
        return Made().pixmap(size / scale, scale, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Made().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Made().availableSizes(mode, state);
    }

    bool isNull() override { return Made().isNull(); }
    QString iconName() override { return Made().name(); }
    QString key() const override { return QStringLiteral("deferred"); }

    QIconEngine* clone() const override
    {
        // A finished icon is handed to the copy, whose function then just returns it; otherwise
        // the copy runs make on its own when it needs the icon.
        if (made_) return new DeferredIconEngine([icon = *made_] { return icon; });
        return new DeferredIconEngine(make_);
    }

private:
    const QIcon& Made()
    {
        // Stored only after make_ returns, so an exception leaves the engine empty and the next
        // request tries again.
        if (!made_) made_ = make_();
        return *made_;
    }

    std::function<QIcon()> make_;
    std::optional<QIcon> made_;
};

}  // namespace

QIcon DeferredIcon(std::function<QIcon()> make) { return QIcon(new DeferredIconEngine(std::move(make))); }

QIcon ProgramIcon() { return QIcon(new ProgramIconEngine); }

QPixmap ProgramImage() { return Decoded(32); }

}  // namespace ambimint
