#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Database;

// The settings table as it stands in a database, read past the program.
namespace StoredSettings {

// Every row as (key, value), in the order the rows were written.
QList<QPair<QString, QString>> rows(Database &db);
// Every value, to prove a secret never lands in the settings.
QStringList values(Database &db);

using Rows = QList<QPair<QString, QString>>;
// The settings a new database starts with, in their order.
Rows newFileDefaults();
// The settings an existing file without any gets at start-up: the parent options
// and portal suffixes come before the alumni settings, and a missing setup_done
// means the file predates the setup assistant.
Rows existingFileDefaults();

} // namespace StoredSettings
