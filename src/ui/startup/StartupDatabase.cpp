#include "StartupDatabase.h"

#include "core/secrets/SecretStore.h"
#include "core/settings/DefaultSettings.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseKeyStore.h"
#include "core/storage/StartupLock.h"
#include "ui/desktop/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

StartupDatabase::StartupDatabase(SecretStore *store, ErrorSink *sink)
    : m_store(store)
    , m_sink(sink)
{
}

StartupDatabase::Outcome StartupDatabase::Open(const QString &path, std::shared_ptr<Database> &db)
{
    // A store that takes long (a keyring waiting to be unlocked) is shown in a
    // box rather than waited for with nothing on the screen.
    const int storeLimit = m_store ? m_store->timeLimit() : 0;
    if (storeLimit > StoreWaitMs)
        m_store->setTimeLimit(StoreWaitMs);
    const auto restoreLimit = qScopeGuard([this, storeLimit] {
        if (m_store && storeLimit > StoreWaitMs)
            m_store->setTimeLimit(storeLimit);
    });

    // Set when a database whose key its keyring did not give is set aside: the
    // keyring's item may be that key, and is not replaced by a new one.
    bool keepStoreItem = false;
    for (;;) {
        DatabaseOpener::Result result;
        QByteArray failedFile;
        {
            // One copy of the program at a time creates, repairs or sets aside the
            // database and its key; the lock is never held while a box waits.
            StartupLock lock(path);
            result.fault = LockDataFolder(lock, path);
            if (!result.fault.failed()) {
                const DefaultSettings settings(m_sink);
                DatabaseOpener opener(m_store, m_sink, settings,
                                      [&db](const std::shared_ptr<Database> &made) { db = made; });
                if (keepStoreItem)
                    opener.keepStoreItem();
                result = QFileInfo::exists(path) ? opener.openExisting(path) : opener.create(path);
                if (result.fault.failed()) {
                    // Closing can still write to the file (a WAL is merged into
                    // it): the file that failed is the one left after closing.
                    if (result.db)
                        result.db->close();
                    failedFile = DatabaseOpener::fileIdentity(path);
                }
            }
        }
        if (!db)
            db = std::make_shared<Database>();
        if (!result.fault.failed())
            return {true, result.existing};

        switch (AskAboutFault(path, result.fault)) {
        case Answer::TryAgain:
            break;
        case Answer::Quit:
            return {false, false};
        case Answer::SetAside:
            db->close();
            QString copy;
            if (!SetAsideDatabase(path, failedFile, result.key, &copy))
                return {false, false};
            keepStoreItem = keepStoreItem
                || (result.fault.kind == StartupFault::Kind::KeyringMissing && !copy.isEmpty()
                    && !QFileInfo::exists(DatabaseKeyStore::keyFilePath(copy)));
            break;
        }
    }
}

StartupFault StartupDatabase::LockDataFolder(StartupLock &lock, const QString &path)
{
    const StartupFault fault = lock.take();
    if (fault.failed())
        return fault;
    QString error;
    if (!DatabaseKeyStore::finishSetAside(path, &error))
        return StartupFault::passing(error);
    return {};
}

bool StartupDatabase::SetAsideDatabase(const QString &path, const QByteArray &failedFile, const QByteArray &key,
                                       QString *copy)
{
    StartupLock lock(path);
    const StartupFault fault = LockDataFolder(lock, path);
    if (fault.failed()) {
        Dialogs::current().message(QStringLiteral("Nothing was set aside. ") + fault.cause);
        return false;
    }
    // Another copy of the program may have dealt with the file meanwhile: only
    // the file that failed is set aside.
    if (DatabaseOpener::fileIdentity(path) != failedFile)
        return true;
    QString error;
    const QString target = DatabaseKeyStore(m_store).setAside(path, key, &error);
    if (copy)
        *copy = target;
    if (target.isEmpty()) {
        Dialogs::current().message(QStringLiteral("Nothing was set aside: the database stays as it was.\n\n") + error);
        return false;
    }
    return true;
}

