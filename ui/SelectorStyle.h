// The row selectors' painting: the caption close to its circle, as the
// design has it, and the circles, and the menus' check boxes, ringed so
// that they stand out on light and dark palettes alike.
#pragma once

#include <QProxyStyle>

namespace ambimint {

class SelectorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    static void DrawMenuBox(const QStyleOption* option, QPainter* painter);
};

}  // namespace ambimint
