// The directory server as the sync meets it: the program started as a process,
// asked over HTTPS by a client that trusts only the CA it printed.
#include "DirectoryApi.h"
#include "DirectoryServerProcess.h"
#include "FaultBanner.h"
#include "FaultPlan.h"
#include "SyntheticSchool.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// What one request produced, copied out of the reply before it is deleted. timedOut marks a wait
// that ended before the reply finished; that reply was aborted, and body stays empty.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0; // 0: no HTTP reply
    QByteArray statusText;
    // Raw header texts, empty when the reply had none; total stays text so tests can compare it as
    // sent.
    QByteArray total;
    QByteArray encoding;
    QByteArray body;
    bool timedOut = false;
};

} // namespace

class tst_DirectoryServer : public QObject
{
    Q_OBJECT

private:
    // newConnection: on a connection of its own, not one a request before left open.
    Fetched get(DirectoryServerProcess &server, const QString &pathAndQuery, const QString &password = QString(),
                int timeoutMs = 20000, bool newConnection = false)
    {
        // A null password means the server's own, while an empty but non-null one is sent as it
        // is, so tests can send wrong credentials of either kind.
        QNetworkRequest request(QUrl(server.baseUrl() + pathAndQuery));
        request.setSslConfiguration(server.clientConfiguration());
        const QString credentials = server.user() + ':' + (password.isNull() ? server.password() : password);
        request.setRawHeader("Authorization", "Basic " + credentials.toUtf8().toBase64());
        QNetworkAccessManager own;
        // The shared manager may reuse a connection an earlier request left open; a local one
        // forces a new connection, which faulted pages rely on.
        QNetworkReply *reply = (newConnection ? own : m_network).get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop ends on whichever comes first, the reply finishing or the timeout; isFinished()
        // tells them apart afterwards.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        Fetched fetched;
        fetched.timedOut = !reply->isFinished();
        if (fetched.timedOut)
            reply->abort();
        fetched.error = reply->error();
        // Status stays 0 when no HTTP status line arrived, as for a dropped or stalled connection.
        fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        fetched.statusText = reply->rawHeader("Status");
        fetched.total = reply->rawHeader("X-Total-Count");
        fetched.encoding = reply->rawHeader("Content-Encoding");
        if (!fetched.timedOut)
            fetched.body = reply->readAll();
        reply->deleteLater();
        return fetched;
    }

    QString path(DirectoryServerProcess &server, const QString &resourceAndQuery)
    {
        // Targets take the form "/<short code>/v2/students.json?...", the form the sync asks for.
        return '/' + server.shortCode() + "/v2/" + resourceAndQuery;
    }

    QNetworkAccessManager m_network;

private Q_SLOTS:
    void pages_coverEverySelectedRecordOnce()
    {
        DirectoryServerProcess server;
        // With 2500 people the chosen students must fill more than one page of 1000 but fewer than
        // two.
        QVERIFY2(server.start({"--people", "2500", "--quiet"}), qPrintable(server.error()));
        QVERIFY(server.baseUrl().startsWith("https://127.0.0.1:"));
        QVERIFY(!server.password().isEmpty());

        const Fetched first = get(server, path(server, "students.json?option=0,1&count=1000&page=1"));
        QCOMPARE(first.status, 200);
        QCOMPARE(first.statusText, QByteArray("200 OK"));
        const int total = first.total.toInt();
        QVERIFY2(total > 1000 && total < 2000, first.total); // about 45 % of the people: two pages

        QSet<qint64> keys;
        // Three pages: a full first page, the rest on the second and an empty third, which shows
        // paging stops at the total. A total of 1130 gives 1000, 130 and 0.
        for (int page = 1; page <= 3; ++page) {
            const Fetched fetched =
                get(server, path(server, QString("students.json?option=0,1&count=1000&page=%1").arg(page)));
            QCOMPARE(fetched.status, 200);
            QCOMPARE(fetched.total.toInt(), total);
            const QJsonArray records = QJsonDocument::fromJson(fetched.body).array();
            QCOMPARE(records.size(), page == 1 ? 1000 : page == 2 ? total - 1000 : 0);
            for (const QJsonValue &value : records) {
                const QJsonObject person = value.toObject();
                for (const char *field : {"first_name", "last_name", "email_1", "username", "current_grade"})
                    QVERIFY2(person.value(field).isString(), field);
                keys.insert(person.value("person_pk").toInteger());
            }
        }
        // A person_pk repeated across pages would shrink the set, so equality shows each selected
        // record came exactly once.
        QCOMPARE(keys.size(), total);

        // The first field of the course and class queries is empty; every course has its fields.
        const Fetched courses = get(server, path(server, "courses.json?&count=1000&page=1"));
        QCOMPARE(courses.total, QByteArray("100"));
        const QJsonObject course = QJsonDocument::fromJson(courses.body).array().at(0).toObject();
        // keys() is sorted, so this lists the exact field set of a course in alphabetical order.
        QCOMPARE(course.keys(), QStringList({"course_id", "course_name", "id", "subject"}));

        // Faculty and staff carry roles instead of a grade; the filter keeps the asked roles.
        const Fetched coaches = get(server, path(server, "facstaff.json?roles=0&count=1000&page=1"));
        const QJsonArray staff = QJsonDocument::fromJson(coaches.body).array();
        QVERIFY(!staff.isEmpty());
        // roles=0 asks for coaches: every returned person must carry a role described as Coach.
        for (const QJsonValue &value : staff) {
            const QJsonArray roles = value.toObject().value("roles").toArray();
            QVERIFY(std::any_of(roles.begin(), roles.end(), [](const QJsonValue &role) {
                return role.toObject().value("description") == "Coach";
            }));
        }
    }

