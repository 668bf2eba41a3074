/*
 * Implements SecretStore on QKeychain jobs for one service name. Each of read, write and remove
 * builds one job for its key and hands it to run, which turns a local event loop until the job
 * finishes or the time limit passes. The job's error is then mapped to Ok, NotFound or
 * Unavailable, and read copies the text only on success.
 */
#include "KeychainSecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Runs a keychain job to its end, keeping the event loop turning meanwhile. A
// store that does not answer in time counts as unavailable; the job then ends
// (and deletes itself) whenever the store answers.
template<typename Job>
SecretStore::Result run(std::unique_ptr<Job> &job, int timeoutMs)
{
    // Keeps the job alive after it finishes, so the unique_ptr stays its one owner and read can
    // still take its text afterwards.
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    // A job that finishes during start needs no loop; entering one then would wait for the timer.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    SecretStore::Result result;
    if (!finished) {
        // A late answer must no longer reach this loop or the local flag, both gone once run
        // returns.
        QObject::disconnect(job.get(), nullptr, &loop, nullptr);
        // The job is still running, so the pointer gives it up and the job deletes itself when it
        // ends.
        job.release()->setAutoDelete(true);
        result.status = SecretStore::Status::Unavailable;
        // For the default 60000 ms the text says "60 seconds".
        result.error = QStringLiteral("The secret store did not answer within %1 seconds.").arg(timeoutMs / 1000.0);
        return result;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = SecretStore::Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = SecretStore::Status::NotFound;
        result.error = job->errorString();
        break;
    default:
        result.status = SecretStore::Status::Unavailable;
        result.error = job->errorString();
        break;
    }
    return result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

SecretStore::Result KeychainSecretStore::read(const QString &key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    Result result = run(job, m_timeoutMs);
    if (result.ok())
        result.value = job->textData();
    return result;
}

SecretStore::Result KeychainSecretStore::write(const QString &key, const QString &secret)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(secret);
    return run(job, m_timeoutMs);
}

SecretStore::Result KeychainSecretStore::remove(const QString &key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    Result result = run(job, m_timeoutMs);
    // Removing a key that is not there counts as success, so remove can be repeated.
    if (result.status == Status::NotFound)
        result.status = Status::Ok;
    return result;
}
