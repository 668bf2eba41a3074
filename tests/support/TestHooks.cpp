/*
 * Remembers the pictures folder on construction and restores it on destruction only if a test
 * changed it.
 */
#include "TestHooks.h"

#include "ui/desktop/Pictures.h"

TestHooks::TestHooks()
    : m_picturesFolder(Pictures::folder())
{
}

TestHooks::~TestHooks()
{
    if (Pictures::folder() != m_picturesFolder)
        Pictures::setFolder(m_picturesFolder);
}

void TestHooks::setPicturesFolder(const QString &folder)
{
    Pictures::setFolder(folder);
}