    void refusedRequests_sayWhyInStatusAndHeader()
    {
        DirectoryServerProcess server;
        // An apostrophe and a non-ASCII letter check that the password survives the command line
        // and the UTF-8 Basic header.
        QVERIFY2(server.start({"--people", "50", "--password", "it's a sécret"}), qPrintable(server.error()));
        QCOMPARE(server.password(), QString("it's a sécret"));
        // The right password first, so the refusals below come from the wrong one and the wrong
        // code alone.
        QCOMPARE(get(server, path(server, "parents.json?option=1&count=1000&page=1")).status, 200);

        const Fetched wrong = get(server, path(server, "parents.json?option=1&count=1000&page=1"), "guess");
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.statusText, QByteArray("401 Unauthorized"));
        // The refusal body is not a JSON array, so it cannot pass for a page of records.
        QVERIFY(!QJsonDocument::fromJson(wrong.body).isArray());

        // An unknown short code is refused as 404 even with the right credentials.
        const Fetched elsewhere = get(server, "/nosuchschool/v2/parents.json?option=1&count=1000&page=1");
        QCOMPARE(elsewhere.status, 404);
        QCOMPARE(elsewhere.statusText, QByteArray("404 Not Found"));

        // Untrusted by a client that knows only the system's authorities (on a
        // manager of its own: Qt reuses open connections whatever the request's TLS settings).
        QNetworkAccessManager untrusting;
        QNetworkRequest request(QUrl(server.baseUrl() + path(server, "classes.json?&count=1000&page=1")));
        // No client configuration is set, so only the system authorities are trusted and the
        // handshake with the test certificate fails.
        QNetworkReply *reply = untrusting.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        delete reply;

