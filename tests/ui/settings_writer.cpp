// Writes one setting many times over, as a second running copy of the
// program would: settings_writer NAME COUNT (values 0, 1, 2, ... COUNT-1).
#include <QCoreApplication>

#include <cstdio>

#include "settings/settings.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    auto store = ambimint::OpenSettings(QStringLiteral("Software"));
    const QString section = QString::fromLatin1(ambimint::kSettingsSection);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        try {
            store->WriteIntegerSetting(section, name, i);
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    return failures == 0 ? 0 : 1;
}
