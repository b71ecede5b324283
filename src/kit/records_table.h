// One table model over JSON records, used by every table and list of the kit, and the view that
// shows it as a table: columns share the width by their flex, rows have a fixed height, badges,
// chips and buttons are painted, so 10,000 records open at once.
#pragma once

#include "core/common.h"
#include "kit/cell_buttons.h"
#include "kit/kit_paint.h"
#include "kit/web_kit.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class RecordsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 1, // the cell's CellKind as an int (a chip or button that is not
                                     // pressable for the record reads as Text)
        BadgeBackgroundRole,
        BadgeForegroundRole,
    };

    explicit RecordsModel(QList<Column> columns, QObject *parent = nullptr);

    // Updates the rows in place: changed rows report a change, rows beyond the new count are
    // removed, new ones appended. Views keep their selection, current row and scroll position.
    void setRecords(Records records);
    // The same in place, the rows being these places of `all`: nothing is copied, and every row
    // both lists hold counts as changed.
    void setRows(SharedRecords all, std::vector<int> rows);
    // Every place of a shared list, in order: the rows that show all of it.
    static std::vector<int> everyPlace(const SharedRecords &all);
    // The rows' records in order (a copy is made, once, when the rows are places of a shared list).
    const Records &records() const;
    const json::object &record(int row) const
    {
        return m_shared ? (*m_shared)[size_t(m_rows[size_t(row)])] : m_records.at(size_t(row));
    }
    const QList<Column> &columns() const { return m_columns; }
    // The shared list the rows are places of (null when they are copies), and a row's place in it.
    const SharedRecords &shared() const { return m_shared; }
    int placeOf(int row) const { return m_rows[size_t(row)]; }

    CellKind kind(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Column> m_columns;
    Records m_records;
    // When set, the rows are places in it and m_records is unused.
    SharedRecords m_shared;
    std::vector<int> m_rows;
    mutable std::optional<Records> m_copy;
};

// A row drawn across the whole width of a table: badges, then grey text (a group's heading over
// its rows, or a note under them).
struct SectionRow
{
    QList<Pill> pills;
    QString note;
};

class RecordsTable : public QTableView
{
    Q_OBJECT
public:
    RecordsTable(QList<Column> columns, Records records, QWidget *parent = nullptr);

    RecordsModel *recordsModel() const { return m_model; }
    // A refresh: the rows change in place; the scroll position, the selection (by the records'
    // "id", else by row) and the current row stay.
    void setRecords(Records records);
    // The same with rows that are places in a shared list (see RecordsModel::setRows).
    void setRows(SharedRecords all, std::vector<int> rows);
    // Every record of a shared list, in its order.
    void setRows(SharedRecords all);
    // Where the painted badge, chip or button of a cell is (empty for other cells).
    QRect controlRect(const QModelIndex &index) const;
    // Rows become tappable (pointer cursor, click calls back with the row index).
    void setOnTap(std::function<void(int)> onTap);
    void setHeaderColor(const QColor &color);
    // Grows to show every row instead of scrolling (for short tables inside scrolling pages).
    void setFitToRows(bool fit);
    // The rows' heights together (rows of several lines are taller than the rest).
    int rowsHeight() const;
    // How tall a row of `lines` lines is.
    int rowHeightFor(int lines) const;
    // Records for which `section` answers a value are drawn as that section row.
    void setSections(std::function<std::optional<SectionRow>(const json::object &)> section);
    std::optional<SectionRow> sectionOf(int row) const;
    // The column's cells hold several painted buttons, left to right, wrapping onto further lines
    // when the cell is too narrow (the row grows for them); the column keeps its flex and is never
    // narrower than its widest button. Declare it as a text column without text.
    using ButtonsOf = std::function<CellButtons(const json::object &)>;
    void setButtonCells(int column, ButtonsOf buttons);
    // A button cell's buttons as its column gives them for the row, and where each is, in order
    // (none for other cells).
    CellButtons buttonsAt(const QModelIndex &index) const;
    QList<QRect> cellButtonRects(const QModelIndex &index) const;

Q_SIGNALS:
    void rowTapped(int row);
    // The rows' heights changed (rows of several lines became taller or shorter).
    void rowsHeightChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void moveToRow(int row);
    // Presses the painted chip or button of the focused row: the focused cell's when it has one,
    // else the row's first. False when the row has none.
    bool pressFocusedControl();
    void copyFocusedRow() const;
    friend class RecordsDelegate;
    QModelIndex controlAt(QPoint pos) const;
    // Runs `change` on the model, keeping the selection, current row and scroll position.
    void keepingPlace(const std::function<void()> &change);
    void updateCursor();
    void applyFlex();
    void measureControls();
    // Drops the measured widths when a font they were measured in has changed (true then).
    bool keepMeasuringFonts();
    // The width of a control column's label as its cell draws it: as a badge, chip or button, or
    // as plain text when the row does not offer the control (the icon's room not included).
    int labelWidth(const Column &column, const QString &text, bool plain);
    // The rows about to be drawn in `area`: a label of a column of known labels that is not among
    // them widens the column before it is drawn.
    void meetLabels(const QRect &area);
    void placeCellWidgets();
    void updateFitHeight();
    void applySpans();
    // Each row as tall as the most lines of its multi-line cells and its wrapped buttons.
    void applyRowHeights();
    // The button cell's button under the point: its index and the button's place; -1 when none.
    QPair<QModelIndex, int> cellButtonAt(QPoint pos) const;
    // Lays the widths out in the cell from its left, wrapping; answers the lines taken.
    static QList<QRect> layButtons(const QRect &cell, const std::vector<int> &widths, int *lines = nullptr);
    void pressCellButton(const QModelIndex &index, int button);

