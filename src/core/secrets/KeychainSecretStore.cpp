#include "KeychainSecretStore.h"

#include "SecretServiceLock.h"

#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#define TESSORIN_SECRET_SERVICE 1
#endif

namespace {

#ifdef TESSORIN_SECRET_SERVICE
// Whether the session bus answers that no program provides the Secret Service,
// now or on demand. A bus that cannot be reached says nothing either way.
bool noSecretService()
{
    const QString name = QStringLiteral("org.freedesktop.secrets");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const auto ask = [&bus](const QString &method, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 2000);
    };
    const QDBusMessage owned = ask(QStringLiteral("NameHasOwner"), {name});
    if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool())
        return false;
    const QDBusMessage activatable = ask(QStringLiteral("ListActivatableNames"), {});
    if (activatable.type() != QDBusMessage::ReplyMessage)
        return false;
    return !activatable.arguments().value(0).toStringList().contains(name);
}

// Whether the Secret Service answers that it has no default keyring, the one
// new items go to: its alias "default" names no object.
bool noDefaultCollection()
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    message.setArguments({QStringLiteral("default")});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage
        && reply.arguments().value(0).value<QDBusObjectPath>().path() == QLatin1String("/");
}
#endif

SecretStore::Result resultOf(const QKeychain::Job &job)
{
    SecretStore::Result result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = SecretStore::Status::Ok;
        return result;
    case QKeychain::EntryNotFound:
        result.status = SecretStore::Status::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
        result.status = SecretStore::Status::Absent;
        break;
    default:
        result.status = SecretStore::Status::Unavailable;
#ifdef TESSORIN_SECRET_SERVICE
        // Every failure on the Secret Service path reads the same; only the bus
        // tells a computer without any store from one whose store is out of reach.
        if (noSecretService())
            result.status = SecretStore::Status::Absent;
#endif
        break;
    }
    result.error = job.errorString();
    return result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : TimedSecretStore(timeoutMs)
    , m_service(std::move(service))
{
}

bool KeychainSecretStore::hasKeychain()
{
#ifdef TESSORIN_SECRET_SERVICE
    return QDBusConnection::sessionBus().isConnected() && !noSecretService() && !noDefaultCollection();
#else
    return true;
#endif
}

SecretStore::LockState KeychainSecretStore::lockState()
{
    return SecretServiceLock::query();
}

void KeychainSecretStore::start(Call call, const QString &key, const QString &secret, Answer answer)
{
    // A job deletes itself once it has finished, however late: one that runs
    // is never deleted under the service's answer.
    QKeychain::Job *job = nullptr;
    switch (call) {
    case Call::Read: {
        auto *read = new QKeychain::ReadPasswordJob(m_service);
        QObject::connect(read, &QKeychain::Job::finished, read, [read, answer] {
            SecretStore::Result result = resultOf(*read);
            if (result.ok())
                result.value = read->textData();
            answer(result);
        });
        job = read;
        break;
    }
    case Call::Write: {
        auto *write = new QKeychain::WritePasswordJob(m_service);
        write->setTextData(secret);
        QObject::connect(write, &QKeychain::Job::finished, write, [write, answer] { answer(resultOf(*write)); });
        job = write;
        break;
    }
    case Call::Remove: {
        auto *remove = new QKeychain::DeletePasswordJob(m_service);
        QObject::connect(remove, &QKeychain::Job::finished, remove, [remove, answer] { answer(resultOf(*remove)); });
        job = remove;
        break;
    }
    }
    job->setKey(key);
    job->setAutoDelete(true);
    job->start();
}
