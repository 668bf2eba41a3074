#pragma once

#include <QtGlobal>

class Database;

// A directory cache of realistic shape, filled from a synthetic school (see
// tools/synthetic/SyntheticSchool.h). The same seed gives the same rows.
struct SyntheticDirectory
{
    static void fill(Database &db, int people, int courses, int classes, quint32 seed = 20261212);
};
