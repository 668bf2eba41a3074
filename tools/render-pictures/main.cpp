// Renders the program's pictures into a folder: the symbol icons from the
// Material Icons font (black glyphs on a transparent background, at 1x and 2x)
// and the application icon from its SVG source (appicon100.svg in that folder);
// then the launcher icon in the desktop's sizes into a second folder, laid out
// as the hicolor icon theme (<size>x<size>/apps/tessorin.png).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSvgRenderer>
#include <cstdio>

namespace {

struct Glyph
{
    const char *picture; // file name without ".png"
    const char *glyph;   // the font's name of the glyph
    char32_t codepoint;
    int size; // pixels at 1x
};

// The codepoints are those of the font's own stylesheet (_variables.scss).
const Glyph glyphs[] = {
    {"baseline_supervised_user_circle_black_18dp", "supervised_user_circle", 0xe939, 18},
    {"baseline_contact_page_black_36dp", "contact_page", 0xf22e, 36},
    {"baseline_security_black_36dp", "security", 0xe32a, 36},
    {"baseline_insert_drive_file_black_18dp", "insert_drive_file", 0xe24d, 18},
    {"baseline_access_time_black_18dp", "access_time", 0xe192, 18},
    {"baseline_cancel_black_18dp", "cancel", 0xe5c9, 18},
    {"baseline_email_black_36dp", "email", 0xe0be, 36},
    {"baseline_content_copy_black_36dp", "content_copy", 0xe14d, 36},
};

bool renderGlyph(const QString &fontFile, const Glyph &glyph, int scale, const QString &file)
{
    const int pixels = glyph.size * scale;
    const QRawFont font(fontFile, pixels);
    const QString text = QString::fromUcs4(&glyph.codepoint, 1);
    if (!font.isValid() || !font.supportsCharacter(glyph.codepoint)) {
        std::fprintf(stderr, "%s: the font has no glyph %s (U+%04X)\n", glyph.picture, glyph.glyph,
                     unsigned(glyph.codepoint));
        return false;
    }
    const QList<quint32> indexes = font.glyphIndexesForString(text);
    // The icons are drawn on the em square, whose top is the ascent above the baseline.
    QPainterPath path = font.pathForGlyph(indexes.value(0));
    path.translate(0, font.ascent());

    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    painter.end();
    return image.save(file);
}

bool renderSvg(const QString &source, int pixels, const QString &file)
{
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: not a valid SVG file\n", qPrintable(source));
        return false;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image.save(file);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_pictures <MaterialIcons-Regular.ttf> <pictures folder> <hicolor folder>\n");
        return 2;
    }
    const QString fontFile = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    bool ok = true;
    for (const Glyph &glyph : glyphs) {
        const QString name = QString::fromLatin1(glyph.picture);
        ok = renderGlyph(fontFile, glyph, 1, out.filePath(name + ".png")) && ok;
        ok = renderGlyph(fontFile, glyph, 2, out.filePath(name + "@2x.png")) && ok;
    }
    const QString icon = out.filePath("appicon100.svg");
    ok = renderSvg(icon, 100, out.filePath("appicon100.png")) && ok;
    ok = renderSvg(icon, 200, out.filePath("appicon100@2x.png")) && ok;
    const QDir hicolor(QString::fromLocal8Bit(argv[3]));
    for (const int pixels : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(pixels);
        ok = hicolor.mkpath(folder) && renderSvg(icon, pixels, hicolor.filePath(folder + "/tessorin.png")) && ok;
    }
    return ok ? 0 : 1;
}
