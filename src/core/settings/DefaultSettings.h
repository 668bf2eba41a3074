#pragma once

#include "core/storage/DatabaseContents.h"

class ErrorSink;

// The settings every local database holds: written into a new file with its
// schema, added to an existing file that lacks some, and read once to show that
// the settings store can be used.
class DefaultSettings : public DatabaseContents
{
public:
    explicit DefaultSettings(ErrorSink *sink);

    std::optional<DatabaseException> WriteNewFile(Database &db) const override;
    std::optional<DatabaseException> CheckExistingFile(Database &db) const override;

private:
    ErrorSink *m_sink;
};
