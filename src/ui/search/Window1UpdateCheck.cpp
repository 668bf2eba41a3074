#include "Window1.h"

#include "core/errors/DebugLog.h"
#include "core/errors/Exceptions.h"
#include "core/errors/Guard.h"
#include "core/net/CertificateNames.h"
#include "core/net/ServiceConfig.h"
#include "core/updates/UpdateCheck.h"
#include "ui/shell/App.h"
#include "ui/shell/WindowServices.h"
#include "ui/desktop/Dialogs.h"
#include "ui/desktop/UrlOpener.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

// The search window: update check.

void Window1::CheckAppUpdate()
{
    WindowServices &handed = services();
    // Whether the user asked for this check; an automatic one keeps quiet about
    // everything but an update.
    const bool fromMenu = handed.updateCheckFromMenu();
    const QString service = handed.updateServiceUrl();
    if (service.isEmpty()) {
        // A build without an update service: nothing to ask.
        if (fromMenu) {
            handed.updateCheckFromMenu() = false;
            Dialogs::current().message(ServiceConfig::notSetUpMessage(QStringLiteral("Checking for updates")));
        }
        return;
    }
    const QString url =
        UpdateCheck::RequestUrl(service, App::GetCurrentVersion(), App::StageCode, App::GetOS());
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(m_updateCheckTimeoutMs);
    request.setSslConfiguration(ServiceConfig::current().sslConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = URLConnection2->get(request);
    CertificateNames::Watch(reply);
    connect(reply, &QNetworkReply::finished, this, Guard::slot([this, reply, url, fromMenu] {
                reply->deleteLater();
                if (const QString refused = CertificateNames::Refusal(reply); !refused.isEmpty()) {
                    // Ended from within the handshake, whose network thread waits
                    // for this handler: the message comes after it.
                    QTimer::singleShot(0, this, Guard::slot([this, url, refused, fromMenu] {
                                           updateServerUnreachable(url, refused, fromMenu);
                                       }));
                    return;
                }
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (!status.isValid()) {
                    // No reply at all: no connection, a time-out, a refused certificate.
                    // The transfer time-out aborts the reply, which then reads "Operation canceled".
                    const QString reason = reply->error() == QNetworkReply::OperationCanceledError
                        ? QStringLiteral("The server did not answer within %1 seconds.")
                              .arg(qMax(1, m_updateCheckTimeoutMs / 1000))
                        : reply->errorString();
                    updateServerUnreachable(url, reason, fromMenu);
                    return;
                }
                URLConnection2_ContentReceived(url, status.toInt(), QString::fromUtf8(reply->readAll()));
            }));
}

void Window1::updateServerUnreachable(const QString &url, const QString &reason, bool fromMenu)
{
    // The automatic check keeps quiet: the machine may simply be offline. A check
    // the user asked for says so, and the failure is reported.
    DebugLog::write(QStringLiteral("The update check could not reach %1: %2").arg(url, reason));
    if (!fromMenu)
        return;
    WindowServices &handed = services();
    handed.updateCheckFromMenu() = false;
    Dialogs::current().message(QStringLiteral("Error conecting to the update server. Please contact support."));
    const NetworkException failure(reason);
    handed.errors().HandleError(QStringLiteral("NetworkException"), url, QStringLiteral("Window1.CheckAppUpdate"), &failure);
}

void Window1::URLConnection2_ContentReceived(const QString &url, int httpStatus, const QString &content)
{
    WindowServices &handed = services();
    // Whatever the answer, the check that was waiting is over.
    const bool fromMenu = std::exchange(handed.updateCheckFromMenu(), false);
    const bool success = httpStatus >= 200 && httpStatus < 300;
    const UpdateCheck::Reply reply = success ? UpdateCheck::Parse(content) : UpdateCheck::Reply{};
    switch (reply.kind) {
    case UpdateCheck::Reply::CheckFailed:
        handed.errors().HandleError(QStringLiteral("update_check_error"), url,
                                    QStringLiteral("Window1.URLConnection2.ContentReceived"), nullptr);
        break;
    case UpdateCheck::Reply::NoUpdateNeeded:
        if (fromMenu)
            Dialogs::current().message(QStringLiteral("No updates available."));
        break;
    case UpdateCheck::Reply::UpdateAvailable: {
        Dialogs::Choice choice;
        choice.icon = QMessageBox::Information;
        choice.title = QStringLiteral("Update Available");
        choice.text = QStringLiteral("A newer version of Tessorin is available: ") + reply.version;
        choice.informativeText = reply.explanation;
        choice.buttons = {QStringLiteral("Not now"), QStringLiteral("Update")};
        choice.defaultButton = 1;
        choice.escapeButton = 0;
        if (Dialogs::current().choose(choice) != 1)
            break;
        const QString download = ServiceConfig::current().downloadUrl;
        if (download.isEmpty())
            Dialogs::current().message(ServiceConfig::notSetUpMessage(QStringLiteral("The download page")));
        else
            UrlOpener::current().open(download);
        break;
    }
    }
}
