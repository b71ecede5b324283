// A button described for a painted cell: a records table's cell of several buttons paints these
// left to right and wraps them onto further lines when the cell is too narrow (no widget per row).
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

enum class Icon; // kit/icons.h

struct CellButton
{
    enum class Look
    {
        Outlined,
        Primary, // filled blue
        Danger,  // filled red
    };
    QString text;
    Look look = Look::Outlined;
    // Outlined: the text in this colour (and the border in it, faint), as the kit's btn colour.
    std::optional<QColor> color = std::nullopt;
    // An icon before the label.
    std::optional<Icon> icon = std::nullopt;
    // A disabled button is greyed and ignores presses.
    bool enabled = true;
    // Set: drawn as the kit's on/off switch (a track with its knob, blue and to the right when on)
    // with the text, if any, after it; a press calls onPress, which decides what turning it means.
    std::optional<bool> switchOn = std::nullopt;
    // Runs on the press; it may replace the table that painted it (it runs on a copy, last).
    std::function<void()> onPress;
};

using CellButtons = QList<CellButton>;
