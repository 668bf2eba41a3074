/*
 * Points HOME and XDG_RUNTIME_DIR into the temporary folder, with the runtime folder owner-only,
 * and turns on Qt's test paths.
 */
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

TestHome::TestHome()
{
    qputenv("HOME", dir.path().toUtf8());
    const QString runtime = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}
