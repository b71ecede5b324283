#include "kit/count_tile.h"

#include "kit/plain_text.h"
#include "kit/tap_frame.h"

#include <QLabel>
#include <QVBoxLayout>

QFrame *countTile(const QString &label, const QString &value, bool badBorder, bool badValue, std::function<void()> onTap)
{
    const bool tappable = bool(onTap);
    auto *tile = new TapFrame(std::move(onTap));
    tile->setProperty("kit", "countTile");
    tile->setProperty("bad", badBorder);
    tile->setFixedWidth(170);
    if (!tappable)
        tile->unsetCursor(); // a tile that opens nothing does not look pressable
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(2);
    auto *valueText = plainLabel(value);
    valueText->setProperty("kit", "countValue");
    valueText->setProperty("bad", badValue);
    valueText->setObjectName(QStringLiteral("countValue"));
    auto *labelText = plainLabel(label);
    labelText->setProperty("kit", "note");
    labelText->setObjectName(QStringLiteral("countLabel"));
    labelText->setWordWrap(true);
    // In a wrapping row the tiles of a line are as tall as the tallest (a label that wraps): the
    // figures stay level at the top.
    tile->setProperty("fillsLine", true);
    valueText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(valueText);
    layout->addWidget(labelText, 1);
    return tile;
}
