// A query encoded as an HTML form sends it: a blank goes out as "+", and a "+" of the text as
// "%2B" (Query::encoded() writes a blank as "%20"). For the backends' reads that take form-encoded
// filters, whose addresses are also compared as text (the network command centre's cache).
#pragma once

#include "core/api/api_path.h"

#include <QByteArray>
#include <QString>

// One key or value, form-encoded.
QByteArray formEncodePart(const QString &text);
// "key=value&…", each key and value form-encoded; empty for an empty query.
QByteArray formEncoded(const Query &query);
