// One body in the mortuary: its admission and next of kin, the post-mortem requested and its
// findings recorded, and the release with its storage fee.
#pragma once

#include "screens/theatre/record_detail.h"

#include <functional>

class BodyDetail : public RecordDetail
{
    Q_OBJECT
public:
    BodyDetail(DesktopApi *api, json::object row, std::function<void()> back, std::function<QCoro::Task<void>()> changed,
               QWidget *parent = nullptr);

    // The actions a status offers ("Request PM", "PM Findings", "Release Body").
    static QStringList actionsFor(const QString &status);
    // The release's success text from its reply.
    static QString releasedText(const json::object &reply);

    const json::object &record() const { return m_record; }

    QCoro::Task<void> _load() override;
    QCoro::Task<void> _requestPm();
    QCoro::Task<void> _findings();
    QCoro::Task<void> _release();

protected:
    void resizeEvent(QResizeEvent *event) override;

    void rebuild() override;

private:
    bool m_wide = false;
};
