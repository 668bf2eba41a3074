#pragma once

// Compressed bodies for tests of the directory client (link zlib).
#include <QByteArray>
#include <zlib.h>

namespace TestCompression {

inline int windowBits(const QByteArray &encoding)
{
    return encoding == "gzip" ? 16 + MAX_WBITS : MAX_WBITS;
}

// The body compressed as a Content-Encoding names it: "gzip" or "deflate" (zlib).
inline QByteArray compressed(const QByteArray &body, const QByteArray &encoding)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits(encoding), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(body.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// One stream, as "gzip" or "deflate" names it, that inflates to the given
// number of blanks: a thousandth of that, made a mebibyte at a time.
inline QByteArray compressedBlanks(const QByteArray &encoding, qint64 inflatedBytes)
{
    constexpr qsizetype MiB = 1024 * 1024;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits(encoding), 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const QByteArray blanks(MiB, ' ');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 left = inflatedBytes;; left -= MiB) {
        const bool last = left <= MiB;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(blanks.data()));
        stream.avail_in = uInt(qMin<qint64>(left, MiB));
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

} // namespace TestCompression
