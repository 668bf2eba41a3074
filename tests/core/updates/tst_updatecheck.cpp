/*
 * Checks how a reply body from the update service is read and how the request URL is built. Parse
 * treats no_update_needed, in any case and with a trailing line break, as no update;
 * update_check_error, an empty body and text without a bar as a failed check; and
 * version|explanation as an update, dropping any parts after the second. RequestUrl is checked in
 * every row with the same fixed arguments, which put the version, stage code and platform into the
 * query.
 */
#include "core/updates/UpdateCheck.h"

#include <QTest>

class UpdateCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void updateRequestAndReplies_data();
    void updateRequestAndReplies();
};

void UpdateCheckTest::updateRequestAndReplies_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("no update") << "no_update_needed" << int(UpdateCheck::Reply::NoUpdateNeeded) << "" << "";
    QTest::newRow("no update, capitals and line break")
        << "NO_UPDATE_NEEDED\n" << int(UpdateCheck::Reply::NoUpdateNeeded) << "" << "";
    QTest::newRow("service error") << "update_check_error" << int(UpdateCheck::Reply::CheckFailed) << "" << "";
    QTest::newRow("update") << "1.0.11|Fixes" << int(UpdateCheck::Reply::UpdateAvailable) << "1.0.11" << "Fixes";
    QTest::newRow("update, more parts") << "2.0|New look|ignored" << int(UpdateCheck::Reply::UpdateAvailable)
                                        << "2.0" << "New look";
    // A bar with nothing after it still counts as an update, with an empty explanation.
    QTest::newRow("update, no explanation") << "2.0|" << int(UpdateCheck::Reply::UpdateAvailable) << "2.0" << "";
    QTest::newRow("nonsense") << "<html>Bad gateway</html>" << int(UpdateCheck::Reply::CheckFailed) << "" << "";
    QTest::newRow("empty") << "" << int(UpdateCheck::Reply::CheckFailed) << "" << "";
}

void UpdateCheckTest::updateRequestAndReplies()
{
    QFETCH(QString, body);
    QFETCH(int, kind);
    QFETCH(QString, version);
    QFETCH(QString, explanation);
    const UpdateCheck::Reply reply = UpdateCheck::Parse(body);
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(reply.version, version);
    QCOMPARE(reply.explanation, explanation);
    QCOMPARE(UpdateCheck::RequestUrl("https://svc.test", "1.0.10", 3, "Mac"),
             QString("https://svc.test/versionUpdateCheck/?version=1.0.10&stagecode=3&os=Mac"));
}

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "tst_updatecheck.moc"
