// Home-care visits: schedule one at the patient's home and carry each through its steps.
#pragma once

#include "screens/theatre/specialty_tab.h"

#include <QDateTime>

#include <optional>

class TextField;

class SpecialtyHomeCare : public SpecialtyTab
{
    Q_OBJECT
public:
    SpecialtyHomeCare(SpecialtyScreen *page, json::object patient, QWidget *parent = nullptr);
    // The status buttons a visit shows: "Start", "Arrived", "Complete", "Cancel".
    static QStringList actionsFor(const QString &status);
    static QString visitLine(const json::object &visit);
    // The completion body: the first answer in vitals, findings and care given, the second as follow-up.
    static json::object completeBody(const QString &findings, const QString &followUp);
    static json::object scheduleBody(const QString &pid, const QDateTime &when, const QString &address, const QString &reason);

    const Records &visits() const { return m_visits; }
    const std::optional<QDateTime> &when() const { return m_when; }
    QCoro::Task<void> _load() override;
    QCoro::Task<void> pickWhen();
    QCoro::Task<void> schedule();
    QCoro::Task<void> act(QString id, QString action, json::object extra = {});
    QCoro::Task<void> cancelVisit(QString id);
    QCoro::Task<void> completeVisit(QString id);

protected:
    void writingChanged() override { rebuild(); }

private:
    void rebuild();
    Records m_visits;
    std::optional<QDateTime> m_when;
    TextField *m_address;
    TextField *m_reason;
};
