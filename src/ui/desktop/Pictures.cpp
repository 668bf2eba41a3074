#include "Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <optional>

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
    static const bool prepared = [] {
        initPictureResources();
        qAddPostRoutine(releasePictures);
        return true;
    }();
    Q_UNUSED(prepared);
}

// True for a symbol drawn in one colour on a transparent ground: every pixel
// that shows has the same colour, only its opacity varies.
bool isSymbol(const QImage &image)
{
    std::optional<QRgb> colour;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            const QRgb rgb = line[x] & RGB_MASK;
            if (colour && *colour != rgb)
                return false;
            colour = rgb;
        }
    }
    return colour.has_value();
}

// The symbol in another colour, keeping its shape and edges (the opacity).
QImage recoloured(const QImage &symbol, const QColor &colour)
{
    QImage image = symbol;
    const QRgb rgb = colour.rgb() & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = rgb | (line[x] & ~RGB_MASK);
    }
    return image;
}

// Adds the image at its scale. A symbol also gets its disabled look: the colour
// of disabled captions, as the button's own text shows it. (The styles derive a
// disabled picture from the normal one by a fixed rule that leaves a black
// symbol dark grey, which looks usable.)
void addImage(QIcon &icon, QImage image, qreal scale)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    if (isSymbol(image)) {
        const QColor disabled = QGuiApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
        icon.addPixmap(QPixmap::fromImage(recoloured(image, disabled)), QIcon::Disabled);
    }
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
    addImage(icon, image, 1.0);
    const QImage twice(dir.filePath(name + QStringLiteral("@2x.png")));
    if (!twice.isNull())
        addImage(icon, twice, 2.0);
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
