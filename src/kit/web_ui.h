// The page controls of the web-styled screens: cards, badges, tabs, titles, tables and times.
#pragma once

#include "core/json.h"
#include "core/common.h"
#include "kit/icons.h"
#include "kit/palette.h"
#include "kit/web_kit.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QStringList>
#include <QWidget>

#include <functional>

// A white card: 1 px border 0xFFD3DEEF, radius 10, faint shadow; the content inset by `padding`.
QFrame *webCard(QWidget *content, int padding = 0);
// Fills a webCard and draws its border in a panel tone (`bg` the fill, `fg` the border).
void tintCard(QFrame *card, const KitColors::Tone &panel);

// A pill-shaped label (radius 20), text 12 semibold; 1 px border 0xFFD3DEEF only with `outline`.
QLabel *webBadge(const QString &text, QColor bg = QColor(0xFF, 0xFF, 0xFF), QColor fg = QColor(0x0F, 0x17, 0x2A),
                 bool outline = true);

// A row of text tabs, the selected one blue and underlined, a rule under the row. With icons
// (one per label) a strip of tabs instead: each the icon (14) and its label (12, medium) in a
// light grey strip, the selected one filled dark with its icon and label in white.
class WebTabs : public QWidget
{
    Q_OBJECT
public:
    WebTabs(const QStringList &labels, int selected, std::function<void(int)> onTap, QWidget *parent = nullptr,
            const QList<Icon> &icons = {});
    int selected() const { return m_selected; }
    void setSelected(int index);
    QList<QPushButton *> tabs() const { return m_tabs; }

private:
    QList<QPushButton *> m_tabs;
    QList<Icon> m_icons;
    int m_selected;
    std::function<void(int)> m_onTap;
};
WebTabs *webTabs(const QStringList &labels, int selected, std::function<void(int)> onTap);
WebTabs *iconTabs(const QList<QPair<QString, Icon>> &tabs, int selected, std::function<void(int)> onTap);

// Fills `screen` with a vertically scrolling page on the page background and answers the layout to
// put the page's content in (margins 28/24, spacing 16).
QVBoxLayout *scrollingPage(QWidget *screen);

// A figure tile taking an equal share of its row: white, bordered, rounded, the value (bold, 20)
// over its label (grey, 12).
QFrame *valueCard(const QString &value, const QString &label);

// A page title (24 bold) over an optional grey subtitle.
QWidget *webTitle(const QString &title, const QString &subtitle = {});
// A page's head: its title and subtitle taking the width, the actions on the right at the top.
QHBoxLayout *titleRow(const QString &title, const QString &subtitle, const QList<QWidget *> &actions);

// A card with a shaded header row and one row per record; the empty text when there are none.
QFrame *webTable(const QString &emptyText, QList<Column> columns, Records rows);

// Local time as "h:MM AM"/"h:MM PM" (hour 0 shows 12); "—" when not a date-time.
QString webTime(const json::value *value);
inline QString webTime(const json::value &value) { return webTime(&value); }
