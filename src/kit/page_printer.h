// Puts an HTML page on paper the way a browser prints it:
// - a CSS pixel is 1/96 inch on paper whatever the printer's resolution, and text with no size of
//   its own is 16 px, a browser's default;
// - the page's own `@page` rule gives its paper size, orientation and margins;
// - a table's header row repeats at the top of every page the table runs onto (a first row of
//   header cells counts as a header even without `thead`), a row is never split between pages
//   while it fits on one, and a table never starts with its header alone at the foot of a page;
// - a heading, and a line that introduces a table, stays on the page of what follows it;
// - words stay whole: a column is never narrower than its longest word; a table wider than the
//   page turns the page to landscape (unless the page fixes its orientation) and, when even that
//   is too narrow, is scaled down to the page width, no further than keeps the smallest text
//   readable; only what still does not fit breaks inside long words, at a printed hyphen (inside
//   any word as the very last resort). Nothing is ever cut at the page's edge;
// - a page that names no font prints in the program's own (KitStyle::uiFamily).
// Screens and the host's print service both print through here, so the PDF a test reads back is
// the one a printer gets.
#pragma once

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace PagePrinter {

// A4 portrait with 2 cm margins: the paper of a page that names none.
QPageLayout defaultLayout();

// The paper the page asks for in its first `@page` rule (`size` as a named size — A3, A4, A5, B5,
// letter, legal — or one or two lengths, with portrait or landscape; `margin` with one to four
// lengths), the rest taken from `fallback`. A value a browser would reject is ignored.
QPageLayout requestedLayout(const QString &html, const QPageLayout &fallback = defaultLayout());

// The paper to offer for the page: what it asks for, turned to landscape when its content is
// wider than the portrait page and the page does not name its orientation.
QPageLayout suggestedLayout(const QString &html);

// Lays the page out for the device's current page layout and paints every page. False when the
// device could not be painted on (a printer that failed, a file that could not be written).
bool print(const QString &html, QPagedPaintDevice &device);

// Writes the page as a PDF file at its suggested paper; answers an empty text, or why it failed.
// The file is replaced only once the whole document has been written.
QString writePdf(const QString &html, const QString &pdfPath);

} // namespace PagePrinter