        // The server's log names the requests but never the password.
        QTRY_COMPARE(server.requests().size(), 3);
        // Three entries: the good and the wrong-password parents requests and the 404; the failed
        // handshake leaves no line. The first starts with the target as sent.
        QVERIFY(server.requests().at(0).startsWith("GET /" + server.shortCode() + "/v2/parents.json?option=1&count="));
        QVERIFY(!server.requests().join('\n').contains("sécret"));
    }

    void requestLog_keepsEncodedTargetsAsSent()
    {
        // Every "%" of the short code is sent encoded, and "%2", "%3" in the
        // target are text, not placeholders.
        const QString code = "%1%2%3 a?b#c%L1%%";
        DirectoryServerProcess server;
        // students:2:cut spoils the second page, so its log line must also say how the reply was
        // cut.
        QVERIFY2(server.start({"--people", "200", "--short-code", code, "--fault", "students:2:cut"}),
                 qPrintable(server.error()));
        QCOMPARE(server.shortCode(), code);
        const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(code));
        // Each '%' becomes %25, the blank %20, '?' %3F and '#' %23, so "%1" is sent as "%251".
        QCOMPARE(segment, QString("%251%252%253%20a%3Fb%23c%25L1%25%25"));
        const QString first = '/' + segment + "/v2/students.json?option=2&count=10&page=1";
        const QString second = '/' + segment + "/v2/students.json?option=2&count=10&page=2";

        const Fetched page1 = get(server, first);
        QCOMPARE(page1.status, 200);
        const int total = page1.total.toInt();
        QVERIFY2(total >= 20, page1.total);
        get(server, second, QString(), 20000, true);
        get(server, "/%25/v2/students.json?option=2&count=10&page=1");

        QTRY_COMPARE(server.requests().size(), 3);
        // A log line holds the method, the target as sent, the status and, for pages, how many
        // records of the total were served.
        QCOMPARE(server.requests().at(0), "GET " + first + " -> 200, 10 of " + QString::number(total) + " records");
        QCOMPARE(server.requests().at(1), "GET " + second + " -> 200, 10 of " + QString::number(total)
                                              + " records, cut after the head");
        // "/%25/" stands for a short code of "%", which is not the server's, so it is a 404 logged
        // without a record count.
        QCOMPARE(server.requests().at(2), QString("GET /%25/v2/students.json?option=2&count=10&page=1 -> 404"));
    }

    void faults_spoilTheNamedPages_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("statusText");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");

        const auto none = int(QNetworkReply::NoError);
        // The 500 fault ends in ":1" and fires once, so the next row's identical request must be
        // served; the rows' order matters.
        QTest::newRow("status 500 once") << "students.json?option=2&count=100&page=2" << 500 << QByteArray("200 OK")
                                         << QByteArray("[") << int(QNetworkReply::InternalServerError);
        QTest::newRow("then served") << "students.json?option=2&count=100&page=2" << 200 << QByteArray("200 OK")
                                     << QByteArray("[") << none;
        // This fault changes only the Status header, so the HTTP status stays 200.
        QTest::newRow("Status text") << "parents.json?option=1&count=1000&page=1" << 200
                                     << QByteArray("401 Unauthorized") << QByteArray("[") << none;
        QTest::newRow("html body") << "courses.json?&count=10&page=1" << 200 << QByteArray("200 OK")
                                   << QByteArray("<!DOCTYPE html>") << none;
        QTest::newRow("empty body") << "courses.json?&count=10&page=2" << 200 << QByteArray("200 OK") << QByteArray()
                                    << none;
        QTest::newRow("object body") << "courses.json?&count=10&page=3" << 200 << QByteArray("200 OK")
                                     << QByteArray("{") << none;
        // Dropped and stalled connections give no status; the stall outlasts the 2000 ms wait and
        // is aborted, hence OperationCanceledError.
        QTest::newRow("dropped") << "classes.json?&count=10&page=2" << 0 << QByteArray() << QByteArray()
                                 << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("stalled") << "classes.json?&count=10&page=3" << 0 << QByteArray() << QByteArray()
                                 << int(QNetworkReply::OperationCanceledError);
        // Spoiled after a good status.
        QTest::newRow("cut after the head") << "alumni.json?option=2&count=10&page=1" << 200 << QByteArray("200 OK")
                                            << QByteArray() << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("cut halfway") << "alumni.json?option=2&count=10&page=2" << 200 << QByteArray("200 OK")
                                     << QByteArray("[") << int(QNetworkReply::RemoteHostClosedError);
        // The reply claims gzip but the body does not decompress, which the client reports as
        // UnknownContentError with an empty body.
        QTest::newRow("not the gzip it says") << "alumni.json?option=2&count=10&page=3" << 200
                                              << QByteArray("200 OK") << QByteArray()
                                              << int(QNetworkReply::UnknownContentError);
        // An encoding the client does not know is left alone: the body arrives undecoded, and its
        // header is checked below.
        QTest::newRow("an encoding unknown to the client") << "alumni.json?option=2&count=10&page=4" << 200
                                                           << QByteArray("200 OK") << QByteArray("[") << none;
    }

    void faults_spoilTheNamedPages()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, statusText);
        QFETCH(QByteArray, body);
        QFETCH(int, error);

        // One server serves every row, started on the first and parented to the test object, so a
        // fault's firings count across rows, as the 500-once pair needs.
        static DirectoryServerProcess *server = nullptr;
        if (!server) {
            server = new DirectoryServerProcess(this);
            QVERIFY2(server->start({"--people", "1000", "--quiet", "--fault", "students:2:status=500:1", "--fault",
                                    "parents:1:status-text=401 Unauthorized", "--fault", "courses:1:body=html",
                                    "--fault", "courses:2:body=empty", "--fault", "courses:3:body=object", "--fault",
                                    "classes:2:drop", "--fault", "classes:3:stall", "--fault", "alumni:1:cut",
                                    "--fault", "alumni:2:short", "--fault", "alumni:3:bad-gzip", "--fault",
                                    "alumni:4:encoding=x-unknown"}),
                     qPrintable(server->error()));
        }
        // Each fault on its own: a connection that one spoiled is no other's.
        const Fetched fetched = get(*server, path(*server, query), QString(), 2000, true);
        QCOMPARE(fetched.status, status);
        QCOMPARE(fetched.statusText, statusText);
        QVERIFY2(body.isEmpty() ? fetched.body.isEmpty() : fetched.body.startsWith(body), fetched.body.left(40));
        QCOMPARE(int(fetched.error), error);
        // Only the stalled classes page 3 should run into the 2000 ms limit.
        QCOMPARE(fetched.timedOut, query.endsWith("page=3") && query.startsWith("classes"));
        if (query.endsWith("page=4") && query.startsWith("alumni"))
            QCOMPARE(fetched.encoding, QByteArray("x-unknown"));
    }

    void badOptions_areRefused()
    {
        QProcess program;
        // A page that is not a number makes the program end with code 2 and a message on standard
        // error.
        program.start(DirectoryServerProcess::program(), {"--port", "0", "--fault", "students:x:drop"});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains("page must be a number"));
    }

    // The banner names each armed fault, and warns of one the program's sync would not meet.
    void banner_namesTheFaultsAndWarns()
    {
        QTemporaryDir certificates;
        QProcess program;
        program.start(DirectoryServerProcess::program(),
                      {"--port", "0", "--quiet", "--cert-dir", certificates.path(), "--fault", "students:1:drop:1",
                       "--fault", "students:5:stall"});
        QByteArray banner;
        // Standard output is read until the "Ready." line or 20 seconds without output, then the
        // program is killed.
        while (!banner.contains("Ready.") && program.waitForReadyRead(20000))
            banner += program.readAllStandardOutput();
        program.kill();
        program.waitForFinished(10000);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(banner.contains("Ready."), banner + errors);
        QVERIFY2(banner.contains("Fault: students:1:drop:1 (page 1 of students, once)\n"
                                 "Fault: students:5:stall (page 5 of students, every time)\n"),
                 banner);
        // Only the page-5 fault is warned of; the page-1 fault of students is never named on
        // standard error.
        QVERIFY2(errors.contains("Warning: --fault students:5:stall: students has "), errors);
        QVERIFY2(!errors.contains("students:1:drop"), errors);
    }

    void faultWarnings_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("warning"); // a part of it; empty: none

        QTest::newRow("a page the default choices reach") << "students:1:drop" << "";
        QTest::newRow("every page") << "courses:*:cut" << "";
        QTest::newRow("every request") << "*:*:stall" << "";
        // A misspelled resource is warned of, with the real resources listed.
        QTest::newRow("no such resource") << "student:1:drop" << "there is no resource student (facstaff, students,";
        QTest::newRow("not fetched by default") << "alumni:1:drop" << "default sync choices fetch no alumni";
        // 771 students at 1000 per page make one page, so a fault on page 2 never fires in a
        // default sync.
        QTest::newRow("past the default choices' pages")
            << "students:2:short" << "default sync choices select 771 records of students, one page: page 2 is";
        // Page 9 lies past every student of a 2500-person school at 1000 per page, whatever the
        // choices.
        QTest::newRow("past every record") << "students:9:drop" << "page 9 is never asked for";
        // A wildcard resource is measured against the one with the most records.
        QTest::newRow("past every resource's records") << "*:9:drop" << "the largest resource has ";
    }

    // In process, with the default choices' record counts given.
    void faultWarnings()
    {
        QFETCH(QString, fault);
        QFETCH(QString, warning);
        // The school and the default record counts are given here, so warnings are computed
        // without starting a process.
        const SyntheticSchool school(2500, 100, 400);
        FaultBanner::Sync sync;
        sync.pageSize = 1000;
        sync.defaultRecords = {{"facstaff", 200}, {"students", 771}, {"parents", 900}, {"courses", 100},
                               {"classes", 400}};
        FaultPlan plan;
        // Each row's fault must parse; its first armed fault is the one warned of.
        QVERIFY(plan.add(fault));
        const QString found = FaultBanner::warning(plan.faults().at(0), school, sync);
        if (warning.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(warning), qPrintable(found));
    }

    // In process: the filters split each role's people without overlap.
    void filters_partitionEachRole()
    {
        // The API runs in process under short code abc, user u and password p, so no TLS or
        // process is involved.
        DirectoryApi api(std::make_unique<SyntheticSchool>(3000, 5, 5, 7), {"abc", "u", "p"});
        const QByteArray authorization = "Basic " + QByteArray("u:p").toBase64();
        auto total = [&](const QByteArray &target) {
            // count=1 keeps each reply small; only the total is used, and any refusal maps to -1.
            const DirectoryReply reply =
                api.reply("GET", api.route("/abc/v2/" + target + "&count=1&page=1"), authorization);
            return reply.status == 200 ? reply.total : -1;
        };
        QHash<SyntheticSchool::Role, int> byRole;
        for (const SyntheticSchool::Person &person : api.school().people())
            ++byRole[person.role];

        // Asking for every role number, or for none, both give all faculty and staff.
        QCOMPARE(total("facstaff.json?roles=0,1,2,3,4,5,6,7"), byRole[SyntheticSchool::Role::FacStaff]);
        QCOMPARE(total("facstaff.json?roles="), byRole[SyntheticSchool::Role::FacStaff]);
        // Student options 0 and 1 split the students between them, and option 2 selects fewer than
        // option 0.
        QCOMPARE(total("students.json?option=0") + total("students.json?option=1"),
                 byRole[SyntheticSchool::Role::Student]);
        QVERIFY(total("students.json?option=2") < total("students.json?option=0"));
        // Parent options 1, 2 and 3 add up to their combined filter, which still leaves out some
        // parents that option 0 counts.
        QCOMPARE(total("parents.json?option=1") + total("parents.json?option=2") + total("parents.json?option=3"),
                 total("parents.json?option=1,2,3"));
        QVERIFY(total("parents.json?option=1,2,3") < total("parents.json?option=0"));
        QCOMPARE(total("parents.json?option=0"), byRole[SyntheticSchool::Role::Parent]);
        // For alumni, options 0 and 1 add up to option 2, which counts every alumnus.
        QCOMPARE(total("alumni.json?option=0") + total("alumni.json?option=1"), total("alumni.json?option=2"));
        QCOMPARE(total("alumni.json?option=2"), byRole[SyntheticSchool::Role::Alumnus]);
        // A graduation year narrows the alumni.
        QVERIFY(total("alumni.json?graduation_year=2001&option=2") < total("alumni.json?option=2"));
        // A non-numeric option is refused, which total turns into -1.
        QCOMPARE(total("students.json?option=two"), -1);
    }

    void school_isTheSameForTheSameSeed()
    {
        // a and b share seed 42 and must match; c differs only in its seed and must differ
        // somewhere among its 500 first names.
        const SyntheticSchool a(500, 10, 10, 42), b(500, 10, 10, 42), c(500, 10, 10, 43);
        QCOMPARE(a.people().at(499).lastName, b.people().at(499).lastName);
        QCOMPARE(a.classes().at(9).description, b.classes().at(9).description);
        bool differs = false;
        for (int i = 0; i < 500; ++i)
            differs = differs || a.people().at(i).firstName != c.people().at(i).firstName;
        QVERIFY(differs);
        // Names as schools have them.
        bool apostrophe = false, nonAscii = false;
        // Every person is scanned, so one apostrophe in a last name and one non-ASCII character in
        // any name are enough.
        for (const SyntheticSchool::Person &person : a.people()) {
            apostrophe = apostrophe || person.lastName.contains('\'');
            const QString name = person.firstName + person.lastName;
            nonAscii = nonAscii || std::any_of(name.begin(), name.end(), [](QChar ch) { return ch.unicode() > 127; });
        }
        QVERIFY(apostrophe);
        QVERIFY(nonAscii);
    }
};

// No GUI is needed: the tests use only networking, processes and in-process objects.
QTEST_GUILESS_MAIN(tst_DirectoryServer)
#include "tst_directoryserver.moc"
