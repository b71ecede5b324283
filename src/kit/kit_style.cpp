/*
 * Holds the program's text scale and turns sizes designed in pixels into scaled points, for fonts
 * set in code and for the one style sheet alike. setTextScale stores the scale; setTextSize and
 * inPoints both go through points, so painted and styled text of one design size come out equal.
 * styleSheet converts its text on each call, and startSheet cuts its part out of that result once.
 * Nothing is pushed to widgets after a change of scale: the caller has to fetch the sheet again
 * and set it. The default font family is set separately, while the application object is being
 * made.
 */
#include "kit/kit_style.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace KitStyle {

namespace {
// The one factor that points applies; 1.0 is the designed size. It has no lock, so read and set it
// from the same thread. Other code can compare it to notice a change, as the font cache of the
// painted controls does.
double s_textScale = 1.0;
} // namespace

// Answers the scale after clamping, which may differ from the value given to setTextScale.
double textScale() { return s_textScale; }

// Changes the number and nothing else: no font, widget or sheet is told. Text sized at paint time
// picks the scale up at its next repaint, while a sheet already set keeps its point sizes until
// styleSheet is called and set again.
void setTextScale(double scale)
{
    // A request outside the limits ends at the nearer one and reports nothing, so stepping up
    // further at the top leaves the scale as it is.
    s_textScale = std::clamp(scale, minTextScale, maxTextScale);
}

// At scale 1.0, 14 px gives 10.5 pt, and 13 px gives 9.75, which is 97.5 tenths, rounds up to 98
// and ends as 9.8 pt. The scale goes in before the rounding, as scaling a rounded size would carry
// its error along: at 1.2 the 13 px are 9.75 * 1.2 = 11.7 pt, while 9.8 * 1.2 would be 11.76.
double points(double designPixels)
{
    // 96 pixels an inch are 72 points: 0.75 pt a pixel; a tenth of a point is fine enough.
    return std::round(designPixels * 0.75 * s_textScale * 10.0) / 10.0;
}

// Overwrites the size of the font passed in and leaves its family and weight alone. Give it the
// designed pixels, not a size that was scaled before, or the scale counts twice.
void setTextSize(QFont &font, double designPixels)
{
    // A size in points follows the screen's logical resolution, which a pixel size would not, and
    // it replaces any pixel size the font had. QFont refuses a size of 0 or less with a warning,
    // so designPixels has to be positive.
    font.setPointSizeF(points(designPixels));
}

// Copies the sheet piece by piece and writes each matched font size anew: 12px comes out as 9pt at
// scale 1.0. Only font sizes change; paddings, borders, radii and minimum heights keep their
// pixels. Running it over its own output changes nothing, because no font size in pixels is left
// there to match.
QString inPoints(const QString &css)
{
    // Needs the digits directly followed by px, with an optional fraction and optional space after
    // the colon; sizes in other units and the font shorthand stay as they are. Static, so the
    // pattern is compiled once.
    static const QRegularExpression size(QStringLiteral("font-size:\\s*(\\d+(?:\\.\\d+)?)px"));
    QString out;
    // Only a first guess that saves regrowing: the result can be longer than its source, as 14px
    // becomes 10.5pt.
    out.reserve(css.size());
    // Where the part of css not yet copied begins. It moves past each match, so no stretch is
    // copied twice or dropped.
    qsizetype from = 0;
    // The loop head has no step, as next() moves the iterator on. The matches come from left to
    // right and do not overlap, which the copying below depends on. Their positions refer to css,
    // which is not altered, so they stay right while the output grows at its own pace.
    for (auto it = size.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(css).mid(from, m.capturedStart() - from);
        out += QStringLiteral("font-size: %1pt").arg(points(m.captured(1).toDouble()));
        from = m.capturedEnd();
    }
    // The rest after the last match; without it the sheet would end at its last font size. With no
    // match at all, from is still 0 and this copies the whole text.
    out += QStringView(css).mid(from);
    return out;
}

// Gives the colour to C++ code only. The sheet writes the ring's colour out in its own rules, so a
// change here does not reach them.
QColor focusRing() { return KitColors::blue; }

// The family that applyFonts makes the default and compares with. printFonts spells the same name
// itself, so a change has to be made in both places.
QString uiFamily() { return QStringLiteral("DejaVu Sans"); }
// Only a name: applyFonts does not set it, so text that needs letters of one width has to ask for
// it. printMonoFonts repeats the name.
QString monoFamily() { return QStringLiteral("DejaVu Sans Mono"); }
// The generic name after ours only serves a browser showing a page on a machine without them.
QString printFonts() { return QStringLiteral("'DejaVu Sans',sans-serif"); }
// The single quotes hold the name with its spaces together and let the list stand inside a
// double-quoted style attribute.
QString printMonoFonts() { return QStringLiteral("'DejaVu Sans Mono',monospace"); }

// Makes the kit's family the program's default and keeps the size, weight and style found there.
// The rules of the sheet name sizes and weights but no family, so they rely on this default. It
// may be called again: once the family is in place it returns without changing anything.
void applyFonts()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication. The start-up hook below runs in such console programs too, and they have
    // no GUI font to change.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QFont font = QGuiApplication::font();
    // Compares the whole list, so a default that has our family first and others after it is still
    // replaced.
    if (font.families() == QStringList{uiFamily()})
        return;
    // Replaces the list of families as a whole, so none from the system's default remains in it.
    font.setFamilies({uiFamily()});
    QGuiApplication::setFont(font);
}

