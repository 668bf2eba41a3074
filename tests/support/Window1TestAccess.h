#pragma once

#include "ui/search/Window1.h"

// What tests of the search window set that no user's action can: a selected
// record without a row behind it or with a kind no pick gives, a text written
// into the search field by the program, a short wait for the update service;
// and the window's own controls, to drive and read them. Everything else tests
// do through the window's handlers, as a user would.
class Window1TestAccess
{
public:
    static QLabel *SelectedPKLabel(Window1 *window) { return window->SelectedPKLabel; }
    static SegmentedControl *SegmentedButtonRole(Window1 *window)
    {
        return window->SegmentedButtonRole;
    }
    static QToolButton *RecentsBevelButton1(Window1 *window) { return window->RecentsBevelButton1; }
    static QToolButton *ClearBevelButton(Window1 *window) { return window->ClearBevelButton; }
    static QNetworkAccessManager *URLConnection2(Window1 *window) { return window->URLConnection2; }
    static QTimer *Timer1(Window1 *window) { return window->Timer1; }
    static QLabel *CopiedLabel1(Window1 *window) { return window->CopiedLabel1; }
    static ResultListView *Listbox1(Window1 *window) { return window->Listbox1; }
    static QGroupBox *GroupBox1(Window1 *window) { return window->GroupBox1; }
    static QTimer *Listbox1VisibleTimer(Window1 *window)
    {
        return window->Listbox1VisibleTimer;
    }
    static ResultListModel *ListModel(Window1 *window) { return window->ListModel; }

    // Makes the record the selected one, as a pick does, without the key label.
    static void select(Window1 *window, const QString &key, const QString &kind)
    {
        window->m_selectedPK = key;
        window->m_selectedRole = kind;
    }

    // Writes the text into the search field as a pick does: no search runs.
    static void writeFieldByCode(Window1 *window, const QString &text) { window->writeFieldByCode(text); }

    static void setUpdateCheckTimeout(Window1 *window, int milliseconds)
    {
        window->m_updateCheckTimeoutMs = milliseconds;
    }
};
