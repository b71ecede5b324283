// The desktop's standard keys on the main window, each doing what the page shown already offers:
//
//   Ctrl+F            the page's search field          F5               the page's refresh
//   Ctrl+P            the page's print button          Ctrl+Q           close the program (asks first)
//   Ctrl+Tab, Ctrl+PgDn         the next tab           Ctrl+Shift+Tab, Ctrl+PgUp   the previous tab
//   Alt+Left, Esc     back (out of a visit, a detail)  Ctrl+plus/minus/0  text larger, smaller, usual
//   Enter             presses the focused button (dialogs keep their own default button)
//
// A key whose thing the page does not offer does nothing.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QPushButton;
class QWidget;
class WebTabs;

class StandardKeys : public QObject
{
    Q_OBJECT
public:
    // `page` answers the page shown in `window` now (nothing while there is none).
    StandardKeys(QWidget *window, std::function<QWidget *()> page);

    // What each key finds on a page; public for the tests.
    static QWidget *searchField(QWidget *page);
    static QPushButton *refreshButton(QWidget *page);
    static QPushButton *printButton(QWidget *page);
    static QPushButton *backButton(QWidget *page);
    // The tab row the keys move: the one around the focus, else the first shown.
    static WebTabs *tabRow(QWidget *page);

    // Handles Enter on a focused button and Esc (back) that no widget took; true when it did.
    bool unhandledKey(QKeyEvent *event);

    void find();
    void refresh();
    void print();
    void back();
    void nextTab(int step);
    void zoom(int step); // +1 larger, -1 smaller, 0 the usual size

Q_SIGNALS:
    void quitRequested();

private:
    QWidget *page() const;

    QPointer<QWidget> m_window;
    std::function<QWidget *()> m_page;
};
