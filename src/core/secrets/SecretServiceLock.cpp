/*
 * Asks the session bus for the Locked property of the collection behind the Secret Service's
 * "default" alias path, and maps the answer to a LockState; every failure along the way gives
 * Unknown.
 */
#include "SecretServiceLock.h"

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#define TESSORIN_SECRET_SERVICE 1
#endif

SecretStore::LockState SecretServiceLock::query(int timeLimitMs)
{
#ifdef TESSORIN_SECRET_SERVICE
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return SecretStore::LockState::Unknown;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    // Blocks this thread, event loop included, for at most timeLimitMs; no service, no such alias
    // object or no answer in time all come back as a non-reply.
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return SecretStore::LockState::Unknown;
    // Properties.Get wraps the value in a variant; any type other than bool counts as Unknown.
    const QVariant locked = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (locked.typeId() != QMetaType::Bool)
        return SecretStore::LockState::Unknown;
    return locked.toBool() ? SecretStore::LockState::Locked : SecretStore::LockState::Unlocked;
#else
    (void)timeLimitMs;
    return SecretStore::LockState::Unknown;
#endif
}
