#include "support/TestHooks.h"
#include "ui/desktop/Pictures.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using Accessor = QIcon (*)();

struct Named
{
    const char *name;
    Accessor accessor;
    int size; // pixels at 1x
};

const Named pictures[] = {
    {"baseline_supervised_user_circle_black_18dp", baseline_supervised_user_circle_black_18dp, 18},
    {"baseline_contact_page_black_36dp", baseline_contact_page_black_36dp, 36},
    {"baseline_security_black_36dp", baseline_security_black_36dp, 36},
    {"appicon100", appicon100, 100},
    {"baseline_insert_drive_file_black_18dp", baseline_insert_drive_file_black_18dp, 18},
    {"baseline_access_time_black_18dp", baseline_access_time_black_18dp, 18},
    {"baseline_cancel_black_18dp", baseline_cancel_black_18dp, 18},
    {"baseline_email_black_36dp", baseline_email_black_36dp, 36},
    {"baseline_content_copy_black_36dp", baseline_content_copy_black_36dp, 36},
};

// Whether two pictures show the same: compared premultiplied, as a pixmap keeps
// them, with one level per channel allowed for the rounding of that conversion
// (it differs between processors and Qt builds).
bool samePicture(const QImage &shown, const QImage &file)
{
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = file.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qAbs(qRed(left[x]) - qRed(right[x])) > 1 || qAbs(qGreen(left[x]) - qGreen(right[x])) > 1
                || qAbs(qBlue(left[x]) - qBlue(right[x])) > 1 || qAbs(qAlpha(left[x]) - qAlpha(right[x])) > 1)
                return false;
        }
    }
    return true;
}

} // namespace

class PicturesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase();
    void accessor_loadsOnceAndSharesThePicture_data();
    void accessor_loadsOnceAndSharesThePicture();
    void missingImage_givesNoneAndIsTriedAgain();
    void disabledButton_drawsItsSymbolInTheDisabledTextColour_data();
    void disabledButton_drawsItsSymbolInTheDisabledTextColour();
};

void PicturesTest::init()
{
    Pictures::setFolder(QString());
}

void PicturesTest::cleanupTestCase()
{
    Pictures::setFolder(QString());
}

void PicturesTest::accessor_loadsOnceAndSharesThePicture_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(pictures)); ++i)
        QTest::newRow(pictures[i].name) << i;
}

void PicturesTest::accessor_loadsOnceAndSharesThePicture()
{
    QFETCH(int, index);
    const Named &picture = pictures[index];

    const QIcon first = picture.accessor();
    const QIcon second = picture.accessor();
    QVERIFY(!first.isNull());
    QCOMPARE(second.cacheKey(), first.cacheKey());
    QCOMPARE(Pictures::loadCount(picture.name), 1);

    // Drawn at its own size, and from the sharper image on a high-density screen.
    const QSize size(picture.size, picture.size);
    QCOMPARE(first.pixmap(size, 1.0).size(), size);
    QCOMPARE(first.pixmap(size, 2.0).size(), size * 2);
    const QImage twice(QDir(":/pictures").filePath(QString(picture.name) + "@2x.png"));
    QVERIFY(!twice.isNull());
    QVERIFY(samePicture(first.pixmap(size, 2.0).toImage(), twice));
}

void PicturesTest::missingImage_givesNoneAndIsTriedAgain()
{
    QTemporaryDir folder;
    const QString name = "baseline_cancel_black_18dp";
    TestHooks hooks;
    hooks.setPicturesFolder(folder.path());

    QVERIFY(baseline_cancel_black_18dp().isNull());
    QVERIFY(baseline_cancel_black_18dp().isNull());
    QCOMPARE(Pictures::loadCount(name), 2);

    // An unreadable file is no picture either.
    QFile broken(QDir(folder.path()).filePath(name + ".png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    QVERIFY(baseline_cancel_black_18dp().isNull());
    QCOMPARE(Pictures::loadCount(name), 3);

    // Once the file is back, it is read at the next call and then kept.
    QVERIFY(broken.remove());
    QVERIFY(QFile::copy(":/pictures/" + name + ".png", broken.fileName()));
    const QIcon loaded = baseline_cancel_black_18dp();
    QVERIFY(!loaded.isNull());
    QCOMPARE(baseline_cancel_black_18dp().cacheKey(), loaded.cacheKey());
    QCOMPARE(Pictures::loadCount(name), 4);
    QCOMPARE(Pictures::loadCount("baseline_email_black_36dp"), 0);
}

void PicturesTest::disabledButton_drawsItsSymbolInTheDisabledTextColour_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<qreal>("scale");
    for (int i = 0; i < int(std::size(pictures)); ++i) {
        if (QString(pictures[i].name) == "appicon100")
            continue;
        for (const qreal scale : {1.0, 2.0})
            QTest::addRow("%s at %g", pictures[i].name, scale) << i << scale;
    }
}

void PicturesTest::disabledButton_drawsItsSymbolInTheDisabledTextColour()
{
    QFETCH(int, index);
    QFETCH(qreal, scale);
    const Named &picture = pictures[index];
    const QSize size(picture.size, picture.size);
    // A picture of its own for a high-density screen, not the small one enlarged.
    QCOMPARE(picture.accessor().pixmap(size, scale, QIcon::Disabled).size(), size * scale);

    // A flat icon button as the search window's, drawn as the screen would.
    QToolButton button;
    button.setAutoRaise(true);
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
    button.setIcon(picture.accessor());
    button.setIconSize(size);
    button.resize(size + QSize(8, 8));
    const QColor ground = button.palette().color(QPalette::Button);
    // The lightness of the darkest and of the lightest pixel drawn.
    const auto drawn = [&button, &ground, scale] {
        QImage image(button.size() * scale, QImage::Format_ARGB32);
        image.setDevicePixelRatio(scale);
        image.fill(ground);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
        }
        return darkest;
    };

    const int enabled = drawn();
    button.setEnabled(false);
    const int disabled = drawn();
    const int disabledText = qGray(button.palette().color(QPalette::Disabled, QPalette::ButtonText).rgb());
    // Enabled, the symbol is black; disabled, it is as light as a disabled
    // caption, yet still seen against the ground.
    QVERIFY2(enabled < 64, qPrintable(QString::number(enabled)));
    QVERIFY2(qAbs(disabled - disabledText) <= 24,
             qPrintable(QString("darkest %1, disabled text %2").arg(disabled).arg(disabledText)));
    QVERIFY(disabled < qGray(ground.rgb()) - 16);
}

QTEST_MAIN(PicturesTest)
#include "support/TestHooks.h"
#include "tst_pictures.moc"
