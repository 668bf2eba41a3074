#pragma once

#include <QByteArray>

class Database;

// One fuzz input for the directory sync's page reader and record mapping: the
// first byte chooses the resource key, the rest is the reply body. The body is
// read as a page, each element mapped to a row and the row inserted into the
// cache tables of the database, in a transaction that is rolled back.
//
// The reader and the mapping may refuse a body only with the program's own
// exceptions (AppException); anything else escapes and is a fault, as is any
// crash or memory error.
void feedDirectoryPage(Database &db, const QByteArray &input);
