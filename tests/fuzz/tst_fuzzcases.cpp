// Replays the fuzz inputs kept in fuzz/cases (seeds, and every input that once
// found a fault) through the page reader and record mapping of the ordinary build.
#include "DirectoryPageInput.h"

#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class tst_FuzzCases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir cases(QStringLiteral(TESSORIN_FUZZ_CASES));
        const QStringList names = cases.entryList(QDir::Files, QDir::Name);
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << cases.filePath(name);
    }

    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Database db;
        db.create(QStringLiteral(":memory:"), QByteArray());
        db.execute(LocalDatabase::SchemaScript());
        feedDirectoryPage(db, file.readAll());
        // Every input leaves the cache as it found it.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM people")), QString("0"));
    }
};

QTEST_GUILESS_MAIN(tst_FuzzCases)
#include "tst_fuzzcases.moc"
