#pragma once

#include <QByteArrayView>
#include <string>
#include <vector>

// The search's LIKE test, "%" + text + "%", as the engine decides it, for texts
// with the wildcards "%" (any run of characters, none included) and "_" (any one
// character). Works on UTF-8 whose ASCII capitals are made small on both sides;
// the text holds no NUL, U+0080 or U+FFFD to U+FFFF (the engine reads those in
// ways of its own) and the tested texts are valid UTF-8 cut at their first NUL,
// as the engine reads them.
//
// The engine tries every way of matching each "%" in turn, which can take
// exponentially long; this test places each piece between two "%" at its
// leftmost fit instead, which decides the same and takes at most
// (tested length) x (text length) steps. A piece's leading "_" only step over
// characters, once, so a run of "_" costs one walk over the tested text.
class LikePattern
{
public:
    explicit LikePattern(QByteArrayView foldedText);

    bool Matches(QByteArrayView folded) const;

    // The longest run of the text without wildcards: every text that matches
    // holds it. Empty when the text has none.
    QByteArrayView LongestLiteral() const { return m_longestLiteral; }

    static bool HasWildcards(QByteArrayView text);

    // Bytes a matching text has at least.
    size_t MinBytes() const { return m_minBytes; }

    // A text without "%" inside is one piece; its longest run without "_" is
    // its anchor. For such a text with an anchor: true when the piece matches
    // at the place where the anchor occurs at anchorAt in data, a buffer of
    // texts each ended by separator (a byte UTF-8 never holds), within one
    // text. Every match of the piece holds its anchor, so trying each place
    // where the anchor occurs finds every text that matches.
    bool IsOnePiece() const { return m_pieces.size() == 1; }
    QByteArrayView Anchor() const;
    // For one piece whose anchor is followed by "_" and then a literal byte:
    // that byte, and how many bytes after the anchor's start it can lie (each
    // "_" takes one to four). Every match has the byte at one of them.
    struct Follow
    {
        char byte = 0;
        size_t minOffset = 0;
        size_t maxOffset = 0;
    };
    const Follow *AnchorFollow() const { return m_follow.maxOffset ? &m_follow : nullptr; }
    bool MatchesAround(const char *data, size_t size, size_t anchorAt, char separator) const;

private:
    // A piece of the text between two "%", not empty, matching as many
    // characters as it holds ("_" matching any one): its leading "_", then the
    // rest, which starts with a literal byte or is empty.
    struct Piece
    {
        size_t leadingAnyOne = 0;
        std::string rest;
        size_t minBytes = 0; // every character of the piece takes a byte at least
    };
    std::vector<Piece> m_pieces;
    std::string m_longestLiteral;
    size_t m_minBytes = 0;
    // For one piece: its text and where its anchor lies in it.
    std::string m_onePiece;
    size_t m_anchorBegin = 0;
    size_t m_anchorEnd = 0;
    Follow m_follow;
};
