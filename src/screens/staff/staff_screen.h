// The staff directory: every account with its role, state and the actions on it, filtered by
// site; the visiting doctors under it; the signed-in user's own password. The account actions are
// in staff_actions.cpp, the managed sites dialog in managed_sites.cpp.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class CardList;
class QComboBox;
class QLabel;
class QVBoxLayout;

class StaffScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit StaffScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~StaffScreen() override;

    // The home header's "Add User".
    QCoro::Task<void> add();
    QCoro::Task<void> _load();

    QCoro::Task<void> _toggle(json::object account);
    QCoro::Task<void> _changeRole(json::object account);
    QCoro::Task<void> _supervisor(json::object account);
    QCoro::Task<void> _specialty(json::object account);
    QCoro::Task<void> _managedSites(json::object account);
    QCoro::Task<void> _reset(json::object account);
    QCoro::Task<void> _delete(json::object account);
    QCoro::Task<void> _addVisiting();
    QCoro::Task<void> _mine();

    // The row's buttons, left to right, for an account.
    static QStringList rowButtons(const json::object &account);
    // Lower-case initials of the first two words of the trimmed name.
    static QString initials(const QString &fullName);
    // "1 staff member", "0 staff members".
    static QString countText(int n);
    // The codes offered by "Change role": the assignable ones, then the present one when it is not
    // among them.
    static QStringList roleChoices(const QString &present);
    // A role code in words as the role choices show it ("Lab Technician").
    static QString roleWords(const QString &code);
    static const QStringList &assignableRoles();

    std::optional<QString> message() const { return m_message; }
    int shownCount() const { return int(m_shown.size()); }

Q_SIGNALS:
    void loaded(); // a load has ended, well or not

private:
    void render();
    QString siteName(const QString &id) const;
    void setMessage(const std::optional<QString> &message);
    // Runs one write through attempt: its failure in the message bar; true when it was done.
    QCoro::Task<bool> write(Action send);

    SharedRecords m_staff = std::make_shared<const Records>();
    std::vector<int> m_shown;
    Records m_sites;
    Records m_visiting;
    QString m_siteFilter = QStringLiteral("all");
    std::optional<QString> m_message;
    LoadTicket m_staffLoads;
    BusyGuard m_writing; // one account write at a time: a double press sends one request

    MessageBar *m_messageBar;
    QComboBox *m_filter;
    QLabel *m_count;
    CardList *m_list;
    QLabel *m_visitingCount;
    QVBoxLayout *m_visitingList;
    QWidget *m_visitingBody = nullptr;
};
