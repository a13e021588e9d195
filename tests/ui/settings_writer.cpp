// Writes one setting many times over, as another running copy of the
// program would: settings_writer NAME COUNT (values 0, 1, 2, ... COUNT-1).
// Before each write the value must still be the one this writer wrote last,
// and after it the new one: another writer's write never undoes this one's.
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
            const int before = store->ReadIntegerSetting(section, name, -1);
            if (before != i - 1) {
                ++failures;
                std::fprintf(stderr, "%s: %d lost, found %d\n", argv[1], i - 1, before);
            }
            store->WriteIntegerSetting(section, name, i);
            if (store->TakeRepair()) {
                ++failures;
                std::fprintf(stderr, "%s: a repair while writing %d\n", argv[1], i);
            }
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        }
    }
    return failures == 0 ? 0 : 1;
}
