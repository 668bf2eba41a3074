#include "DirectoryPageInput.h"

#include "core/errors/AppException.h"
#include "core/storage/Database.h"
#include "core/sync/CacheWriter.h"
#include "core/sync/JsonPage.h"
#include "core/sync/RecordMapping.h"

#include <QStringList>

void feedDirectoryPage(Database &db, const QByteArray &input)
{
    // The six resources, and a course key in other letter case.
    static const QStringList keys = {"facstaff", "students", "parents", "alumni", "courses", "classes", "Courses"};
    if (input.isEmpty())
        return;
    const QString key = keys.at(uchar(input.at(0)) % keys.size());
    const QByteArray body = input.mid(1);

    CacheWriter writer(db);
    writer.Begin();
    try {
        const JsonPage page = JsonPage::Load(body);
        for (qsizetype i = 0; i < page.Count(); ++i)
            writer.Insert(RecordMapping::Map(page.Element(i), key));
    } catch (const AppException &) {
        // A refused reply: what the sync reports.
    }
    writer.Rollback();
}
