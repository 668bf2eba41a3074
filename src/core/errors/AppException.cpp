/*
 * Captures the call stack when a program exception is made and turns it into text only when stack
 * is asked for. Capture exists only on glibc and Apple platforms; elsewhere the stack is empty. On
 * glibc the mangled symbol of each frame is demangled. ExceptionInfo::of gives the same four
 * fields for any std::exception, with an empty reason and stack for exceptions that are not
 * AppException.
 */
#include "AppException.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#if defined(__GLIBC__) || defined(__APPLE__)
#include <execinfo.h>
#define TESSORIN_HAVE_BACKTRACE 1
#endif

namespace {

QString demangle(const char *name)
{
    int status = 0;
    // The demangled name is allocated with malloc and freed here; on any failure the raw name is
    // kept.
    std::unique_ptr<char, void (*)(void *)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && out ? out.get() : name);
}

// backtrace_symbols gives "binary(mangled+0x1f) [0x...]" on glibc and
// "3 binary 0x... mangled + 31" on macOS: demangle the symbol where we can find it.
QString readableFrame(const char *symbol)
{
    QString line = QString::fromUtf8(symbol);
#if defined(__GLIBC__)
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype plus = line.indexOf(QLatin1Char('+'), open);
    // plus must be past open plus one, so the symbol is not empty. For example, in
    // "bin(_Z3foov+0x1f)" open is 3 and plus is 11, so the 7 characters "_Z3foov" are replaced by
    // "foo()".
    if (open >= 0 && plus > open + 1) {
        const QByteArray mangled = line.mid(open + 1, plus - open - 1).toUtf8();
        line.replace(open + 1, plus - open - 1, demangle(mangled.constData()));
    }
#endif
    return line;
}

} // namespace

AppException::AppException(QString message, QString reason)
    : m_message(std::move(message))
    , m_reason(std::move(reason))
    , m_what(m_message.toUtf8())
{
#ifdef TESSORIN_HAVE_BACKTRACE
    void *frames[64];
    // At most 64 frames are kept, the innermost first.
    const int count = backtrace(frames, 64);
    // Frame 0 is this constructor.
    for (int i = 1; i < count; ++i)
        m_frames.append(frames[i]);
#endif
}

AppException::~AppException() = default;

QStringList AppException::stack() const
{
    QStringList lines;
#ifdef TESSORIN_HAVE_BACKTRACE
    if (m_frames.isEmpty())
        return lines;
    // All the strings come back in one malloc block, freed once.
    std::unique_ptr<char *, void (*)(void *)> symbols(
        backtrace_symbols(const_cast<void *const *>(m_frames.constData()), int(m_frames.size())), std::free);
    if (!symbols)
        return lines;
    for (qsizetype i = 0; i < m_frames.size(); ++i)
        lines.append(readableFrame(symbols.get()[i]));
#endif
    return lines;
}

const char *AppException::what() const noexcept
{
    // The bytes are built in the constructor, so the pointer stays valid as long as the exception
    // lives.
    return m_what.constData();
}

ExceptionInfo ExceptionInfo::of(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const AppException *>(&e))
        return {own->className(), own->message(), own->reason(), own->stack()};
    return {demangle(typeid(e).name()), QString::fromUtf8(e.what()), QString(), QStringList()};
}