// Writes all four parts as 0 to 255, alpha included, which Qt's style sheets accept: opaque
// #0F172A becomes rgba(15,23,42,255). A browser takes alpha from 0 to 1 and would show 128, half
// transparent here, as opaque, so keep the result to Qt's sheets.
QString css(const QColor &color)
{
    // Each arg fills the lowest-numbered marker left, so the calls have to stay in the order red,
    // green, blue, alpha.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Makes a widget take up the sheet's rules again after one of its dynamic properties changed. Qt
// matches selectors such as [selected="true"] when it polishes a widget and does not look again on
// setProperty, so a tab would keep its old colours. Set the property first, then call this; the
// widget must not be null. Only the widget itself is polished here and its children are not
// walked, which counts for rules that reach inside, such as those colouring the labels of a
// bedTile by its bedStatus.
void repolish(QWidget *widget)
{
    // unpolish comes first: it lets the style drop what it worked out for the widget, so that
    // polish matches the rules afresh.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // Asks for a repaint in the new look. update only schedules it, so several calls in a row are
    // painted once.
    widget->update();
}

// Of two rules that match equally closely the later one wins, so the order of sections matters:
// the focus ring section overrides the :focus rules given with the inputs. Its wider border is
// taken out of the padding to keep the text still: a field has a 1 px border and 5px 8px padding,
// focused 2 px and 4px 7px, so 6 and 9 px both times. The drop-down repeats its right padding
// there, 27 for 28, because the shorthand would make it 7. A change of such a padding needs the
// ring rule changed too.
QString styleSheet()
{
    // Object names and dynamic properties select the kit's looks; one sheet for the whole program
    // is far cheaper than a sheet per widget. Text sizes are written as the designed pixels and
    // given to Qt in points (inPoints), so the system's and the user's text size scale them.
    static const QString sheet = QStringLiteral(R"CSS(
QWidget { color: #0F172A; }
QToolTip { background: #0F172A; color: white; border: none; border-radius: 4px; padding: 4px 8px; font-size: 12px; }

/* ---- page, dialogs ---------------------------------------------------------------------- */
QWidget[kit="page"] { background: #F6F8FB; }
QScrollArea[kit="page"] { background: #F6F8FB; border: none; }
QDialog { background: white; border: 1px solid #CBD5E1; }
QDialog QScrollArea { background: transparent; border: none; }
QScrollArea#dialogBody > QWidget > QWidget { background: white; }
QScrollArea#workbenchBox > QWidget > QWidget { background: white; }

/* ---- text ------------------------------------------------------------------------------- */
QLabel[kit="label"] { font-size: 14px; font-weight: 500; color: #1E293B; }
QLabel[kit="center"] { color: #64748B; font-size: 14px; }
QLabel[kit="heading"] { font-size: 14px; font-weight: 600; color: #0F172A; }
QLabel[kit="title"] { font-size: 24px; font-weight: 700; color: #0F172A; }
QLabel[kit="subtitle"] { font-size: 14px; color: #64748B; }
QLabel[kit="messageBar"] { color: #E64A19; font-size: 13px; }
QLabel[kit="messageBar"][tone="done"] { color: #166534; }
QLabel[kit="cell"] { font-size: 13px; }
QLabel[kit="cell"][bold="true"] { font-weight: 600; }
QLabel[kit="empty"] { color: #64748B; font-size: 14px; }
QLabel[kit="toast"] { background: #1E293B; color: white; border-radius: 8px; padding: 12px 18px; font-size: 13px; }
QPushButton[kit="toastAction"] { background: transparent; color: #93C5FD; border: 1px solid #93C5FD; border-radius: 6px; padding: 4px 10px; font-size: 13px; font-weight: 600; }
QLabel[kit="badge"] { font-size: 12px; font-weight: 600; }

/* ---- cards, tiles, panels --------------------------------------------------------------- */
QFrame[kit="card"] { background: white; border: 1px solid #D3DEEF; border-radius: 10px; }
QFrame[kit="card"][tone="red"] { border: 2px solid #DC2626; }
QFrame[kit="card"][tone="purple"] { border: 1px solid #7C3AED; }
QFrame[kit="card"][tone="amber"] { border: 1px solid #D97706; }
QFrame[kit="card"][tone="green"] { border: 1px solid #16A34A; }
QFrame[kit="card"][tone="paleRed"] { border: 1px solid #FEE2E2; }
QFrame[kit="card"][tone="cancelled"] { background: #FFFBEB; border: 1px solid #FCD34D; }
QLabel[kit="sectionHead"] { font-size: 14px; font-weight: 700; }
QLabel[kit="sectionHead"][tone="purple"] { color: #7C3AED; }
QLabel[kit="sectionHead"][tone="green"] { color: #15803D; }
QFrame[kit="notePanel"] { border-radius: 8px; background: #F8FAFC; border: 1px solid #E2E8F0; }
QFrame[kit="notePanel"][tone="amber"] { background: #FFFBEB; border: 1px solid #FDE68A; }
QFrame[kit="notePanel"][tone="blue"] { background: #EFF6FF; border: 1px solid #BFDBFE; }
/* The ward office: ward cards, bed tiles by status, occupancy bars, tinted panels. */
QFrame[kit="wardCard"] { background: white; border: 1px solid #D3DEEF; border-radius: 10px; }
QFrame[kit="wardCard"][selected="true"] { border: 2px solid #0F172A; }
QFrame[kit="bedTile"] { border-radius: 8px; background: #DCFCE7; border: 1px solid #4ADE80; }
QFrame[kit="bedTile"] QLabel { color: #15803D; }
QFrame[kit="bedTile"][bedStatus="occupied"] { background: #FEE2E2; border: 1px solid #F87171; }
QFrame[kit="bedTile"][bedStatus="occupied"] QLabel { color: #B91C1C; }
QFrame[kit="bedTile"][bedStatus="reserved"] { background: #FEF9C3; border: 1px solid #FACC15; }
QFrame[kit="bedTile"][bedStatus="reserved"] QLabel { color: #A16207; }
QFrame[kit="bedTile"][bedStatus="maintenance"] { background: #F3F4F6; border: 1px solid #9CA3AF; }
QFrame[kit="bedTile"][bedStatus="maintenance"] QLabel { color: #374151; }
QProgressBar[occupancy] { background: #F3F4F6; border: none; border-radius: 5px; }
QProgressBar[occupancy="green"]::chunk { background: #22C55E; border-radius: 5px; }
QProgressBar[occupancy="slate"]::chunk { background: #0F172A; border-radius: 5px; }
QProgressBar[occupancy="amber"]::chunk { background: #EAB308; border-radius: 5px; }
QProgressBar[occupancy="red"]::chunk { background: #EF4444; border-radius: 5px; }
QWidget[kit="noteBox"] { background: white; border: 1px solid #E2E8F0; border-radius: 8px; }
QWidget[kit="filterBand"] { background: #F8FAFC; border-radius: 8px; }
QWidget[tone="amber"] { background: #FFFBEB; border: 1px solid #FDE68A; border-radius: 8px; }
QWidget[tone="info"] { background: #F0F9FF; border: 1px solid #BAE6FD; border-radius: 8px; color: #0369A1; padding: 6px; }
QListView[edge="green"], ListRow[edge="green"] { border-left: 3px solid #16A34A; }
QFrame[kit="notePanel"][tone="alert"] { background: #FEF2F2; border: 1px solid #F87171; }
QFrame[kit="notePanel"][tone="settled"] { background: #F3F4F6; border: 1px solid #D3DEEF; }
QLabel[kit="noteText"] { font-size: 13px; color: #334155; }
QLabel[kit="noteText"][tone="amber"] { color: #92400E; }
QLabel[kit="noteText"][tone="blue"] { color: #1E40AF; }
QFrame[kit="notePanel"][tone="orange"] { background: #FFF7ED; border: 1px solid #FDBA74; }
QLabel[kit="noteText"][tone="orange"] { color: #9A3412; font-weight: 600; }
QFrame[kit="notePanel"][tone="pink"] { background: #FDF2F8; border: 1px solid #FBCFE8; }
QLabel[kit="noteText"][tone="pink"] { color: #9D174D; }
QFrame[kit="notePanel"][tone="green"] { background: #F0FDF4; border: 1px solid #BBF7D0; }
QLabel[kit="noteText"][tone="green"] { color: #166534; }
QFrame[kit="stageChip"] { background: #F8FAFC; border: 1px solid #D3DEEF; border-radius: 8px; }
QFrame[kit="stageChip"][tone="passed"] { background: #F0FDF4; }
QFrame[kit="stageChip"][tone="current"] { background: #F0F9FF; border: 1px solid #0284C7; }
QLabel[kit="stageName"] { font-size: 11px; font-weight: 700; }
QLabel[kit="panelTitle"] { font-size: 20px; font-weight: 700; }
QFrame[kit="formBox"] { background: white; border: 1px solid #D3DEEF; border-radius: 8px; }
QFrame[kit="formCard"] { background: white; border: 1px solid #D3DEEF; border-radius: 8px; }
QFrame[kit="formCard"]:hover { border-color: #94A3B8; background: #F8FAFC; }
QLabel[kit="eventDot"] { background: #1D4ED8; border-radius: 4px; }
QLabel[kit="stockFigure"] { font-size: 13px; }
QLabel[kit="stockFigure"][bold="true"] { font-weight: 700; }
QLabel[kit="stockFigure"][tone="red"] { color: #DC2626; }
QLabel[kit="stockFigure"][tone="amber"] { color: #D97706; }
QLabel[kit="stockFigure"][tone="green"] { color: #15803D; }
QLabel[kit="stockFigure"][tone="blue"] { color: #1D4ED8; font-size: 10px; }
QPushButton[kit="linkText"] { color: #1D4ED8; font-size: 11px; border: none; background: transparent; text-align: left; padding: 0; }
QLabel[kit="total"] { font-size: 15px; font-weight: 700; color: #0F172A; }
QFrame[kit="card"][painted="true"] { background: transparent; border: none; }
QFrame[kit="stat"] { background: white; border: 1px solid #D3DEEF; border-radius: 10px; }
QLabel[kit="statLabel"] { color: #64748B; font-size: 12px; font-weight: 500; }
QLabel[kit="statValue"] { font-size: 20px; font-weight: 700; }
QFrame[kit="countTile"] { background: white; border: 1px solid #D3DEEF; border-radius: 8px; }
QFrame[kit="countTile"][bad="true"] { border: 1px solid #FCA5A5; }
QLabel[kit="countValue"] { font-size: 20px; font-weight: 600; }
QLabel[kit="countValue"][bad="true"] { color: #DC2626; }
/* The comparison of two wordings: clauses tinted by their kind, changed paragraphs marked. */
QFrame[kit="clause"] { background: white; border: 1px solid #D3DEEF; border-radius: 6px; }
QFrame[kit="clause"][kind="added"] { background: #F0FDF4; }
QFrame[kit="clause"][kind="removed"] { background: #FEF2F2; }
QFrame[kit="clause"][kind="modified"] { background: #FFFBEB; }
QLabel[kit="clauseHead"] { font-size: 13px; font-weight: 600; }
QLabel[kit="clauseText"] { font-size: 13px; }
QLabel[kit="clauseText"][kind="added"] { color: #14532D; }
QLabel[kit="clauseText"][kind="removed"] { color: #7F1D1D; text-decoration: line-through; }
QLabel[kit="sideHead"] { font-size: 11px; font-weight: 700; }
QLabel[kit="sideText"] { font-size: 13px; padding: 2px 4px; }
QLabel[kit="sideText"][kind="removed"] { background: #FEE2E2; }
QLabel[kit="sideText"][kind="added"] { background: #DCFCE7; }
QFrame[kit="resultBox"] { background: #F0FDF4; border: 1px solid #BBF7D0; border-radius: 8px; }
QLabel[kit="resultHead"] { color: #166534; font-size: 15px; font-weight: 600; }
QLabel[kit="resultLine"] { font-size: 13px; }
QLabel[kit="resultLine"][side="label"] { color: #475569; }
QLabel[kit="resultTotal"] { font-size: 14px; font-weight: 700; color: #14532D; }
QLabel[kit="resultExtra"] { font-size: 13px; font-weight: 600; color: #166534; }
QFrame[kit="resultDivider"] { background: #BBF7D0; border: none; }

/* ---- inputs ----------------------------------------------------------------------------- */
QLineEdit[kit="field"], QPlainTextEdit[kit="field"], QComboBox[kit="dd"] {
  background: white; border: 1px solid #CBD5E1; border-radius: 4px; padding: 5px 8px; font-size: 14px;
  selection-background-color: #BFDBFE; selection-color: #0F172A; min-height: 20px; }
QPlainTextEdit[kit="field"] { padding: 3px 4px; }
QLineEdit[kit="field"]:hover, QPlainTextEdit[kit="field"]:hover, QComboBox[kit="dd"]:hover { border-color: #94A3B8; }
QLineEdit[kit="field"]:focus, QPlainTextEdit[kit="field"]:focus, QComboBox[kit="dd"]:focus {
  border: 1px solid #1D4ED8; background: white; }
QLineEdit[kit="field"]:read-only { background: #F8FAFC; color: #334155; }
QLineEdit[kit="field"]:disabled, QPlainTextEdit[kit="field"]:disabled, QComboBox[kit="dd"]:disabled {
  background: #F1F5F9; color: #94A3B8; border-color: #E2E8F0; }
QComboBox[kit="dd"] { padding-right: 28px; }
QComboBox[kit="dd"]::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 24px;
  border: none; background: transparent; }
QComboBox[kit="dd"]::down-arrow { image: none; width: 0; height: 0; }
QComboBox[kit="dd"] QAbstractItemView { background: white; border: 1px solid #D3DEEF; border-radius: 6px;
  padding: 4px; outline: none; font-size: 14px; selection-background-color: #EFF6FF; selection-color: #1D4ED8; }
QComboBox[kit="dd"] QAbstractItemView::item { min-height: 28px; padding: 0 8px; border-radius: 4px; }

/* ---- buttons ---------------------------------------------------------------------------- */
QPushButton[kit="btn"] { background: white; color: #0F172A; border: 1px solid #D3DEEF;
  border-radius: 6px; padding: 7px 16px; font-size: 13px; font-weight: 500; min-height: 18px; }
QPushButton[kit="btn"]:hover { background: #F1F5F9; }
QPushButton[kit="btn"]:pressed { background: #E2E8F0; }
QPushButton[kit="btn"][variant="primary"] { background: #1D4ED8; color: white; border: 1px solid #1D4ED8; }
QPushButton[kit="btn"][variant="primary"]:hover { background: #1E40AF; border-color: #1E40AF; }
QPushButton[kit="btn"][variant="primary"]:pressed { background: #1E3A8A; border-color: #1E3A8A; }
QPushButton[kit="btn"][variant="danger"] { background: #DC2626; color: white; border: 1px solid #DC2626; }
QPushButton[kit="btn"][variant="danger"]:hover { background: #B91C1C; border-color: #B91C1C; }
QPushButton[kit="btn"][variant="danger"]:pressed { background: #991B1B; border-color: #991B1B; }
QPushButton[kit="btn"]:disabled { background: #F1F5F9; color: #94A3B8; border: 1px solid #E2E8F0; }
QPushButton[kit="link"] { background: transparent; color: #1D4ED8; border: none; padding: 0; font-size: 12px;
  font-weight: 600; text-align: left; }
QPushButton[kit="link"]:hover { text-decoration: underline; }
QPushButton[kit="link"]:disabled { color: #94A3B8; }
QPushButton[kit="chip"] { background: #DBEAFE; color: #1D4ED8; border: 1px solid #BFDBFE; border-radius: 11px;
  padding: 3px 12px; font-size: 12px; font-weight: 600; min-height: 14px; }
QPushButton[kit="chip"]:hover { background: #BFDBFE; }

/* ---- tabs ------------------------------------------------------------------------------- */
QPushButton[kit="tab"] { background: transparent; color: #64748B; border: none;
  border-bottom: 2px solid transparent; padding: 8px 12px 8px 12px; font-size: 14px; font-weight: 500; }
QPushButton[kit="tab"]:hover { color: #0F172A; }
QPushButton[kit="tab"][selected="true"] { color: #1D4ED8; border-bottom: 2px solid #1D4ED8; }
QFrame[kit="tabsRule"] { background: #D3DEEF; border: none; }
/* Tabs with icons in a light grey strip; the chosen one filled dark. */
QFrame[kit="segmentStrip"] { background: #F1F5F9; border: none; border-radius: 8px; }
QPushButton[kit="segment"] { background: transparent; color: #0F172A; border: none; border-radius: 6px;
  padding: 6px 12px; font-size: 12px; font-weight: 500; }
QPushButton[kit="segment"]:hover { background: #E2E8F0; }
QPushButton[kit="segment"][selected="true"] { background: #0F172A; color: white; }
QPushButton[kit="segment"]:focus { border: 2px solid #1D4ED8; padding: 4px 10px; }

/* ---- tables ----------------------------------------------------------------------------- */
QTableView[kit="table"] { background: white; border: 1px solid #D3DEEF; border-radius: 6px;
  gridline-color: transparent; font-size: 13px; selection-background-color: transparent;
  selection-color: #0F172A; outline: none; }
QTableView[kit="table"][inCard="true"] { background: transparent; border: none; border-radius: 0; }
QTableView[kit="table"]::item { border-top: 1px solid #E2E8F0; padding: 0 10px; }
QTableView[kit="table"][tappable="true"]::item:hover { background: #F1F5FE; }
QTableView[kit="table"] QHeaderView { background: transparent; border: none; }
QTableView[kit="table"] QHeaderView::section { background: rgba(243,244,246,0.7); border: none; padding: 0 13px;
  font-size: 12px; font-weight: 600; color: #475569; }
QTableView[kit="table"] QHeaderView::section:first { border-top-left-radius: 5px; }
QTableView[kit="table"] QHeaderView::section:last { border-top-right-radius: 5px; }
QTableView[kit="table"] QHeaderView::section:only-one { border-top-left-radius: 5px; border-top-right-radius: 5px; }
QTableView[kit="table"][inCard="true"] QHeaderView::section:first { border-top-left-radius: 9px; }
QTableView[kit="table"][inCard="true"] QHeaderView::section:last { border-top-right-radius: 9px; }
QTableView[kit="table"][inCard="true"] QHeaderView::section:only-one { border-top-left-radius: 9px;
  border-top-right-radius: 9px; }

/* ---- lists: card lists, compact rows, search offers --------------------------------------- */
QListView[kit="cardList"] { background: transparent; border: none; outline: none; }
QFrame[kit="listRow"] { background: transparent; border: none; border-left: 3px solid transparent;
  border-bottom: 1px solid #E2E8F0; }
QFrame[kit="listRow"][last="true"] { border-bottom: none; }
QFrame[kit="listRow"][tappable="true"]:hover { background: #F8FAFC; }
QFrame[kit="listRow"]:focus { background: #F1F5F9; }
QFrame[kit="listRow"][highlight="true"] { background: #EFF6FF; border-left: 3px solid #1D4ED8; }
QLabel[kit="rowTitle"] { font-size: 14px; font-weight: 600; color: #0F172A; background: transparent; }
QLabel[kit="rowSubtitle"] { font-size: 12px; color: #64748B; background: transparent; }
QLabel[kit="rowSubtitle"][alert="true"] { color: #DC2626; }
QFrame[kit="offers"] { background: white; border: 1px solid #D3DEEF; border-radius: 6px; }
QListView[kit="offersList"] { background: transparent; border: none; outline: none; }
QLabel[kit="offersStatus"] { color: #64748B; font-size: 13px; padding: 8px 10px; }

/* ---- home frame: sidebar, header, banners ----------------------------------------------- */
QFrame[kit="sidebar"] { background: white; border: none; border-right: 1px solid #D3DEEF; }
QScrollArea[kit="navScroll"], QWidget[kit="navList"] { background: white; border: none; }
QLabel[kit="brandName"] { font-size: 15px; font-weight: 700; color: #0F172A; }
QLabel[kit="brandSub"] { font-size: 12px; color: #64748B; }
QLabel[kit="sidebarFoot"] { font-size: 12px; color: #64748B; background: white; border-top: 1px solid #E2E8F0; }
QLabel[kit="navHeading"] { font-size: 11px; font-weight: 600; color: #94A3B8; padding: 14px 10px 4px 10px; }
QPushButton[kit="navItem"] { background: transparent; color: #334155; border: none; border-radius: 6px;
  padding: 7px 10px; text-align: left; font-size: 13px; font-weight: 500; }
QPushButton[kit="navItem"]:hover { background: #F1F5F9; color: #0F172A; }
QPushButton[kit="navItem"][selected="true"] { background: #EFF6FF; color: #1D4ED8; font-weight: 600; }
QFrame[kit="homeHeader"] { background: white; border: none; border-bottom: 1px solid #D3DEEF; }
QLabel[kit="pageTitle"] { font-size: 18px; font-weight: 700; color: #0F172A; }
QFrame[kit="siteChip"] { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 13px; }
QLabel[kit="siteChipText"] { font-size: 12px; font-weight: 500; color: #334155; }
QPushButton[kit="userChip"] { background: transparent; border: none; border-radius: 8px; }
QPushButton[kit="userChip"]:hover { background: #F1F5F9; }
QLabel[kit="userName"] { font-size: 13px; font-weight: 600; color: #0F172A; }
QLabel[kit="userRole"] { font-size: 12px; color: #64748B; }
QFrame[kit="banner"] { border-radius: 8px; }
QFrame[kit="banner"][variant="amber"] { background: #FFFBEB; border: 1px solid #FCD34D; }
QFrame[kit="banner"][variant="blue"] { background: #EFF6FF; border: 1px solid #BFDBFE; }
QLabel[kit="bannerText"] { font-size: 13px; }
QLabel[kit="bannerText"][variant="amber"] { color: #78350F; }
QLabel[kit="bannerText"][variant="blue"] { color: #1E3A8A; }

/* ---- date picker ---------------------------------------------------------------------- */
QCalendarWidget QWidget#qt_calendar_navigationbar { background: white; }
QCalendarWidget QToolButton { background: transparent; color: #0F172A; border: none; border-radius: 6px;
  font-size: 14px; font-weight: 600; padding: 4px 8px; }
QCalendarWidget QToolButton:hover { background: #F1F5F9; }
QCalendarWidget QToolButton#qt_calendar_prevmonth, QCalendarWidget QToolButton#qt_calendar_nextmonth {
  qproperty-icon: none; qproperty-toolButtonStyle: TextOnly; font-size: 18px; font-weight: 400; color: #475569; min-width: 28px; }
QCalendarWidget QToolButton#qt_calendar_prevmonth { qproperty-text: "‹"; }
QCalendarWidget QToolButton#qt_calendar_nextmonth { qproperty-text: "›"; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }
QCalendarWidget QMenu { background: white; border: 1px solid #D3DEEF; font-size: 13px; }
QCalendarWidget QMenu::item { padding: 4px 16px; }
QCalendarWidget QMenu::item:selected { background: #EFF6FF; color: #1D4ED8; }
QCalendarWidget QSpinBox { background: white; border: 1px solid #CBD5E1; border-radius: 4px; font-size: 14px;
  selection-background-color: #BFDBFE; selection-color: #0F172A; }
QCalendarWidget QAbstractItemView { background: white; font-size: 13px; outline: none;
  selection-background-color: #1D4ED8; selection-color: white; }
QCalendarWidget QAbstractItemView:disabled { color: #CBD5E1; }

/* ---- text roles (look.h) ---------------------------------------------------------------- */
QLabel[kit="cardTitle"] { font-size: 16px; font-weight: 600; }
QLabel[kit="listTitle"] { font-size: 15px; font-weight: 600; }
QLabel[kit="nameTitle"] { font-size: 18px; font-weight: 600; }
QLabel[kit="body"] { font-size: 14px; }
QLabel[kit="value"] { font-size: 13px; font-weight: 500; }
QLabel[kit="warn"] { color: #B45309; font-size: 13px; }
QLabel[kit="hint"] { color: #64748B; font-size: 13px; }
QLabel[kit="note"] { color: #64748B; font-size: 12px; }
QLabel[kit="faint"] { color: #94A3B8; font-size: 12px; }
QLabel[kit="noteLink"] { color: #1D4ED8; font-size: 12px; }
QFrame[kit="ledgerPanel"] { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 8px; }
QLabel[kit="runningTotal"] { color: #4338CA; background: #EEF2FF; border: 1px solid #C7D2FE; border-radius: 8px;
  padding: 8px 12px; font-size: 13px; font-weight: 600; }
QLabel[kit="runningTotal"][over="true"] { color: #DC2626; background: #FEF2F2; border-color: #FECACA; }
QLabel[kit="confidential"] { color: #64748B; font-size: 12px; font-style: italic; }
QLabel[kit="caption"] { color: #64748B; font-size: 12px; font-weight: 500; }
QLabel[kit="errText"] { color: #DC2626; font-size: 13px; margin-bottom: 6px; }
QLabel[kit="success"] { color: #166534; background: #F0FDF4; border: 1px solid #BBF7D0; border-radius: 6px;
  padding: 8px 10px; font-size: 13px; }
QFrame[kit="rule"] { background: #E2E8F0; border: none; }
QLabel[kit="notice"] { border-radius: 6px; font-size: 13px; margin-bottom: 12px; }
QLabel[kit="notice"][variant="success"] { background: #F0FDF4; border: 1px solid #BBF7D0; color: #166534; }
QLabel[kit="notice"][variant="warning"] { background: #FFFBEB; border: 1px solid #FDE68A; color: #92400E; }
QLabel[kit="notice"][variant="info"] { background: #EFF6FF; border: 1px solid #BFDBFE; color: #1E3A8A; }

/* ---- sign-in: the brand panel, the code field, the clinic list -------------------------- */
QWidget[kit="brandPanel"] QLabel { color: white; background: transparent; }
QWidget[kit="brandPanel"] QLabel#brandTagline { color: #DBEAFE; font-size: 15px; }
QWidget[kit="brandPanel"] QLabel#brandAbout { color: #E0E7FF; font-size: 14px; }
QWidget[kit="brandPanel"] QLabel#brandFeature { color: white; font-size: 14px; }
QWidget[kit="brandPanel"] QLabel#brandFoot { color: #BFDBFE; font-size: 12px; }
QLabel[kit="statusDot"] { border-radius: 4px; background: #FBBF24; }
QLabel[kit="statusDot"][online="true"] { background: #4ADE80; }
QLineEdit[kit="codeField"] { background: white; border: 1px solid #CBD5E1; border-radius: 6px; padding: 4px 8px; }
QLineEdit[kit="codeField"]:focus { border: 1px solid #1D4ED8; }
QWidget[kit="siteList"] QFrame#siteRow { background: white; border: 1px solid #D3DEEF; border-radius: 8px; }
QWidget[kit="siteList"] QFrame#siteRow:hover { border-color: #93C5FD; }
QWidget[kit="siteList"] QFrame#siteRow[selected="true"] { background: #EFF6FF; border: 1px solid #1D4ED8; }
QWidget[kit="siteList"] QLabel#siteName { font-size: 14px; font-weight: 600; color: #0F172A; }
QWidget[kit="siteList"] QLabel#siteRemembered { font-size: 12px; color: #1D4ED8; }

/* ---- help: the topic list and the guide ------------------------------------------------- */
QWidget[kit="topicList"] QPushButton { text-align: left; border: none; border-radius: 6px; padding: 8px 10px;
  font-size: 13px; color: #334155; background: transparent; }
QWidget[kit="topicList"] QPushButton:hover { background: #F1F5F9; }
QWidget[kit="topicList"] QPushButton[selected="true"] { background: #EFF6FF; color: #1D4ED8; font-weight: 600; }
QWidget[kit="topicList"] QLabel { color: #94A3B8; font-size: 11px; font-weight: 600; letter-spacing: 0.5px;
  padding: 6px 10px 2px 10px; }
QTextBrowser[kit="guide"] { background: white; font-size: 14px; }

/* ---- start-up splash -------------------------------------------------------------------- */
QWidget[kit="splash"] { background: #F4F7FB; }
QFrame[kit="splashCard"] { background: white; border: 1px solid #D3DEEF; border-radius: 10px; }
QFrame[kit="splashCard"] QLabel { border: none; }
QLabel[kit="splashTitle"] { color: #0B5CAD; }
QLabel[kit="splashSubtitle"] { color: #5B6B80; }
QLabel[kit="splashStatus"] { color: #2B3A4F; }
QLabel[kit="splashStatus"][failed="true"] { font-weight: bold; }
QLabel[kit="splashError"] { color: #B3261E; }
QLabel[kit="splashCopied"] { color: #1E7B34; }
QProgressBar[kit="splashProgress"] { background: #E6ECF5; border: none; border-radius: 3px; }
QProgressBar[kit="splashProgress"]::chunk { background: #0B5CAD; border-radius: 3px; }
QPushButton[kit="splashPrimary"] { background: #0B5CAD; color: white; border: none; border-radius: 6px; padding: 8px 18px; }
QPushButton[kit="splashPrimary"]:hover { background: #094C8F; }
QPushButton[kit="splashSecondary"] { background: white; color: #0B5CAD; border: 1px solid #0B5CAD; border-radius: 6px;
  padding: 8px 18px; }

/* ---- small controls (small_controls.h) ------------------------------------------------- */
QProgressBar[kit="thinProgress"] { background: #E2E8F0; border: none; border-radius: 2px; }
QProgressBar[kit="thinProgress"]::chunk { background: #1D4ED8; border-radius: 2px; }
QLabel[kit="counter"] { color: #64748B; font-size: 12px; }
QLabel[kit="counter"][over="true"] { color: #DC2626; font-weight: 600; }
QCheckBox[kit="tick"] { font-size: 14px; }
QPushButton[kit="collapsibleHead"] { background: transparent; border: none; border-radius: 6px; padding: 6px 8px 6px 4px;
  text-align: left; font-size: 14px; font-weight: 600; color: #0F172A; }
QPushButton[kit="collapsibleHead"]:hover { background: #F1F5F9; }
QPushButton[kit="selectChip"] { background: white; color: #334155; border: 1px solid #D3DEEF; border-radius: 14px;
  padding: 5px 14px; font-size: 13px; font-weight: 500; min-height: 16px; }
QPushButton[kit="selectChip"]:hover { background: #F8FAFC; border-color: #94A3B8; }
QPushButton[kit="selectChip"]:checked { background: #EFF6FF; color: #1D4ED8; border: 1px solid #1D4ED8; }
QPushButton[kit="selectChip"][tone="warn"]:!checked { color: #B45309; }
QPushButton[kit="selectChip"][tone="pink"]:checked { background: #DB2777; color: white; border: 1px solid #DB2777; }
QPushButton[kit="selectChip"]:disabled { background: #F1F5F9; color: #94A3B8; border-color: #E2E8F0; }
QTimeEdit[kit="timePicker"] { font-size: 20px; padding: 4px 8px; }

/* ---- the focus ring: every control the keyboard reaches shows it -------------------------- */
QLineEdit[kit="field"]:focus, QPlainTextEdit[kit="field"]:focus, QComboBox[kit="dd"]:focus {
  border: 2px solid #1D4ED8; padding: 4px 7px; }
QPlainTextEdit[kit="field"]:focus { padding: 2px 3px; }
QComboBox[kit="dd"]:focus { padding-right: 27px; }
QLineEdit[kit="codeField"]:focus { border: 2px solid #1D4ED8; padding: 3px 7px; }
QPushButton[kit="btn"]:focus { border: 2px solid #1D4ED8; padding: 6px 15px; }
QPushButton[kit="btn"][variant="primary"]:focus, QPushButton[kit="btn"][variant="danger"]:focus {
  border: 2px solid #0F172A; }
QPushButton[kit="link"]:focus { border: 2px solid #1D4ED8; border-radius: 3px; }
QPushButton[kit="chip"]:focus { border: 2px solid #1D4ED8; padding: 2px 11px; }
QPushButton[kit="selectChip"]:focus { border: 2px solid #1D4ED8; padding: 4px 13px; }
QPushButton[kit="tab"]:focus { border: 2px solid #0F172A; border-radius: 4px; padding: 6px 10px; }
QPushButton[kit="tab"][selected="true"]:focus { border-bottom: 2px solid #1D4ED8; }
QPushButton[kit="navItem"]:focus { border: 2px solid #1D4ED8; padding: 5px 8px; }
QPushButton[kit="userChip"]:focus { border: 2px solid #1D4ED8; }
QPushButton[kit="collapsibleHead"]:focus { border: 2px solid #1D4ED8; padding: 4px 6px 4px 2px; }
QWidget[kit="topicList"] QPushButton:focus { border: 2px solid #1D4ED8; padding: 6px 8px; }
QPushButton[kit="splashPrimary"]:focus { border: 2px solid #0F172A; padding: 6px 16px; }
QPushButton[kit="splashSecondary"]:focus { border: 2px solid #0B5CAD; padding: 7px 17px; }
QFrame[kit="listRow"]:focus { border-left: 3px solid #1D4ED8; }
QWidget[kit="siteList"] QFrame#siteRow:focus { border: 2px solid #1D4ED8; }
QCheckBox[kit="tick"]:focus { border: 2px solid #1D4ED8; border-radius: 4px; }

/* ---- scroll bars: thin and quiet -------------------------------------------------------- */
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #CBD5E1; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: #94A3B8; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: #CBD5E1; border-radius: 3px; min-width: 32px; }
QScrollBar::handle:horizontal:hover { background: #94A3B8; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)CSS");
    // Converted on each call and not kept, because the static text holds the designed pixels and
    // the scale may have changed since. Fields and buttons are given a min-height and no fixed
    // height, so they can grow with larger text. Each call searches the whole sheet, so fetch it
    // when the scale changes, not for each widget.
    return inPoints(sheet);
}

// The cut goes by the comments that open the sections, so those comments count as code. A comment
// inside a section must not open with the same four dashes, or the cut could end there. A rule the
// splash needs has to stand in one of the two parts taken over.
QString startSheet()
{
    // The rules before the first section (what every widget inherits) and the splash's section,
    // cut from the one sheet so the two can never disagree.
    static const QString start = [] {
        // Taken once, at the first call, with the scale of that moment; a later change of scale
        // does not alter the kept text. In the parts cut out only the QToolTip rule has a font
        // size, so that is all the scale touches. The positions below are sought in this converted
        // text, as the conversion shifts them against the raw one.
        const QString sheet = styleSheet();
        // The opening that the section headers share. The dashes alone would not do, because a
        // header also ends in a row of them followed by a space.
        const QString section = QStringLiteral("/* ---- ");
        // Everything before this position is taken over, so a rule added above the first section
        // reaches the splash as well.
        const qsizetype firstSection = sheet.indexOf(section);
        // Found by its title: renaming the section in the sheet means renaming it here.
        const qsizetype splash = sheet.indexOf(section + QStringLiteral("start-up splash"));
        // Starts past the opening of the splash's own header, which would otherwise be found again
        // and leave an empty cut. Another section has to follow the splash's, as its header marks
        // the end.
        const qsizetype afterSplash = sheet.indexOf(section, splash + section.size());
        // Holds the sheet to the order the cut relies on: some rules before the first section, the
        // splash not first, and a section after it. indexOf answers -1 for a header it does not
        // find, which fails here too. Release builds leave the check out, so run a debug build
        // after moving or renaming sections.
        Q_ASSERT(firstSection > 0 && splash > firstSection && afterSplash > splash);
        // left stops before the first header; mid takes the splash section with its header and
        // stops before the next one. With headers at 100, 900 and 1500 that makes the characters 0
        // to 99 and 900 to 1499.
        return sheet.left(firstSection) + sheet.mid(splash, afterSplash - splash);
    }();
    return start;
}

} // namespace KitStyle

namespace {
// Before any widget is made, in the program and in every test program alike.
void applyKitFontsAtStart() { KitStyle::applyFonts(); }
} // namespace
// Qt calls the registered function while it constructs the application object, so no main has to
// make the call. The macro defines a static object and therefore stands at file level, outside any
// function. The hook runs for console programs as well, which is why applyFonts checks the kind of
// application itself.
Q_COREAPP_STARTUP_FUNCTION(applyKitFontsAtStart)
