#pragma once

#include <QWidget>

class QTimer;

// An indeterminate busy indicator: a ring of spokes turning while it is shown.
class BusyWheel : public QWidget
{
    Q_OBJECT

public:
    explicit BusyWheel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    int m_step = 0;
};
