#include "StoredSettings.h"

#include "core/storage/Database.h"
#include "core/storage/Statement.h"

namespace StoredSettings {

QList<QPair<QString, QString>> rows(Database &db)
{
    QList<QPair<QString, QString>> rows;
    Statement s = db.prepare("SELECT key, value FROM preferences ORDER BY id");
    while (s.step())
        rows.append({s.text(0), s.text(1)});
    return rows;
}

QStringList values(Database &db)
{
    QStringList values;
    for (const auto &row : rows(db))
        values.append(row.second);
    return values;
}

} // namespace StoredSettings
