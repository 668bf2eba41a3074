// The build's extra certificate authorities: trusted when the file gives them,
// and otherwise a reason that names the file.
#include "core/net/ServiceConfig.h"
#include "support/TestTls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class ServiceConfigTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extraCas_data();
    void extraCas();
};

void ServiceConfigTest::extraCas_data()
{
    QTest::addColumn<QString>("file");     // "none": no file named; "trusted": the tests' CA file
    QTest::addColumn<QByteArray>("content"); // written to ca.crt when the file is "ca.crt"
    QTest::addColumn<QString>("problem");  // after the file's name; empty: none
    QTest::addColumn<int>("added");        // authorities beyond the system's

    QTest::newRow("none named") << "none" << QByteArray() << "" << 0;
    QTest::newRow("three authorities") << "trusted" << QByteArray() << "" << 3;
    QTest::newRow("gone") << "missing.crt" << QByteArray() << "does not exist." << 0;
    // A directory exists but cannot be read as a file; text follows the colon, so only the start
    // of the reason is compared.
    QTest::newRow("a folder") << "." << QByteArray() << "cannot be read: " << 0;
    QTest::newRow("empty") << "ca.crt" << QByteArray("") << "holds no certificate." << 0;
    QTest::newRow("not PEM") << "ca.crt" << QByteArray("hello\n") << "holds no certificate." << 0;
    // A PEM block whose content is not a valid certificate counts the same as an empty or non-PEM
    // file.
    QTest::newRow("a spoilt certificate")
        << "ca.crt" << QByteArray("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")
        << "holds no certificate." << 0;
    // One byte over MaxExtraCaFileSize must give the size reason, and its text names 4 MB.
    QTest::newRow("too large") << "ca.crt" << QByteArray(ServiceConfig::MaxExtraCaFileSize + 1, 'a')
                               << "is larger than 4 MB." << 0;
}

void ServiceConfigTest::extraCas()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QFETCH(int, added);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ServiceConfig config;
    if (file == "trusted") {
        config.extraCaFile = TestTls::trustedCaFile();
    } else if (file != "none") {
        // cleanPath turns "." into the temporary directory itself, the path that the reason is
        // expected to name.
        config.extraCaFile = QDir::cleanPath(dir.filePath(file));
        if (file == "ca.crt") {
            QFile written(config.extraCaFile);
            QVERIFY(written.open(QIODevice::WriteOnly) && written.write(content) == content.size());
        }
    }

    const QString found = config.extraCaProblem();
    if (problem.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.startsWith("The extra certificate authorities file " + config.extraCaFile + " " + problem),
                 qPrintable(found));
    // The count is measured against the system's default authorities, so the test holds on any
    // machine; on every failure the system's authorities are kept and nothing is added.
    const qsizetype system = QSslConfiguration::defaultConfiguration().caCertificates().size();
    QCOMPARE(config.sslConfiguration().caCertificates().size(), system + added);
    // Peer verification stays on in every case, failures included.
    QCOMPARE(config.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

QTEST_GUILESS_MAIN(ServiceConfigTest)
#include "tst_serviceconfig.moc"