    RecordsModel *m_model;
    std::function<void(int)> m_onTap;
    std::function<std::optional<SectionRow>(const json::object &)> m_section;
    bool m_fit = false;
    PressTracker m_controls;
    QList<int> m_controlFit; // per column: the width its widest painted control needs; 0 for text
    // Control widths per column and place in the shared list last measured (-1: not yet), and
    // whether the column holds the record's own texts (measured on a sample): a search that
    // narrows the same list reads them back instead of measuring every row again.
    std::weak_ptr<const Records> m_measuredList;
    std::vector<std::vector<int>> m_placeWidths;
    std::vector<char> m_sampledColumn;
    // Widths already measured, by text, in the fonts they were measured in (all dropped when one
    // changes): a key that narrows the rows measures the same names, dates and few labels again.
    struct MeasuredTexts
    {
        QFont plain, bold, pill, button;
        QHash<QString, int> plainWidths, boldWidths, pillWidths, buttonWidths;
    };
    MeasuredTexts m_measured;
    // Per column of known labels: the widest label drawn that is not among them (0: none).
    std::vector<int> m_metLabels;
    QList<int> m_textNeed;   // per text column: the width its header and sampled cells need
    QList<int> m_headNeed;   // per column: the width its header needs
    QList<bool> m_figures;   // per text column: its sampled cells are all money figures or dates
    QList<int> m_figureNeed; // per text column: the width its widest sampled figure or date needs
    bool m_controlClicked = false; // the click was on a painted control, not a row tap
    std::vector<int> m_tallRows;   // rows made taller than the usual height, to reset on a change
    // Per row: the most lines of its multi-line cells, counted once per change of the rows (a
    // resize lays the rows out again without reading their texts); empty when not yet counted.
    std::vector<int> m_rowLines;
    // Button cells by column: each row's bar as last measured, kept as its place among the few
    // distinct bars (the same labels on thousands of rows), so that sizing the rows after a
    // resize works out each distinct bar's lines once rather than every row's; and the button
    // the pointer is over and the one held down (column, row, place; invalid row: none).
    struct ButtonCells
    {
        ButtonsOf buttons;
        bool measured = false;
        std::vector<int> shapeOf;             // per row: its bar in shapes, -1 for none
        std::vector<std::vector<int>> shapes; // the distinct bars' button widths
    };
    QHash<int, ButtonCells> m_buttonCells;
    QPersistentModelIndex m_buttonHover, m_buttonPress;
    int m_buttonHoverPlace = -1, m_buttonPressPlace = -1;
};