bool StartupDatabase::OfferSetAside(const QString &path, const QString &cause, const QByteArray &key)
{
    // The box promises a key beside the copy only when the key in use still
    // reads the file.
    const StartupFault fault = StartupFault::damage(
        cause, Database::keyOpens(path, key) ? StartupFault::CopyKey::Beside : StartupFault::CopyKey::NotAtHand);
    Dialogs::Choice choice;
    choice.icon = QMessageBox::Critical;
    choice.text = QStringLiteral("Tessorin cannot open its database.");
    choice.informativeText =
        QStringLiteral("%1\n\n%2\n\nThe file holds your settings and a copy of the directory that can be "
                       "fetched again. You can set it aside (%3) and start with a new database, or continue with "
                       "it as it is.")
            .arg(QDir::toNativeSeparators(path), fault.cause, SetAsideText(fault));
    choice.buttons = {QStringLiteral("Continue"), QStringLiteral("Set Aside and Start Over")};
    choice.defaultButton = 1;
    choice.escapeButton = 0;
    return Dialogs::current().choose(choice) == 1;
}

bool StartupDatabase::SetAside(const QString &path, const QByteArray &key)
{
    return SetAsideDatabase(path, DatabaseOpener::fileIdentity(path), key);
}

StartupDatabase::Answer StartupDatabase::AskAboutFault(const QString &path, const StartupFault &fault)
{
    Dialogs::Choice choice;
    choice.icon = QMessageBox::Critical;
    const QString file = QDir::toNativeSeparators(path);
    const QString renamed = SetAsideText(fault);
    if (fault.kind == StartupFault::Kind::Damage) {
        choice.text = QStringLiteral("Tessorin cannot open its database.");
        choice.informativeText =
            QStringLiteral("%1\n\n%2\n\nThe file holds your settings and a copy of the directory that can be "
                           "fetched again. You can set it aside (%3) and start with a new database, or quit.")
                .arg(file, fault.cause, renamed);
        choice.buttons = {QStringLiteral("Quit"), QStringLiteral("Set Aside and Start Over")};
        choice.defaultButton = 1;
        choice.escapeButton = 0;
        return Dialogs::current().choose(choice) == 1 ? Answer::SetAside : Answer::Quit;
    }
    if (fault.kind == StartupFault::Kind::KeyringMissing || fault.kind == StartupFault::Kind::KeyFileMissing) {
        // Nothing is wrong with the file, but its key may never come back. The
        // cause says what is missing and how to bring it back.
        choice.icon = QMessageBox::Warning;
        choice.text = QStringLiteral("Tessorin cannot open its database right now.");
        choice.informativeText =
            QStringLiteral("%1\n\n%2\n\nYou can also set the database aside (%3) and start with a new "
                           "database, or quit.")
                .arg(file, fault.cause, renamed);
        choice.buttons = {QStringLiteral("Quit"), QStringLiteral("Set Aside and Start Over"), QStringLiteral("Try Again")};
        choice.defaultButton = 2;
        choice.escapeButton = 0;
        switch (Dialogs::current().choose(choice)) {
        case 1:
            return Answer::SetAside;
        case 2:
            return Answer::TryAgain;
        default:
            return Answer::Quit;
        }
    }
    // Nothing is wrong with the file: a warning, not an error.
    choice.icon = QMessageBox::Warning;
    choice.text = fault.creating ? QStringLiteral("Tessorin cannot create its database.")
                                 : QStringLiteral("Tessorin cannot open its database right now.");
    choice.informativeText = QStringLiteral("%1\n\n%2\n\nNothing has been changed.").arg(file, fault.cause);
    choice.buttons = {QStringLiteral("Quit"), QStringLiteral("Try Again")};
    choice.defaultButton = 1;
    choice.escapeButton = 0;
    return Dialogs::current().choose(choice) == 1 ? Answer::TryAgain : Answer::Quit;
}

QString StartupDatabase::SetAsideText(const StartupFault &fault)
{
    QString renamed = QStringLiteral("it is renamed, not deleted");
    switch (fault.copyKey) {
    case StartupFault::CopyKey::Beside:
        renamed += QStringLiteral(", and its key is kept beside it");
        break;
    case StartupFault::CopyKey::InKeyring:
        renamed += QStringLiteral("; its key stays in your %1").arg(DatabaseOpener::storeName());
        break;
    case StartupFault::CopyKey::NotAtHand:
        renamed += QStringLiteral("; no key at hand opens it, so no key is kept beside it");
        break;
    case StartupFault::CopyKey::None:
        break;
    }
    return renamed;
}
