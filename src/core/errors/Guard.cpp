/*
 * Holds the process-wide handler for exceptions that Guard::run catches. report passes each
 * exception on, or logs its text when no handler is set, and swallows anything the handler throws.
 */
#include "Guard.h"

#include "DebugLog.h"

namespace {

Guard::Handler &handler()
{
    static Guard::Handler instance;
    return instance;
}

} // namespace

void Guard::setHandler(Handler h)
{
    handler() = std::move(h);
}

void Guard::report(const std::exception *exception) noexcept
{
    try {
        if (handler()) {
            handler()(exception);
            return;
        }
        DebugLog::write(QStringLiteral("Uncaught exception: ")
                        + (exception ? QString::fromUtf8(exception->what()) : QStringLiteral("unknown")));
    } catch (...) {
        // Reporting must never throw into the event loop.
    }
}
