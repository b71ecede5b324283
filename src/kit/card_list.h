// A list of cards over a records model, painted by a delegate: a queue of 2,000 visits or an
// inbox of 5,000 orders costs no widget per card.
//
//     CardSpec spec;
//     spec.title = [](const json::object &r) { return pname(r); };
//     spec.lines = [](const json::object &r) { return QStringList{jtext(jf(r, "visitNumber"))}; };
//     spec.pills = [](const json::object &r) { return QList<Pill>{Pill::network(jtext(jf(r, "status")))}; };
//     spec.action = [](const json::object &) { return QStringLiteral("Call in"); };
//     spec.onAction = [this](int, const json::object &r) { callIn(r); };
//     auto *queue = new CardList(spec, rows(reply));
#pragma once

#include "core/common.h"
#include "kit/kit_paint.h"
#include "kit/palette.h"

#include <QListView>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class RecordsModel;
enum class Icon; // kit/icons.h

// One of a card's buttons: a disabled one is greyed and ignores presses.
struct CardButton
{
    QString text; // with `icon`: the button's tooltip
    bool enabled = true;
    bool danger = false;
    // A small square button with this icon alone, in `iconColor`.
    std::optional<Icon> icon = std::nullopt;
    QColor iconColor = {};
};

// A text box painted on a card, under its lines: what a live editor laid over it (`setEditor`)
// takes over while the card is edited.
struct CardField
{
    QString text; // empty: the hint, in grey
    QString hint;
    int lines = 2;
};

// A disc of initials before the card's title.
struct CardAvatar
{
    QString letters;
    KitColors::Tone tone;
};

struct CardSpec
{
    std::function<QString(const json::object &)> title;
    // Grey lines under the title; every card has room for `lineCount` of them.
    std::function<QStringList(const json::object &)> lines;
    int lineCount = 1;
    // A coloured text after the first grey line (a next-step hint); empty text: none.
    std::function<QPair<QString, QColor>(const json::object &)> firstLineTail;
    // Each card as tall as its own lines (at most `lineCount`) rather than all alike.
    bool fitLines = false;
    // With `fitLines`: how many lines `lines` gives the record, counted without building them, so
    // laying out thousands of cards of their own heights costs no text. None: `lines` is asked.
    std::function<int(const json::object &)> countLines;
    // Badges and chips after the title.
    std::function<QList<Pill>(const json::object &)> pills;
    // A highlighted card: tinted, with an accent on its left edge.
    std::function<bool(const json::object &)> highlight;
    // The trailing button's label for the record; empty: no button on that card.
    std::function<QString(const json::object &)> action;
    // Both get the row and a copy of its record, so they may replace the records.
    std::function<void(int row, const json::object &record)> onAction;
    // In place of `action`: several buttons, left to right, and which one was pressed.
    std::function<QList<CardButton>(const json::object &)> buttons;
    std::function<void(int row, const json::object &record, int button)> onButton;
    // A disc before the title.
    std::function<CardAvatar(const json::object &)> avatar;
    // Or an icon before the title, in its colour.
    std::function<QPair<Icon, QColor>(const json::object &)> icon;
    // A click on the card, or Enter or Space on the current card.
    std::function<void(int row, const json::object &record)> onTap;
    // Cards this wide, laid left to right and wrapped to the list's width; 0: each card as wide
    // as the list.
    int cardWidth = 0;
    // Every card as tall as the first (the records are alike in their lines, box and buttons):
    // laying out thousands of cards asks one card its size.
    bool alike = false;
    // The buttons in a row along the card's foot, sharing its width, rather than at its right.
    bool buttonsBelow = false;
    // With `buttonsBelow`: whether the record has any button, told without building them (cards of
    // their own heights are measured by it). None: `buttons` or `action` is asked.
    std::function<bool(const json::object &)> hasButtons;
    // A text box on the card (none: no box) and a click on it (in place of `onTap` there).
    std::function<std::optional<CardField>(const json::object &)> field;
    std::function<void(int row, const json::object &record)> onField;
};

class CardList : public QListView
{
    Q_OBJECT
public:
    explicit CardList(CardSpec spec, Records records = {}, QWidget *parent = nullptr);

    RecordsModel *recordsModel() const { return m_model; }
    const CardSpec &spec() const { return m_spec; }
    // Updates the cards in place: the scroll position survives, and the current card follows its
    // record's `id` (it is cleared when that record is gone, so Enter never opens another one).
    void setRecords(Records records);
    // The same with cards that are places in a shared list: nothing is copied.
    void setRows(SharedRecords all, std::vector<int> rows);
    // Every record of a shared list, in its order.
    void setRows(SharedRecords all);
    // Shown in grey in the middle when there are no cards.
    void setEmptyText(const QString &text);
    // The height of one card with the gap under it (the tallest, with `fitLines`).
    int cardHeight() const;
    int cardHeight(const json::object &record) const;
    // The card in this row with the gap under it. Measured once per change of its record (a
    // card's height comes from its parts, not the list's width or font) and kept until then.
    int rowHeight(int row) const;
    // Every card's together: the height that shows them all, for a list laid in a scrolling page.
    int cardsHeight() const;
    // Measures every card again: for cards whose lines, box or buttons follow something other than
    // their records (the time of day).
    void remeasure();
    // Where a card's trailing button is (empty when it has none).
    QRect actionRect(const QModelIndex &index) const;
    // A card's buttons (`action`'s one, or `buttons`) and where each is, left to right.
    QList<CardButton> buttonsOf(const json::object &record) const;
    QList<QRect> buttonRects(const QModelIndex &index) const;
    // Where a card's text box is (empty when it has none).
    QRect fieldRect(const QModelIndex &index) const;
    // One live editor (a child of the viewport) laid over the text box of the card whose record
    // has this `id`; it follows that card as the list scrolls, wraps or reloads, and is hidden
    // while the card is not shown. nullptr: none.
    void setEditor(QWidget *editor, const QString &id);

Q_SIGNALS:
    // After `remeasure`: the cards' heights may have changed while their records did not.
    void remeasured();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class CardDelegate;
    void tap(int row);
    // Runs `change` on the model; the current card follows its record's `id`.
    void keepingCurrent(const std::function<void()> &change);
    QModelIndex actionAt(QPoint pos) const;
    // Which enabled button of the card under `pos` holds it; -1 when none.
    int buttonAt(QPoint pos) const;
    void placeEditor();
    // Cards of their own heights (laid out one by one) rather than all alike.
    bool perCard() const;
    // Forgets the measured heights of rows `first` to `last` (all: -1, -1).
    void forgetHeights(int first = -1, int last = -1);

    CardSpec m_spec;
    RecordsModel *m_model;
    PressTracker m_controls;
    int m_hoveredButton = -1;
    int m_pressedButton = -1;
    QPersistentModelIndex m_pressedCard;
    QPersistentModelIndex m_hoveredCard;
    QString m_emptyText;
    QPointer<QWidget> m_editor;
    QString m_editorId;
    // Each row's measured height, 0 while not measured; their sum, -1 while not summed.
    mutable std::vector<int> m_heights;
    mutable int m_heightsTotal = -1;
};
