// One home-visit request: its details, and the panel of the action chosen (accept with a time and
// a clinician, decline, change the time, keep it, cancel, note the payment).
#pragma once

#include "core/json.h"
#include "screens/theatre/home_visits_screen.h"

#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

class CountedField;
class QVBoxLayout;
class TextField;

// One request: its details, and the panel of the action chosen.
class HomeVisitDetail : public QWidget
{
    Q_OBJECT
public:
    HomeVisitDetail(HomeVisitsScreen *page, json::object record, QWidget *parent = nullptr);

    // The action buttons the record offers with no panel open.
    static QStringList buttonsFor(const json::object &record);

    const json::object &record() const { return m_record; }
    const QString &mode() const { return m_mode; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    const Records &clinicians() const { return m_clinicians; }
    const std::optional<QDateTime> &chosenTime() const { return m_time; }
    QString paymentState() const { return m_paymentState; }
    TextField *reasonInput() const;

    void openMode(const QString &mode);
    void setTime(const QDateTime &local);
    void setClinician(const QString &id);
    void setPaymentState(const QString &state);
    QCoro::Task<void> pick();
    // Runs one action: the POST, the page's reload, the re-read; only one at a time.
    QCoro::Task<void> _act(QString message, QString action, json::object body);
    QCoro::Task<void> confirm();

Q_SIGNALS:
    void done(const QString &message);

private:
    QCoro::Task<void> loadClinicians();
    void rebuild();
    QWidget *panel();
    bool confirmEnabled() const;

    QPointer<HomeVisitsScreen> m_page;
    json::object m_record;
    QString m_id;
    QString m_mode;
    std::optional<QString> m_error;
    bool m_busy = false;
    Records m_clinicians;
    std::optional<QDateTime> m_time;
    std::optional<QString> m_clinician;
    QString m_paymentState = QStringLiteral("NOT_COLLECTED");
    CountedField *m_reason;
    CountedField *m_note;
    QPointer<QPushButton> m_confirm;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};
