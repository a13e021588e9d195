#include "SelectorStyle.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOption>

namespace ambimint {
namespace {

// The colour `share` percent of the way from `from` to `to`.
QColor Mixed(const QColor& from, const QColor& to, int share)
{
    const auto mix = [share](int a, int b) { return a + (b - a) * share / 100; };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

}  // namespace

int SelectorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_RadioButtonLabelSpacing) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// Fusion rings the circle in the window colour made darker: on a dark
// palette that is black on near-black, and about 2:1 on the light one. This
// ring lies 60% of the way from the window to its text colour, which
// stands out on light and dark palettes alike, and the dot is the text
// colour itself.
void SelectorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const bool fusion = baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    if (element == PE_IndicatorCheckBox && fusion && qobject_cast<const QMenu*>(widget)) {
        DrawMenuBox(option, painter);
        return;
    }
    if (element != PE_IndicatorRadioButton || !fusion) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette& palette = option->palette;
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Centred on a pixel with a whole radius, so the ring's edges are crisp.
    const QRect box = option->rect;
    const int radius = qMin(box.width(), box.height()) / 2 - 1;
    // The middle of the pixel at the box's whole-pixel centre, so the ring is drawn crisp.
    const QPoint middle(box.left() + box.width() / 2, box.top() + box.height() / 2);
    const QPointF centre = QPointF(middle) + QPointF(0.5, 0.5);
    painter->setPen(QPen(keyboardFocus ? palette.color(QPalette::Highlight) : Mixed(window, text, 60), 1.0));
    painter->setBrush((option->state & State_Sunken) ? Mixed(palette.color(QPalette::Base), text, 15)
                                                     : palette.color(QPalette::Base));
    painter->drawEllipse(centre, radius, radius);
    if (option->state & State_On) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Text));
        painter->drawEllipse(centre, radius / 2.2, radius / 2.2);
    }
    painter->restore();
}

// A menu's check box, ringed as the selectors are: Fusion's outline, the
// window colour made darker, is about 1.9:1 on the light menu and 1.1:1
// on a dark one.
void SelectorStyle::DrawMenuBox(const QStyleOption* option, QPainter* painter)
{
    const QPalette& palette = option->palette;
    const QColor text = palette.color(QPalette::WindowText);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Mixed(palette.color(QPalette::Window), text, 60), 1.0));
    painter->setBrush(palette.color(QPalette::Base));
    painter->drawRect(box);
    if (option->state & State_On) {
        painter->setPen(QPen(palette.color(QPalette::Text), qMax(1.5, box.width() / 8), Qt::SolidLine, Qt::RoundCap,
                             Qt::RoundJoin));
        const QPointF tick[] = {{box.left() + box.width() * 0.22, box.center().y()},
                                {box.left() + box.width() * 0.42, box.bottom() - box.height() * 0.25},
                                {box.right() - box.width() * 0.2, box.top() + box.height() * 0.25}};
        painter->drawPolyline(tick, 3);
    }
    painter->restore();
}

}  // namespace ambimint
