#include "App.h"

#include "Navigator.h"

#include "core/errors/DebugLog.h"
#include "core/errors/Guard.h"
#include "core/storage/Database.h"
#include "ui/startup/StartupDatabase.h"

#include <QScopedValueRollback>

// Damage the engine meets once the program runs (a page of the directory that
// start-up never reads): the file is offered the set-aside of start-up.

bool App::OfferSetAside(const QString &cause)
{
    if (!m_databaseInUse || m_setAsideOffered || !DB || !DB->isConnected())
        return false;
    m_setAsideOffered = true;
    // The key that opened the file at start-up goes beside the copy.
    const QByteArray key = DB->rawKey();
    if (!StartupDatabase::OfferSetAside(DatabaseFile(), cause, key))
        return false;
    StartOverSoon(key);
    return true;
}

void App::StartOverSoon(const QByteArray &key)
{
    // Windows are closed only once control is back in the event loop that
    // dispatched the failure: the code on the stack now, and any nested loop or
    // processing of events it runs (a box, a sync in the foreground), may
    // belong to one of them. A deferred deletion waits for exactly that.
    auto *trigger = new QObject(this);
    connect(trigger, &QObject::destroyed, this, [this, key] { Guard::run([this, key] { StartOver(key); }); });
    trigger->deleteLater();
}

void App::StartOver(const QByteArray &key)
{
    m_databaseInUse = false;
    // Every window goes, and with them whatever reads the file on other threads;
    // the program does not take that for its last window closing.
    const bool quitOnLastWindow = quitOnLastWindowClosed();
    setQuitOnLastWindowClosed(false);
    DeleteWindows();
    setQuitOnLastWindowClosed(quitOnLastWindow);
    {
        const QScopedValueRollback settingAside(m_openingDatabase, true);
        if (DB)
            DB->close();
        if (!StartupDatabase(m_secretStore.get(), this).SetAside(DatabaseFile(), key))
            DebugLog::write(QStringLiteral("The damaged database was not set aside; it is opened again."));
    }
    Event_Open();
    if (!quitRequested())
        navigator().MainWindowNeeded();
}
