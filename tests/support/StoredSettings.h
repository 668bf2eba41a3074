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

} // namespace StoredSettings
