// Layout helpers every screen may use: a column without margins, a captioned field, a slot that
// redraws fill anew (emptied with `dropContents`, kit/columns.h).
#pragma once

class QBoxLayout;
class QLayout;
class QString;
class QVBoxLayout;
class QWidget;
class WebKit;

namespace KitLayout {

// A vertical layout on `owner` with no margins and this spacing.
QVBoxLayout *stack(QWidget *owner, int spacing = 12);
// The field under its caption (the caption's buddy), with no gap between.
QWidget *labelled(WebKit &kit, const QString &label, QWidget *field);
// A column without margins added to `in`: a slot that redraws fill anew.
QVBoxLayout *slot(QBoxLayout *in);
// A widget holding `layout`, its margins cleared: one of the pages a screen's tabs switch between.
QWidget *page(QLayout *layout);

} // namespace KitLayout
