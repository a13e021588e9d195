// Small pieces both windows build from.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace ambimint {

// A plain-text label: a number or caption never turns into rich text.
QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text);

} // namespace ambimint
