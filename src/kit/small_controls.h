// Small controls every area needs, each once: a thin progress bar, a centred spinner, day and time
// pickers with bounds, a text field with a length counter, tick-box rows, a collapsible group, a
// selectable chip and the web-address opener. Their looks are the style sheet's (kit_style.cpp).
#pragma once

#include "kit/web_kit.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;
class QTimer;

// ---- Progress ---------------------------------------------------------------------------------

// A 4 px bar; `maximum` 0 makes it a busy bar that runs without an end.
QProgressBar *thinProgress(int maximum = 100);

// A turning ring, drawn only while it shows.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int size = 28, QWidget *parent = nullptr);
    bool isSpinning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    QTimer *m_timer;
};

// A spinner in the middle of its place, with an optional grey line under it ("Loading…").
QWidget *centredSpinner(const QString &text = {});

// ---- Day and time pickers ----------------------------------------------------------------------

// The days a picker offers; an invalid bound is the kit's own (2000-01-01, 2100-01-01).
struct DayRange
{
    QDate first;
    QDate last;
};
// A calendar dialog opening on `start` (today when invalid) brought into the range; only days of
// the range can be chosen. The day, or none when cancelled or when `parent` went away.
QCoro::Task<std::optional<QDate>> pickDay(QWidget *parent, QDate start, DayRange range = {});
// An hours-and-minutes dialog starting at `start` (00:00 when invalid); none when cancelled.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, QTime start);
// A day of `days` (opening on `day`), then a time of it (opening on `time`; an invalid one opens on
// the time it is asked at): the moment to the minute, or none when either is cancelled or
// `parent` went away.
QCoro::Task<std::optional<QDateTime>> pickMoment(QWidget *parent, QDate day, DayRange days, QTime time);

// ---- Text ---------------------------------------------------------------------------------------

// A text field with "n / limit" under its right edge. The count is of characters as typed (an
// emoji or "é" counts once); past the limit the counter turns red and isOver() is true. Nothing
// typed or pasted is cut off: the screen decides what to do with a text that is too long.
class CountedField : public QWidget
{
    Q_OBJECT
public:
    CountedField(int limit, int lines = 1, QWidget *parent = nullptr);
    TextField *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QString text() const;
    void setText(const QString &text);
    int count() const;
    int limit() const { return m_limit; }
    bool isOver() const { return count() > m_limit; }
Q_SIGNALS:
    void textChanged(const QString &text);

private:
    void update();
    TextField *m_field;
    QLabel *m_counter;
    int m_limit;
};

// Makes the field keep only the digits 0-9 of what the user types or pastes ("0772 123-456" pasted
// gives "0772123456"); text the screen sets itself is left as it is. WebKit::tf does this for
// TfOptions::digitsOnly.
void keepDigitsOnly(TextField *field);

// Characters as the user typed them, not UTF-16 units.
int characterCount(const QString &text);

// ---- Choices -------------------------------------------------------------------------------------

// A tick box drawn in the kit's look (a rounded box, white tick on blue when ticked).
class TickBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TickBox(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// An on/off switch with its label after it: a track with a knob, blue and to the right when on.
// Space and a click turn it; `toggled` tells the new state.
class Switch : public QCheckBox
{
    Q_OBJECT
public:
    explicit Switch(const QString &text, bool on = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// A column of tick boxes over [value, label] options; onChanged gets the ticked values in the
// options' order after every change.
class TickRows : public QWidget
{
    Q_OBJECT
public:
    TickRows(const Options &options, const QStringList &ticked,
             std::function<void(const QStringList &)> onChanged = {}, QWidget *parent = nullptr);
    QStringList ticked() const;
    void setTicked(const QStringList &values);
    TickBox *box(const QString &value) const;

private:
    QList<QPair<QString, TickBox *>> m_boxes;
    std::function<void(const QStringList &)> m_onChanged;
};

// A titled group whose content folds away under its head; a chevron shows which way it is.
class Collapsible : public QWidget
{
    Q_OBJECT
public:
    Collapsible(const QString &title, QWidget *content, bool expanded = true, QWidget *parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QPushButton *head() const { return m_head; }
    QWidget *content() const { return m_content; }
Q_SIGNALS:
    void toggled(bool expanded);

private:
    QPushButton *m_head;
    QWidget *m_content;
    bool m_expanded;
};

// A pill that is on or off: blue when selected, outlined when not. Put several in a QButtonGroup
// for a single choice.
class Chip : public QPushButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &text, bool selected = false, QWidget *parent = nullptr);
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
};

// ---- One line of text ---------------------------------------------------------------------------

// Plain text on one line that takes the width it is given and, when that is too little, is cut
// with "…" (the whole text is then its tooltip).
class OneLineLabel : public QLabel
{
    Q_OBJECT
public:
    explicit OneLineLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_text; }
    // The text as drawn now, "…" included when it is cut.
    QString shownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// ---- Web addresses ------------------------------------------------------------------------------

// Opens an absolute http or https address (with a host) in the default browser. False, without
// starting anything, for any other text; else whether the browser could be started. Shares the
// system opener (and its test stand-in, WebKit::setOpenerForTests) with WebKit::openFile.
bool openWebAddress(const QString &address);
