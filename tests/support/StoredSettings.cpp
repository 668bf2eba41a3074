/*
 * Reads the preferences table row by row through a Statement, so tests can compare it with the two
 * expected lists built here.
 */
#include "StoredSettings.h"

#include "core/storage/Database.h"
#include "core/storage/Statement.h"

namespace StoredSettings {

QList<QPair<QString, QString>> rows(Database &db)
{
    QList<QPair<QString, QString>> rows;
    // Ordering by id keeps the order stable across reads, and two rows with one key both appear.
    Statement s = db.prepare("SELECT key, value FROM preferences ORDER BY id");
    // step() runs until it returns false. text(0) and text(1) are each row's key and value.
    while (s.step())
        rows.append({s.text(0), s.text(1)});
    return rows;
}

QStringList values(Database &db)
{
    QStringList values;
    // Values keep the row order, and a value repeats once for each row that holds it.
    for (const auto &row : rows(db))
        values.append(row.second);
    return values;
}

Rows newFileDefaults()
{
    // Twenty rows, with alumni_options and alumni_grad_year right after student_options and
    // setup_done set to False.
    return {{"short_code", ""},
            {"api_username", ""},
            {"api_token", ""},
            {"save_api_token", "False"},
            {"last_data_cache_timestamp", "Never"},
            {"fac_staff_api_roles", "1,2"},
            {"student_options", "2"},
            {"alumni_options", "0"},
            {"alumni_grad_year", ""},
            {"parent_options", "1"},
            {"portal_sufixes", ""},
            {"eula_accept", "False"},
            {"send_usage_info", ""},
            {"error_reporting", "True"},
            {"setup_done", "False"},
            {"username", "username"},
            {"update_notifications", "True"},
            {"append_domain_username_facstaff", ""},
            {"append_domain_username_students", ""},
            {"append_domain_username_parents", ""}};
}

Rows existingFileDefaults()
{
    // The same twenty keys and values, except that setup_done is True.
    return {{"short_code", ""},
            {"api_username", ""},
            {"api_token", ""},
            {"save_api_token", "False"},
            {"last_data_cache_timestamp", "Never"},
            {"fac_staff_api_roles", "1,2"},
            {"student_options", "2"},
            {"parent_options", "1"},
            {"portal_sufixes", ""},
            {"alumni_options", "0"},
            {"alumni_grad_year", ""},
            {"eula_accept", "False"},
            {"send_usage_info", ""},
            {"error_reporting", "True"},
            {"setup_done", "True"},
            {"username", "username"},
            {"update_notifications", "True"},
            {"append_domain_username_facstaff", ""},
            {"append_domain_username_students", ""},
            {"append_domain_username_parents", ""}};
}

} // namespace StoredSettings
