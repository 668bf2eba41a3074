#pragma once

#include <QByteArray>

// The content codings of the directory's replies. The client asks for gzip and
// deflate itself and decodes the body here, so that a body that was cut short
// or damaged on the way is a failure and never a shorter page: the decoder
// must reach the end of every stream and leave nothing after it. A page may
// have a bounded size, as sent and as decoded: a body that inflates past it is
// refused as soon as it does, so that a small compressed body cannot fill the
// memory.
class ContentDecoding
{
public:
    // The value of the request's Accept-Encoding header.
    static QByteArray AcceptedEncodings();

    // The body of a reply as sent, decoded from the codings its Content-Encoding
    // header names in the order they were applied (empty, "identity", "gzip",
    // "x-gzip", "deflate"). Throws NetworkException for a coding it does not know
    // or a body that does not decode whole, and for a body or a decoded body of
    // more than maxBytes (never producing more than one byte past them).
    static QByteArray Decode(const QByteArray &contentEncoding, const QByteArray &body, qsizetype maxBytes);

    // Throws the NetworkException of a page larger than maxBytes (reason "PageTooLarge").
    [[noreturn]] static void RefuseTooLarge(qint64 maxBytes);
};
