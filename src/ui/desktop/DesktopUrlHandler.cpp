#include "DesktopUrlHandler.h"

#include "UrlOpener.h"

#include "core/errors/Guard.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

DesktopUrlHandler::DesktopUrlHandler(const QString &opener, QObject *parent)
    : QObject(parent)
    , m_opener(opener)
{
    setObjectName(QStringLiteral("DesktopUrlHandler"));
}

DesktopUrlHandler::~DesktopUrlHandler()
{
    for (const QString &scheme : std::as_const(m_schemes))
        QDesktopServices::unsetUrlHandler(scheme);
}

QStringList DesktopUrlHandler::Schemes()
{
    return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")};
}

void DesktopUrlHandler::HandleSchemes(const QStringList &schemes)
{
    for (const QString &scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, this, "OpenUrl");
        if (!m_schemes.contains(scheme))
            m_schemes.append(scheme);
    }
}

void DesktopUrlHandler::InstallForDesktop(QObject *parent)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return; // the platform's call finds what else there is, or says it found nothing
    auto *handler = new DesktopUrlHandler(opener, parent);
    handler->HandleSchemes(Schemes());
#else
    Q_UNUSED(parent);
#endif
}

void DesktopUrlHandler::OpenUrl(const QUrl &url)
{
    // What the user would copy: the address as the program built it.
    const QString address = url.toString();
    // The program's opener hands over no invalid address; one from elsewhere
    // would reach the opener as an empty argument.
    if (!url.isValid()) {
        Ended(address, false);
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(m_opener);
    // One argument, never split by a shell; the scheme is one of the handled
    // ones, so it cannot read as an option.
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // The opener's own complaint ("no method available") goes where the
    // program's diagnostics go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this,
            Guard::slot([this, process, address](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                Ended(address, status == QProcess::NormalExit && exitCode == 0);
            }));
    connect(process, &QProcess::errorOccurred, this,
            Guard::slot([this, process, address](QProcess::ProcessError error) {
                // Without a start there is no end to wait for.
                if (error != QProcess::FailedToStart)
                    return;
                process->deleteLater();
                Ended(address, false);
            }));
    process->start();
}

void DesktopUrlHandler::Ended(const QString &address, bool opened)
{
    if (!opened)
        UrlOpener::NotOpened(address);
    Q_EMIT Finished(address, opened);
}
