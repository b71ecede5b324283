// What the console operations' tests drive: a page standing in for the console (its section,
// role, current tab and reply, counting the reloads it is asked for), the operations it holds with
// a clock the test moves, and the fake backend behind it.
#pragma once

#include "core/api/api_extras.h"
#include "core/async.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_actions.h"
#include "screens/platform/platform_more.h"
#include "screens/platform/platform_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <optional>

namespace platformtest {

class TestPage : public QWidget, public WebKit, public PlatformHost
{
public:
    TestPage(DesktopApi *api, QString role, int section = 101, QString tab = QStringLiteral("Hospitals"))
        : WebKit(this, api), m_role(std::move(role)), m_section(section), m_tab(std::move(tab))
    {
        resize(1200, 800);
    }
    int sectionId() const override { return m_section; }
    QString role() const override { return m_role; }
    QString currentTabTitle() const override { return m_tab; }
    const std::optional<json::object> &reply() const override { return m_reply; }
    DesktopApi *desktopApi() const override { return api(); }
    WebKit &kit() override { return *this; }
    QWidget *page() override { return this; }
    QCoro::Task<void> _load() override
    {
        ++loads;
        co_return;
    }

    int loads = 0;
    std::optional<json::object> m_reply;

private:
    QString m_role;
    int m_section;
    QString m_tab;
};

// The backend, a signed-in client, the page and its operations; the clock reads `now`.
struct Fixture
{
    explicit Fixture(const QString &role = QStringLiteral("PLATFORM_SUPER_ADMIN"))
    {
        ApiExtras::headers.remove(QStringLiteral("x-mfa-step-up"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        page = std::make_unique<TestPage>(api.get(), role);
        page->show();
        actions = std::make_unique<PlatformActions>(*page, [this] { return now; });
        more = std::make_unique<PlatformMore>(*page);
    }
    ~Fixture()
    {
        more.reset();
        actions.reset();
        page.reset();
        ApiExtras::headers.remove(QStringLiteral("x-mfa-step-up"));
    }

    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<TestPage> page;
    std::unique_ptr<PlatformActions> actions;
    std::unique_ptr<PlatformMore> more;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
};

// A task started now and left running; its value once it has ended.
template<typename T>
std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        try {
            *into = co_await std::move(t);
        } catch (const ScreenClosed &) {
        }
    }(std::move(task), out);
    return out;
}
inline std::shared_ptr<std::optional<bool>> started(QCoro::Task<void> task)
{
    auto out = std::make_shared<std::optional<bool>>();
    [](QCoro::Task<void> t, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
        try {
            co_await std::move(t);
            *into = true;
        } catch (const ScreenClosed &) {
            *into = false;
        }
    }(std::move(task), out);
    return out;
}

inline QLineEdit *lineIn(QDialog *d, const QString &name)
{
    auto *f = d->findChild<TextField *>(name);
    return f ? f->lineEdit() : nullptr;
}

// Gives the step-up dialog a code and confirms it.
inline void confirmStepUp(const QString &code, bool recovery = false)
{
    QDialog *d = waitForDialog(QStringLiteral("Confirm it is you"));
    QVERIFY(d);
    if (recovery)
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("switchMode")));
    typeAsUser(lineIn(d, QStringLiteral("field:code")), code);
    QVERIFY(actionOf(d)->isEnabled());
    clickAsUser(actionOf(d));
}

inline json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

// Presses the button with these words among a row's or header's buttons; fails when none has them.
inline void press(const std::optional<CellButtons> &buttons, const QString &label)
{
    for (const CellButton &b : buttons.value_or(CellButtons()))
        if (b.text == label)
            return b.onPress();
    QFAIL(qPrintable(QStringLiteral("no button ") + label));
}

} // namespace platformtest
