// Small pieces both windows build from.
#pragma once

class QLabel;
class QString;
class QWidget;

namespace ambimint {

// A plain-text label: a number or caption never turns into rich text.
QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text);

// A caption as the user sees it: "De&utsche Mar&k (DEM)" -> "Deutsche Mark (DEM)",
// "Fish && &Chips" -> "Fish & Chips".
QString WithoutMarkers(const QString& caption);

// Gives a label whose text is wider than the label that text as its tooltip,
// and no tooltip once it fits: the label still cuts it off at its edge.
void TipWhenCut(QLabel* label);

}  // namespace ambimint
