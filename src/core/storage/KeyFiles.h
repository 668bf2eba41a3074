#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The file steps that keep database keys: small files written whole to disk,
// renames that tests can make fail.
namespace KeyFiles {

QString native(const QString &path);
// Renames, unless a test makes the step fail.
bool moveFile(const QString &from, const QString &to);
// Writes a small file owner-only under a temporary name, syncs it and renames
// it into place (replacing any old one), then syncs the folder.
bool writeSynced(const QString &path, const QByteArray &data, QString *error);
// The first 4 KiB of a regular file (a symbolic link to one is followed);
// empty when it cannot be read or is no regular file. A pipe in its place is
// never waited on.
QByteArray readSmallFile(const QString &path);
// The whole of a regular file of at most maxBytes, the path itself and not a
// symbolic link; nothing when it is anything else (a pipe, a folder, a link, a
// larger file) or cannot be read. Never waits on a pipe.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

} // namespace KeyFiles
