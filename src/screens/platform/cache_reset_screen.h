// "Cache & Reset": the backend's database statistics as tiles, and the two maintenance operations
// (clearing the server caches, database maintenance), each after a confirmation.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

class CacheResetScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit CacheResetScreen(DesktopApi *api, QWidget *parent = nullptr);

    // Fetches the statistics; run when the page opens and after each operation that succeeded.
    QCoro::Task<void> _load();
    // Asks for confirmation, then runs one maintenance operation.
    QCoro::Task<void> _act(QString title, QString path, QString successText, QString explanation);

    // The tiles' [label, value]: every top-level field whose value is a number, a boolean or a
    // text, in the reply's order, labelled with its key as it arrives.
    static QList<QPair<QString, QString>> statTiles(const json::object &stats);

private:
    void redraw();

    std::optional<json::object> m_stats;
    std::optional<QString> m_error;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_state = nullptr;
};
