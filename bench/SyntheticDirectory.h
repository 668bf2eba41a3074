#pragma once

#include <QString>

class Database;

// A directory cache of realistic shape: names, preferred names, e-mails, roles
// and grades as a school's directory holds them. The same seed gives the same rows.
struct SyntheticDirectory
{
    static void fill(Database &db, int people, int courses, int classes, quint32 seed = 20261212);
};
