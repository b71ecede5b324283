// Layout helpers the payer desk's screens share: a column without margins, a captioned field,
// emptying a layout whose widgets a redraw replaces, tinted panels, an account's summary card, a
// site choice's options, a row of action buttons, and a list tab's slots, page swap, empty note
// and row tap.
#pragma once

#include "core/json.h"

#include <QList>
#include <QPair>

#include <functional>
#include <vector>

class BusyGuard;
class Money;
class QBoxLayout;
class QColor;
class QFrame;
class QHBoxLayout;
class QIcon;
class QLabel;
class QLayout;
class QMargins;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;
class RecordsTable;
class WebKit;

namespace PayerForms {

// A vertical layout on `owner` with no margins and this spacing.
QVBoxLayout *stack(QWidget *owner, int spacing = 12);
// The field under its caption (the caption's buddy), with no gap between.
QWidget *labelled(WebKit &kit, const QString &label, QWidget *field);
// Takes every item out of the layout and its inner layouts; their widgets are hidden and deleted.
void clearLayout(QLayout *layout);

// A panel in one of the kit's tints ("amber" for notices, "blue" for summaries) named `name`,
// laid out by `lines` (a column or a row) at these margins and spacing.
QFrame *tinted(const QString &name, const char *variant, QBoxLayout *lines, const QMargins &margins, int spacing);
// An amber notice whose lines stand 4 apart inside margins of 12 and 10.
QFrame *notice(const QString &name, QVBoxLayout *lines);

// An account's summary card: a blue panel whose first column holds a caption line (an icon, a word
// and an optional badge), the holder's name in title type and hint lines, with columns of figures
// beside it, each a caption over a few lines that sit at the top.
class SummaryCard
{
public:
    SummaryCard(const QString &name, const QIcon &icon, const QString &caption, QWidget *badge = nullptr);
    // The holder's name under the caption line; hint lines follow it.
    QLabel *holder(const QString &name);
    void hint(const QString &text);
    // A column beside those before it, under its caption when one is given.
    QVBoxLayout *column(const QString &caption = QString());
    // A column with the kit's figure of a balance (its value named `valueName`) and "Overdraft"
    // under an amount below 0.
    QVBoxLayout *balance(WebKit &kit, const QString &label, const Money &amount, const QColor &colour, const QString &valueName);
    // The card, its columns closed below their lines.
    QFrame *finish();

private:
    QFrame *m_frame;
    QHBoxLayout *m_columns;
    QVBoxLayout *m_holder;
    std::vector<QVBoxLayout *> m_figures;
};

// A site choice's options: the first one given, then each site by its id and name.
QList<QPair<QString, QString>> siteOptions(const QString &firstValue, const QString &firstLabel, const std::vector<json::object> &sites);

// A row of buttons from the left, 8 apart, each held while a write runs.
QHBoxLayout *actionRow(BusyGuard &writing, const QList<QPushButton *> &buttons);

// For a list tab that opens one record's detail in place of its list:
// A column without margins added to `in`: a slot that redraws fill anew.
QVBoxLayout *slot(QBoxLayout *in);
// Drops the detail page shown, then shows the page `make` builds in place of the list page, or
// the list page again when there is nothing to make.
void turnPage(QVBoxLayout *page, QWidget *list, QWidget *&detail, const std::function<QWidget *()> &make);
// Empties `content` for a centred note in its place, named "emptyText".
void emptyNote(WebKit &kit, QVBoxLayout *content, const QString &text);
// A table's tap: the tapped row's record handed to `open` once the tap has returned. `table` is
// the owner's own pointer, read at each tap.
std::function<void(int)> tapOpens(QObject *owner, RecordsTable *const &table, std::function<void(const json::object &)> open);

} // namespace PayerForms
