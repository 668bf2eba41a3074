#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Random texts for comparing the search's text tests with the engine's.
namespace EngineTexts {

// Letters and marks where a LIKE that folds more than ASCII, or compares bytes
// instead of characters, would go wrong.
inline const QStringList kPieces = {
    "a", "A", "n", "N", "e", "E", "l", "L", "z", "Z", " ", "'", ",", "-", "\\", "é", "É", "ø", "Ø", "ß", "ẞ",
    "İ", "ı", "i", "I", QString(QChar(0x212A)), "k", "K", "Σ", "σ", "ς", "中", "😀", "À", "à", "Ā", "x"};

inline QString randomText(QRandomGenerator &random, int minLength, int maxLength)
{
    QString s;
    const int n = minLength + random.bounded(maxLength - minLength + 1);
    for (int i = 0; i < n; ++i)
        s += kPieces[random.bounded(int(kPieces.size()))];
    return s;
}

inline QString flipSomeCase(QRandomGenerator &random, QString s)
{
    for (QChar &c : s) {
        if (c.unicode() < 128 && random.bounded(3) == 0)
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return s;
}

} // namespace EngineTexts
