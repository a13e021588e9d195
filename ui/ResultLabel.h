// A result label of the main window: a plain label to the eye, and to a
// screen reader one labelled by its row's selector and its column's heading
// (AT-SPI "labelled-by"; UI Automation's LabeledBy on Windows).
#pragma once

#include <QLabel>
#include <QPointer>

namespace ambimint {

class ResultLabel : public QLabel {
    Q_OBJECT

public:
    ResultLabel(QWidget* parent, const char* objectName);
    void Relate(QWidget* row, QWidget* heading);
    QWidget* row() const { return row_; }
    QWidget* heading() const { return heading_; }

private:
    QPointer<QWidget> row_;
    QPointer<QWidget> heading_;
};

}  // namespace ambimint
