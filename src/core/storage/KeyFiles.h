#pragma once

#include <QByteArray>
#include <QString>

// The file steps that keep database keys: small files written whole to disk,
// renames that tests can make fail.
namespace KeyFiles {

QString native(const QString &path);
// Renames, unless a test makes the step fail.
bool moveFile(const QString &from, const QString &to);
// Writes a small file owner-only under a temporary name, syncs it and renames
// it into place (replacing any old one), then syncs the folder.
bool writeSynced(const QString &path, const QByteArray &data, QString *error);
// The first 4 KiB of a file; empty when it cannot be read.
QByteArray readSmallFile(const QString &path);

} // namespace KeyFiles
