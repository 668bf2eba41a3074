// Serves a synthetic school's directory over HTTPS on 127.0.0.1, as the school
// information system's directory API does, for trying the program and for its
// tests and benchmarks. Run with --help for the options.
#include "DirectoryServer.h"
#include "FaultBanner.h"
#include "ServerCertificates.h"

#include "core/settings/SettingKeys.h"
#include "core/sync/ResourceTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

namespace {

// Twenty characters drawn with the system random generator from a 56-character set that leaves out
// l, o, I, O, 0 and 1.
QString randomPassword()
{
    static const QString letters = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 20; ++i)
        password += letters.at(QRandomGenerator::system()->bounded(int(letters.size())));
    return password;
}

// The option's value as a whole number within [low, high], or -1 after a message.
qint64 number(const QCommandLineParser &options, const QString &name, qint64 low, qint64 high)
{
    // Failure returns -1; every caller passes a low bound of 0, so -1 never collides with a valid
    // value.
    bool ok = false;
    const qint64 value = options.value(name).toLongLong(&ok);
    if (ok && value >= low && value <= high)
        return value;
    QTextStream(stderr) << "--" << name << " takes a whole number from " << low << " to " << high << "\n";
    return -1;
}

// What the program's sync asks of this school with the sync choices of a new
// installation: its page size, and the records each of its requests selects.
FaultBanner::Sync defaultSync(DirectoryApi &api)
{
    // Looks up a setting's new-file value in SettingKeys::Defaults; a key not in the table gives
    // an empty string.
    const auto newFileValue = [](const QString &key) {
        for (const SettingKeys::Default &row : SettingKeys::Defaults) {
            if (QString(row.key) == key)
                return QString::fromLatin1(row.newFile);
        }
        return QString();
    };
    const DirectoryApi::Credentials &credentials = api.credentials();
    // Basic authorization is the base64 of "user:password", built from the server's own
    // credentials so the in-process requests pass its check.
    const QByteArray authorization =
        "Basic " + (credentials.user + QLatin1Char(':') + credentials.password).toUtf8().toBase64();
    FaultBanner::Sync sync;
    sync.pageSize = ResourceTable::PageSize;
    // Each entry of the resource table built from those defaults is one request the program's sync
    // would make.
    for (const ResourceTable::Entry &entry : ResourceTable::Build(newFileValue)) {
        // The short code is percent-encoded as a path segment, and "&page=1" is appended to the
        // entry's relative URL; page 1 carries the total.
        const QByteArray target = '/' + QUrl::toPercentEncoding(credentials.shortCode) + "/v2/"
                                + entry.relativeUrl.toUtf8() + "&page=1";
        // The api answers in process, without a connection.
        const DirectoryReply reply = api.reply("GET", api.route(target), authorization);
        // A negative total leaves the resource out of defaultRecords, and FaultBanner reads that
        // as a resource the default sync does not fetch.
        if (reply.total >= 0)
            sync.defaultRecords.insert(entry.key, reply.total);
    }
    return sync;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("directory-server"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Serves a synthetic school's directory over HTTPS on 127.0.0.1: GET /<short code>/v2/<resource>.json "
        "for facstaff, students, parents, alumni, courses and classes, with Basic authorization, the filters "
        "roles, option and graduation_year (absent or empty: all records), paging by count and page, and the "
        "record total in X-Total-Count."));
    options.addHelpOption();
    options.addOptions({
        {"port", "Port on 127.0.0.1 (default 8443; 0: any free port).", "port", "8443"},
        {"people", "Number of people over faculty/staff, students, parents and alumni (default 2500).", "N", "2500"},
        {"courses", "Number of courses (default 100).", "N", "100"},
        {"classes", "Number of classes (default 400).", "N", "400"},
        {"seed", "Seed of the synthetic school: the same seed gives the same school.", "seed",
         QString::number(SyntheticSchool::defaultSeed)},
        {"cert-dir",
         "Folder for the CA and server certificates (default: tessorin-directory-server in the user's cache "
         "folder). A CA valid for another day is kept.",
         "folder", ServerCertificates::defaultFolder()},
        {"short-code", "The school's short code (default demo).", "code", "demo"},
        {"user", "API user name (default tessorin-api).", "name", "tessorin-api"},
        {"password", "API password (default: a new random one).", "password"},
        {"fault",
         "Spoils requests, RESOURCE:PAGE:KIND[:TIMES] (RESOURCE or PAGE may be *). KIND: status=CODE, "
         "status-text=TEXT, body=html|empty|object, drop, stall, cut (the head only, then the connection "
         "closes), short (half the body, then it closes), bad-gzip (marked gzip, but is not), encoding=NAME "
         "(marked with a content coding it is not in). Repeatable.",
         "fault"},
        {"quiet", "Does not print a line per request."},
    });
    options.process(app);

    // Each bad number prints its own message, and all are checked before exiting with 2, the code
    // for a bad command line; 1 marks failures at run time.
    const qint64 port = number(options, "port", 0, 65535);
    const qint64 people = number(options, "people", 0, 10000000);
    const qint64 courses = number(options, "courses", 0, 1000000);
    const qint64 classes = number(options, "classes", 0, 1000000);
    const qint64 seed = number(options, "seed", 0, 0xffffffffLL);
    if (port < 0 || people < 0 || courses < 0 || classes < 0 || seed < 0)
        return 2;
    // Without --password, a new random password is made at each start and printed in the banner.
    DirectoryApi::Credentials credentials{options.value("short-code"), options.value("user"),
                                          options.isSet("password") ? options.value("password") : randomPassword()};
    // The short code becomes one path segment, hence no '/'; Basic authorization splits the user
    // from the password at the first ':', hence no ':' in the user name.
    if (credentials.shortCode.isEmpty() || credentials.shortCode.contains(QLatin1Char('/'))
        || credentials.user.contains(QLatin1Char(':'))) {
        QTextStream(stderr) << "The short code must be a non-empty name without \"/\", the user name have no \":\".\n";
        return 2;
    }

    QTextStream out(stdout);
    ServerCertificates certificates(options.value("cert-dir"));
    // Certificates come first, so a failure there ends the program before any school is built.
    if (!certificates.make()) {
        QTextStream(stderr) << "Cannot make the certificates: " << certificates.error() << "\n";
        return 1;
    }

    // The seed was checked to fit in 32 bits, so the quint32 cast keeps its value.
    auto school = std::make_unique<SyntheticSchool>(int(people), int(courses), int(classes), quint32(seed));
    DirectoryServer server(std::make_unique<DirectoryApi>(std::move(school), credentials));
    for (const QString &written : options.values("fault")) {
        QString error;
        // Each written fault that parses appends exactly one entry, in order, so index i of
        // faults() matches index i of the written list in the banner loop below.
        if (!server.faults().add(written, &error)) {
            QTextStream(stderr) << "--fault " << error << "\n";
            return 2;
        }
    }
    QString error;
    // With port 0 the system picks the port, and the banner's Base URL line is how a caller learns
    // it.
    if (!server.listen(certificates.serverConfiguration(), quint16(port), &error)) {
        QTextStream(stderr) << "Cannot listen on 127.0.0.1:" << port << ": " << error << "\n";
        return 1;
    }
    // Requests are printed only without --quiet; Qt::endl flushes each line, so a reading process
    // sees it at once.
    if (!options.isSet("quiet"))
        QObject::connect(&server, &DirectoryServer::served, [&out](const QString &line) { out << line << Qt::endl; });

    // These "Key: value" lines are what DirectoryServerProcess parses into its getters before
    // "Ready.".
    out << "Synthetic school: " << people << " people, " << courses << " courses, " << classes << " classes (seed "
        << seed << ")\n"
        << "CA certificate: " << certificates.caFile() << "\n"
        << "Base URL: " << server.baseUrl() << "\n"
        << "Short code: " << credentials.shortCode << "\n"
        << "API user: " << credentials.user << "\n"
        << "API password: " << credentials.password << "\n";
    // Each armed fault, and a warning for one that the program's sync of this school never meets.
    QStringList warnings;
    const QStringList written = options.values("fault");
    // defaultSync sends one request per resource, so it runs only when there are faults to warn
    // about.
    const FaultBanner::Sync sync = written.isEmpty() ? FaultBanner::Sync() : defaultSync(server.api());
    for (qsizetype i = 0; i < written.size(); ++i) {
        const FaultPlan::Fault &fault = server.faults().faults().at(i);
        out << "Fault: " << written.at(i) << " (" << FaultBanner::scope(fault) << ")\n";
        const QString warning = FaultBanner::warning(fault, server.api().school(), sync);
        if (!warning.isEmpty())
            warnings << QStringLiteral("Warning: --fault ") + written.at(i) + QStringLiteral(": ") + warning;
    }
    // Flushing stdout before writing warnings to stderr keeps the banner ahead of them when both
    // streams reach one terminal.
    out.flush();
    for (const QString &warning : warnings)
        QTextStream(stderr) << warning << Qt::endl;
    // "Ready." comes last because DirectoryServerProcess waits for it and treats every later line
    // as a served request.
    out << "Ready. Ctrl+C stops the server." << Qt::endl;
    return app.exec();
}
