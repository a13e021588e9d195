#include "Widgets.h"

#include <QFontMetrics>
#include <QLabel>

namespace ambimint {

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString WithoutMarkers(const QString& caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;  // "&&" keeps one
        plain += caption[i];
    }
    return plain;
}

void TipWhenCut(QLabel* label)
{
    const bool cut = label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width();
    label->setToolTip(cut ? label->text() : QString());
}

}  // namespace ambimint
