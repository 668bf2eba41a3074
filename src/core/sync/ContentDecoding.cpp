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

// "128 MiB", "64 KiB", or a number of bytes.
QString sizeText(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    if (bytes >= KiB * KiB && bytes % (KiB * KiB) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (KiB * KiB));
    if (bytes >= KiB && bytes % KiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / KiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// One coding undone: every stream of the body read to its end (gzip allows
// several, one after the other), and nothing left over. The output never
// grows past maxBytes + 1: one byte more than a page may hold refuses it.
QByteArray inflated(const QByteArray &body, Format format, qsizetype maxBytes)
{
    z_stream stream{};
    const int windowBits = format == Format::Gzip ? 16 + MAX_WBITS : MAX_WBITS;
    if (inflateInit2(&stream, windowBits) != Z_OK)
        fail(QStringLiteral("The page could not be decompressed (out of memory)."));
    const auto release = qScopeGuard([&] { inflateEnd(&stream); });

    const qsizetype outLimit = maxBytes + 1;
    QByteArray out;
    out.resize(qMin(qMax<qsizetype>(body.size() * 4, 16 * 1024), outLimit));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    qsizetype inputLeft = body.size();
    qsizetype written = 0;
    bool ended = false;
    while (true) {
        if (written > maxBytes)
            ContentDecoding::RefuseTooLarge(maxBytes);
        if (written == out.size())
            out.resize(qMin(out.size() * 2, outLimit));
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
    if (written > maxBytes)
        ContentDecoding::RefuseTooLarge(maxBytes);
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

QByteArray ContentDecoding::Decode(const QByteArray &contentEncoding, const QByteArray &body, qsizetype maxBytes)
{
    if (body.size() > maxBytes)
        RefuseTooLarge(maxBytes);
    QList<QByteArray> codings = contentEncoding.split(',');
    QByteArray decoded = body;
    // Applied in the order listed, so undone from the last.
    for (auto coding = codings.crbegin(); coding != codings.crend(); ++coding) {
        const QByteArray name = coding->trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        if (name == "gzip" || name == "x-gzip")
            decoded = inflated(decoded, Format::Gzip, maxBytes);
        else if (name == "deflate")
            decoded = inflated(decoded, Format::Zlib, maxBytes);
        else
            fail(QStringLiteral("The page came in an encoding that cannot be read (%1).")
                     .arg(QString::fromLatin1(name.left(40))));
    }
    return decoded;
}

void ContentDecoding::RefuseTooLarge(qint64 maxBytes)
{
    throw NetworkException(QStringLiteral("The page was larger than the limit of %1.").arg(sizeText(maxBytes)),
                           QStringLiteral("PageTooLarge"));
}
