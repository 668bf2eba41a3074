#pragma once

#include "core/errors/Exceptions.h"

#include <optional>

class Database;

// What the local database holds besides its tables, written by the part of the
// program that owns it: the opener hands it every file it opens. Each step
// reports its own failures and returns the first one.
class DatabaseContents
{
public:
    virtual ~DatabaseContents() = default;

    // Fills a new file, inside the transaction that writes its schema.
    virtual std::optional<DatabaseException> WriteNewFile(Database &db) const = 0;
    // Adds what an existing file lacks, then checks that what it holds can be read.
    virtual std::optional<DatabaseException> CheckExistingFile(Database &db) const = 0;
};
