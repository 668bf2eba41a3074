#include "Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPixmap>

// Outside any namespace, as Q_INIT_RESOURCE requires: the images live in a static
// library, whose resources the linker would otherwise leave out.
static void initPictureResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

const QString resourceFolder = QStringLiteral(":/pictures");

struct Cache
{
    QString folder = resourceFolder;
    QHash<QString, QIcon> pictures;
    // Load attempts per name, failed ones included, so a caller can tell a cached icon from a
    // fresh load.
    QHash<QString, int> loads;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// Pixmaps must go before the application object that made them.
void releasePictures()
{
    cache().pictures.clear();
}

void prepare()
{
    // The static initialiser runs once per process, so resources are registered and the release
    // routine added only once.
    static const bool prepared = [] {
        initPictureResources();
        // The routine runs when the application object is destroyed, emptying the cache first.
        qAddPostRoutine(releasePictures);
        return true;
    }();
    Q_UNUSED(prepared);
}

QIcon load(const QString &name)
{
    Cache &c = cache();
    ++c.loads[name];
    const QDir dir(c.folder);
    const QImage image(dir.filePath(name + QStringLiteral(".png")));
    if (image.isNull())
        return QIcon();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    QImage twice(dir.filePath(name + QStringLiteral("@2x.png")));
    if (!twice.isNull()) {
        // Marked as double density, so the icon uses this pixmap on high-density screens and the
        // plain one elsewhere.
        twice.setDevicePixelRatio(2.0);
        icon.addPixmap(QPixmap::fromImage(twice));
    }
    return icon;
}

} // namespace

QString Pictures::folder()
{
    return cache().folder;
}

void Pictures::setFolder(const QString &folder)
{
    Cache &c = cache();
    // An empty folder restores the resource folder.
    c.folder = folder.isEmpty() ? resourceFolder : folder;
    c.pictures.clear();
    c.loads.clear();
}

QIcon Pictures::named(const QString &name)
{
    prepare();
    Cache &c = cache();
    const auto cached = c.pictures.constFind(name);
    if (cached != c.pictures.constEnd())
        return *cached;
    const QIcon icon = load(name);
    // Missing pictures are not cached, so each call tries to load them again and raises the count.
    if (!icon.isNull())
        c.pictures.insert(name, icon);
    return icon;
}

int Pictures::loadCount(const QString &name)
{
    return cache().loads.value(name);
}

QIcon baseline_supervised_user_circle_black_18dp()
{
    return Pictures::named(QStringLiteral("baseline_supervised_user_circle_black_18dp"));
}

QIcon baseline_contact_page_black_36dp()
{
    return Pictures::named(QStringLiteral("baseline_contact_page_black_36dp"));
}

QIcon baseline_security_black_36dp()
{
    return Pictures::named(QStringLiteral("baseline_security_black_36dp"));
}

QIcon appicon100()
{
    return Pictures::named(QStringLiteral("appicon100"));
}

QIcon baseline_insert_drive_file_black_18dp()
{
    return Pictures::named(QStringLiteral("baseline_insert_drive_file_black_18dp"));
}

QIcon baseline_access_time_black_18dp()
{
    return Pictures::named(QStringLiteral("baseline_access_time_black_18dp"));
}

QIcon baseline_cancel_black_18dp()
{
    return Pictures::named(QStringLiteral("baseline_cancel_black_18dp"));
}

QIcon baseline_email_black_36dp()
{
    return Pictures::named(QStringLiteral("baseline_email_black_36dp"));
}

QIcon baseline_content_copy_black_36dp()
{
    return Pictures::named(QStringLiteral("baseline_content_copy_black_36dp"));
}
