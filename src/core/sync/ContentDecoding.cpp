#include "ContentDecoding.h"

#include "core/errors/Exceptions.h"

#include <QList>
#include <QScopeGuard>
#include <zlib.h>

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw NetworkException(what, QStringLiteral("ContentDecodingError"));
}

enum class Format { Gzip, Zlib };

// One coding undone: every stream of the body read to its end (gzip allows
// several, one after the other), and nothing left over.
QByteArray inflated(const QByteArray &body, Format format)
{
    z_stream stream{};
    const int windowBits = format == Format::Gzip ? 16 + MAX_WBITS : MAX_WBITS;
    if (inflateInit2(&stream, windowBits) != Z_OK)
        fail(QStringLiteral("The page could not be decompressed (out of memory)."));
    const auto release = qScopeGuard([&] { inflateEnd(&stream); });

    QByteArray out;
    out.resize(qMax<qsizetype>(body.size() * 4, 16 * 1024));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    qsizetype inputLeft = body.size();
    qsizetype written = 0;
    bool ended = false;
    while (true) {
        if (written == out.size())
            out.resize(out.size() * 2);
        // zlib counts in 32 bits: large buffers go through in slices.
        const uInt inSlice = uInt(qMin<qsizetype>(inputLeft, 1 << 30));
        const uInt outSlice = uInt(qMin<qsizetype>(out.size() - written, 1 << 30));
        stream.avail_in = inSlice;
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + written);
        stream.avail_out = outSlice;
        const int status = inflate(&stream, Z_NO_FLUSH);
        inputLeft -= inSlice - stream.avail_in;
        written += outSlice - stream.avail_out;
        if (status == Z_STREAM_END) {
            ended = true;
            if (inputLeft == 0)
                break;
            // Another gzip member follows; zlib streams end once.
            if (format == Format::Zlib)
                fail(QStringLiteral("The page has data after its compressed stream."));
            if (inflateReset(&stream) != Z_OK)
                fail(QStringLiteral("The page could not be decompressed."));
            ended = false;
            continue;
        }
        if (status == Z_OK)
            continue;
        // No progress with room to write: the input ended inside the stream.
        if (status == Z_BUF_ERROR)
            break;
        fail(QStringLiteral("The page could not be decompressed: %1")
                 .arg(QString::fromLatin1(stream.msg ? stream.msg : "damaged data")));
    }
    if (!ended)
        fail(QStringLiteral("The compressed page ends before its stream does: it was cut short."));
    out.truncate(written);
    return out;
}

} // namespace

QByteArray ContentDecoding::AcceptedEncodings()
{
    return QByteArrayLiteral("gzip, deflate");
}

QByteArray ContentDecoding::Decode(const QByteArray &contentEncoding, const QByteArray &body)
{
    QList<QByteArray> codings = contentEncoding.split(',');
    QByteArray decoded = body;
    // Applied in the order listed, so undone from the last.
    for (auto coding = codings.crbegin(); coding != codings.crend(); ++coding) {
        const QByteArray name = coding->trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        if (name == "gzip" || name == "x-gzip")
            decoded = inflated(decoded, Format::Gzip);
        else if (name == "deflate")
            decoded = inflated(decoded, Format::Zlib);
        else
            fail(QStringLiteral("The page came in an encoding that cannot be read (%1).")
                     .arg(QString::fromLatin1(name.left(40))));
    }
    return decoded;
}
