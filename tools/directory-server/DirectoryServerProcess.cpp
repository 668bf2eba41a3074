/*
 * Launches the directory-server program as a child process and learns its address, CA file and
 * credentials from its standard output. start() passes --port 0 and the private certificate
 * folder, then blocks while readOutput, run by the readyRead signal during waitForReadyRead,
 * splits the output into lines. "Key: value" lines before "Ready." fill the table the getters
 * read, and every line after it is kept as a served request. stop(), also run by the destructor,
 * kills the child.
 */
#include "DirectoryServerProcess.h"

#include <QDeadlineTimer>
#include <QSslCertificate>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

DirectoryServerProcess::DirectoryServerProcess(QObject *parent)
    : QObject(parent)
{
    // Separate channels keep stderr out of the parsed stdout; start() reads stderr only for its
    // error message.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &DirectoryServerProcess::readOutput);
#ifdef Q_OS_LINUX
    // A test that crashes leaves no server behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
}

DirectoryServerProcess::~DirectoryServerProcess()
{
    stop();
}

QString DirectoryServerProcess::program()
{
    const QString configured = qEnvironmentVariable("TESSORIN_DIRECTORY_SERVER");
    return configured.isEmpty() ? QStringLiteral(TESSORIN_DIRECTORY_SERVER_PATH) : configured;
}

bool DirectoryServerProcess::start(const QStringList &options)
{
    if (!m_certificates.isValid()) {
        m_error = QStringLiteral("no temporary folder for the certificates");
        return false;
    }
    m_process.start(program(), QStringList{"--port", "0", "--cert-dir", m_certificates.path()} + options);
    // The wait is 60 s in total: each wait uses the time left, at least 1 ms, and the loop also
    // ends once the child has exited.
    const QDeadlineTimer deadline(60000);
    while (!m_ready && m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (m_ready)
        return true;
    m_error = QStringLiteral("%1 did not start: %2 %3")
                  .arg(program(), m_process.errorString(), QString::fromLocal8Bit(m_process.readAllStandardError()))
                  .trimmed();
    stop();
    return false;
}

void DirectoryServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

void DirectoryServerProcess::readOutput()
{
    // m_partial holds a line whose newline has not arrived yet, so a line split over two reads is
    // parsed whole.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end)).trimmed();
        m_partial.remove(0, end + 1);
        if (m_ready) {
            m_requests.append(line);
        } else if (line.startsWith(QLatin1String("Ready."))) {
            m_ready = true;
        } else {
            // Only ": " at position 1 or later splits off a key; a later line with the same key
            // replaces the earlier value.
            const qsizetype colon = line.indexOf(QLatin1String(": "));
            if (colon > 0)
                m_printed.insert(line.left(colon), line.mid(colon + 2));
        }
    }
}

QSslConfiguration DirectoryServerProcess::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(caFile(), QSsl::Pem));
    return configuration;
}
