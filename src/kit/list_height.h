// A list inside a scrolling page grows with its rows up to a page's height and then scrolls its own
// rows. Grown to thousands of rows, the page would have Qt lay out and paint every one of them (a
// list of 10,000 cards took seconds to show); bounded, only the rows in sight are drawn.
//
//     auto *list = new CardList(spec, rows);
//     growUpTo(list);   // as tall as its cards, at most kListPageHeight; it follows its rows
#pragma once

class CardList;
class RecordsTable;

// The height a list stops growing at: most of a 1280×800 window under a page's heading and filters.
inline constexpr int kListPageHeight = 480;

// From now on, whenever its rows change, the list is as tall as its rows (frame included) up to
// `cap`, and scrolls beyond. For cards as wide as the list (not wrapping ones).
void growUpTo(CardList *list, int cap = kListPageHeight);
// The same for a table: it stops fitting every row (see RecordsTable::setFitToRows).
void growUpTo(RecordsTable *table, int cap = kListPageHeight);
