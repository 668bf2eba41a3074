#pragma once

#include <QString>
#include <atomic>

class Database;
struct RawRows;

// Reading the person table for the directory index.
namespace PersonRows {

// The columns read, after the key.
enum Column : int { First, Last, Preferred, Email, Grade, Role, RecordKey, Display };

// The statement that reads them, in key order (for reports).
QString LoadText();

// Reads every person, in key order, into raw. False when cancelled. Throws
// DatabaseException, or InvalidArgumentException for a name or display string
// that is not UTF-8.
bool Read(Database &db, RawRows &raw, const std::atomic_bool *cancel);

// A table whose keys span fewer than twice this is read in one piece (65536
// unless set; tests set it low to cut a small table into many key ranges).
void SetMinKeysPerRange(qint64 keys);

} // namespace PersonRows
