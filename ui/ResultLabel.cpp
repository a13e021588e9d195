#include "ResultLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ambimint {
namespace {

#if QT_CONFIG(accessibility)
// Qt's own label interface, with the two relations Qt cannot express by a
// buddy: a label has one buddy, and a result belongs to a row and a column.
class ResultAccessible : public QAccessibleWidget {
public:
    explicit ResultAccessible(ResultLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        const ResultLabel* label = result();
        switch (kind) {
        case QAccessible::Name: return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Description:
            // "German Mark (DEM), Value" for a reader that does not follow relations.
            if (label->row() && label->heading())
                return Name(label->row()) + QStringLiteral(", ") + Name(label->heading());
            return {};
        default: return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto list = QAccessibleWidget::relations(match);
        if (match & QAccessible::Label) {
            for (QWidget* by : {result()->row(), result()->heading()})
                if (QAccessibleInterface* face = by ? QAccessible::queryAccessibleInterface(by) : nullptr)
                    list.append({face, QAccessible::Label});
        }
        return list;
    }

private:
    ResultLabel* result() const { return static_cast<ResultLabel*>(widget()); }
    static QString Name(QWidget* widget)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    }
};

QAccessibleInterface* ResultFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(ResultLabel::staticMetaObject.className())) return nullptr;
    auto* label = qobject_cast<ResultLabel*>(object);
    return label ? new ResultAccessible(label) : nullptr;
}
#endif

}  // namespace

ResultLabel::ResultLabel(QWidget* parent, const char* objectName) : QLabel(parent)
{
#if QT_CONFIG(accessibility)
    QAccessible::installFactory(ResultFactory);  // once: Qt ignores a factory it has
#endif
    setObjectName(QLatin1String(objectName));
    setTextFormat(Qt::PlainText);
}

void ResultLabel::Relate(QWidget* row, QWidget* heading)
{
    row_ = row;
    heading_ = heading;
}

}  // namespace ambimint
