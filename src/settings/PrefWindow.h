#pragma once

#include <QPointer>
#include <QWidget>

// The preferences window. One shared instance: the open window, or a new one
// when none is open.
class PrefWindow : public QWidget
{
    Q_OBJECT

public:
    static PrefWindow *instance();
    static bool exists();

    // Makes the window visible and brings it to the front.
    void Show();

private:
    PrefWindow();

    static QPointer<PrefWindow> s_instance;
};
