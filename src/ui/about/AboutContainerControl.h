#pragma once

#include <QWidget>

class QLabel;

// The about panel: the application icon, the product name, the tagline and the
// version. Embeddable in any host (a window or a page); it keeps its own size,
// draws no background of its own and takes no focus.
class AboutContainerControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Width = 252;
    static constexpr int Height = 235;

    explicit AboutContainerControl(QWidget *parent = nullptr);

    // The left position that centres a panel in a host of that width:
    // (host width - panel width) / 2, cut towards zero.
    static int CentredLeft(int hostWidth, int panelWidth = Width);

    QLabel *Canvas1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label2 = nullptr;

    void Label1_Open();
    void Label2_Open();
};
