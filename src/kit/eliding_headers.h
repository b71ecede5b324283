// Opt-in for a records table with more columns than room: a column of long text whose header may
// be cut with "…" (its whole text then shown as the header's tooltip), so the column can be
// narrower than its header. The column's text elides as always; dates and figures keep their
// width. Tables that do not opt in keep every header whole.
#pragma once

class RecordsTable;

// Lets `column`'s header elide. Call before the table's records are set.
void letHeaderElide(RecordsTable *table, int column);
bool headerElides(const RecordsTable *table, int column);
