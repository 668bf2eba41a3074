/*
 * Asks the update service whether a newer build exists and acts on the answer. CheckAppUpdate
 * builds the request address from the service, current version, stage code and OS, then sends it
 * through URLConnection2. When the reply finishes, it goes to reportUpdateServerUnreachable if no
 * HTTP status came back, or to URLConnection2_ContentReceived otherwise. App's
 * update_action_from_menu flag marks a check the user started from the menu. Each finished path
 * clears it, and only a menu-started check reports "no updates".
 */
#include "Window1.h"

#include "UpdateCheck.h"

#include "app/App.h"
#include "app/Dialogs.h"
#include "app/Exceptions.h"
#include "app/Guard.h"
#include "app/ServiceConfig.h"
#include "app/UrlOpener.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// The search window: update check.

void Window1::CheckAppUpdate()
{
    const QString service = App::instance()->GetServiceURL();
    if (service.isEmpty()) {
        // A build without an update service: nothing to ask.
        if (App::instance()->update_action_from_menu) {
            App::instance()->update_action_from_menu = false;
            Dialogs::current().message(QStringLiteral("Checking for updates is not set up in this version."));
        }
        return;
    }
    const QString url =
        UpdateCheck::RequestUrl(service, App::GetCurrentVersion(), App::StageCode, App::GetOS());
    QNetworkRequest request{QUrl(url)};
    // Bounds the wait. A transfer that stalls past this limit ends without an HTTP status and
    // takes the unreachable path below.
    request.setTransferTimeout(updateCheckTimeoutMs);
    request.setSslConfiguration(ServiceConfig::current().sslConfiguration());
    QNetworkReply *reply = URLConnection2->get(request);
    connect(reply, &QNetworkReply::finished, this, Guard::slot([this, reply, url] {
                // Deletion is deferred, so the reply can still be read for the rest of this
                // handler.
                reply->deleteLater();
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // A reply that never reached an HTTP response carries no status attribute at all.
                if (!status.isValid()) {
                    // No reply at all: no connection, a time-out, a refused certificate.
                    App::instance()->update_action_from_menu = false;
                    reportUpdateServerUnreachable(
                        url, reply->errorString(),
                        QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())));
                    return;
                }
                URLConnection2_ContentReceived(url, status.toInt(), QString::fromUtf8(reply->readAll()));
            }));
}

void Window1::reportUpdateServerUnreachable(const QString &url, const QString &message, const QString &reason)
{
    Dialogs::current().message(QStringLiteral("Error conecting to the update server. Please contact support."));
    const NetworkException failure(message, reason);
    App::instance()->HandleError(QStringLiteral("NetworkException"), url, QStringLiteral("Window1.CheckAppUpdate"),
                                 &failure);
}

void Window1::URLConnection2_ContentReceived(const QString &url, int httpStatus, const QString &content)
{
    App *app = App::instance();
    // Whatever the answer, the check that was waiting is over.
    const bool fromMenu = std::exchange(app->update_action_from_menu, false);
    const bool success = httpStatus >= 200 && httpStatus < 300;
    // A status outside 200–299, such as 404 or 500, skips parsing and falls through with a default
    // Reply.
    const UpdateCheck::Reply reply = success ? UpdateCheck::Parse(content) : UpdateCheck::Reply{};
    switch (reply.kind) {
    case UpdateCheck::Reply::CheckFailed:
        app->HandleError(QStringLiteral("update_check_error"), url,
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
        // Enter picks "Update" (index 1) and Escape picks "Not now" (index 0). Only index 1 opens
        // the download page.
        choice.defaultButton = 1;
        choice.escapeButton = 0;
        if (Dialogs::current().choose(choice) == 1)
            UrlOpener::current().open(ServiceConfig::current().downloadUrl);
        break;
    }
    }
}
