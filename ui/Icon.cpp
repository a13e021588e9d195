#include "Icon.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ambimint {
namespace {
QString IconFile(int size) { return QStringLiteral(":/icons/%1x%1/apps/ambimint.png").arg(size); }
}  // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addFile(IconFile(size), QSize(size, size));
    return icon;
}

QPixmap ProgramImage() { return QPixmap(IconFile(32)); }

}  // namespace ambimint
