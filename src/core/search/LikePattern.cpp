#include "LikePattern.h"

#include <cstring>

namespace {

constexpr char AnyRun = '%';
constexpr char AnyOne = '_';

// Bytes of the UTF-8 character that starts with this byte.
size_t characterLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    return lead < 0xF0 ? 3 : 4;
}

// Where the piece ends when it matches the text from start (a character
// boundary); npos when it does not match there.
size_t matchAt(const std::string &piece, const char *text, size_t size, size_t start)
{
    size_t at = start;
    for (const char c : piece) {
        if (at >= size)
            return std::string::npos;
        if (c == AnyOne) {
            at += characterLength(static_cast<unsigned char>(text[at]));
            if (at > size)
                return std::string::npos;
        } else if (text[at++] != c) {
            return std::string::npos;
        }
    }
    return at;
}

} // namespace

LikePattern::LikePattern(QByteArrayView foldedText)
{
    std::string piece;
    std::string literal;
    const auto endLiteral = [this, &literal] {
        if (literal.size() > m_longestLiteral.size())
            m_longestLiteral = literal;
        literal.clear();
    };
    const auto endPiece = [this, &piece] {
        if (piece.empty())
            return;
        Piece made;
        made.leadingAnyOne = piece.find_first_not_of(AnyOne);
        if (made.leadingAnyOne == std::string::npos)
            made.leadingAnyOne = piece.size();
        made.rest = piece.substr(made.leadingAnyOne);
        made.minBytes = piece.size();
        m_minBytes += made.minBytes;
        m_pieces.push_back(std::move(made));
        m_onePiece = piece;
        piece.clear();
    };
    for (const char c : foldedText) {
        if (c == AnyRun) {
            endLiteral();
            endPiece();
            continue;
        }
        piece.push_back(c);
        if (c == AnyOne)
            endLiteral();
        else
            literal.push_back(c);
    }
    endLiteral();
    endPiece();
    if (m_pieces.size() == 1) {
        // The longest run without "_", the first of equal ones.
        size_t at = 0;
        while (at < m_onePiece.size()) {
            if (m_onePiece[at] == AnyOne) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < m_onePiece.size() && m_onePiece[end] != AnyOne)
                ++end;
            if (end - at > m_anchorEnd - m_anchorBegin) {
                m_anchorBegin = at;
                m_anchorEnd = end;
            }
            at = end;
        }
        size_t after = m_anchorEnd;
        while (after < m_onePiece.size() && m_onePiece[after] == AnyOne)
            ++after;
        const size_t anyOnes = after - m_anchorEnd;
        if (m_anchorEnd > m_anchorBegin && anyOnes > 0 && after < m_onePiece.size()) {
            const size_t anchor = m_anchorEnd - m_anchorBegin;
            m_follow = {m_onePiece[after], anchor + anyOnes, anchor + 4 * anyOnes};
        }
    } else {
        m_onePiece.clear();
    }
}

QByteArrayView LikePattern::Anchor() const
{
    return QByteArrayView(m_onePiece.data() + m_anchorBegin, qsizetype(m_anchorEnd - m_anchorBegin));
}

bool LikePattern::MatchesAround(const char *data, size_t size, size_t anchorAt, char separator) const
{
    // Before the anchor, backwards: a literal byte must be there; "_" takes
    // one character (its continuation bytes, then its lead byte). A separator
    // or the start of data ends the text.
    size_t at = anchorAt;
    for (size_t i = m_anchorBegin; i-- > 0;) {
        if (at == 0 || data[at - 1] == separator)
            return false;
        --at;
        if (m_onePiece[i] == AnyOne) {
            while ((static_cast<unsigned char>(data[at]) & 0xC0) == 0x80) {
                if (at == 0)
                    return false;
                --at;
            }
        } else if (data[at] != m_onePiece[i]) {
            return false;
        }
    }
    // After it, forwards.
    at = anchorAt + (m_anchorEnd - m_anchorBegin);
    for (size_t i = m_anchorEnd; i < m_onePiece.size(); ++i) {
        if (at >= size || data[at] == separator)
            return false;
        if (m_onePiece[i] == AnyOne) {
            at += characterLength(static_cast<unsigned char>(data[at]));
            if (at > size)
                return false;
        } else if (data[at++] != m_onePiece[i]) {
            return false;
        }
    }
    return true;
}

bool LikePattern::HasWildcards(QByteArrayView text)
{
    for (const char c : text) {
        if (c == AnyRun || c == AnyOne)
            return true;
    }
    return false;
}

bool LikePattern::Matches(QByteArrayView folded) const
{
    const char *text = folded.data();
    const size_t size = size_t(folded.size());
    if (size < m_minBytes)
        return false;
    size_t from = 0;
    for (const Piece &piece : m_pieces) {
        if (size - from < piece.minBytes)
            return false;
        // The leading "_" take the next characters, wherever the piece starts:
        // the rest's leftmost fit after them is the piece's.
        for (size_t n = 0; n < piece.leadingAnyOne; ++n) {
            if (from >= size)
                return false;
            from += characterLength(static_cast<unsigned char>(text[from]));
        }
        if (from > size)
            return false;
        if (piece.rest.empty())
            continue;
        const size_t restBytes = piece.minBytes - piece.leadingAnyOne;
        size_t start = from;
        for (;;) {
            if (size - start < restBytes)
                return false;
            // Only a character can start with this byte: no need to step
            // through the text one character at a time.
            const void *hit = std::memchr(text + start, piece.rest.front(), size - start - restBytes + 1);
            if (!hit)
                return false;
            start = size_t(static_cast<const char *>(hit) - text);
            const size_t end = matchAt(piece.rest, text, size, start);
            if (end != std::string::npos) {
                from = end;
                break;
            }
            start += characterLength(static_cast<unsigned char>(text[start]));
        }
    }
    return true;
}
