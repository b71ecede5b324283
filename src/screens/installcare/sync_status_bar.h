// The strip under the home screen's header that sums up, in one sentence and a row of chips,
// whether this computer's records are in step with the central system; tapping it opens the
// synchronisation page. It holds no state and asks nothing: the home screen builds it anew from
// every status read.
#pragma once

#include "core/json.h"
#include "kit/tap_frame.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class OneLineLabel;

struct SyncSummary
{
    QString message;
    int level = 0; // 0 all well, 1 needs attention, 2 a problem
    QStringList chips;
};

class SyncStatusBar : public TapFrame
{
    Q_OBJECT
public:
    SyncStatusBar(const json::object &sync, bool online, std::function<void()> onTap, QWidget *parent = nullptr);

    // The strip's sentence, level and chips; `now` is the moment "Last synced" is told against.
    static SyncSummary summarise(const json::object &sync, bool online, const QDateTime &now);
    static SyncSummary summarise(const json::object &sync, bool online);
    // How long ago the last sync was: "just now", "<n> min ago", "<n> h ago", "<n> d ago", or
    // "never" when `lastSyncAt` is no date-time. Instants are compared: a time with a zone is
    // read in it, one without as local time.
    static QString _ago(const json::value *lastSyncAt, const QDateTime &now);

    const SyncSummary &summary() const { return m_summary; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SyncSummary m_summary;
};
