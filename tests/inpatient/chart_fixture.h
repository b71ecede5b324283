// The inpatient chart tests' fixture: a ward office of site S1 on the fake backend, its first
// reads answered, and one admission's chart opened in it. Before the screen goes, any dialog left
// open is closed and work in flight ends, so no coroutine of the screen is cut off half-way.
#pragma once

#include "core/api/desktop_api.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"
#include "support/signed_in_as.h"

#include <QApplication>
#include <QDialog>
#include <QtTest>

#include <memory>

namespace chartfixture {

inline json::value parse(const char *text) { return json::parse(text); }

inline void settleDown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
    QTest::qWait(300);
}

// The site, its (empty) wards, admissions and dashboard, and the chart's nursing notes.
inline void scriptSite(FakeBackend &backend)
{
    backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1","name":"Main"}]})"));
    backend.reply("GET", "/api/wards", 200, parse("[]"));
    backend.reply("GET", "/api/admissions", 200, parse("[]"));
    backend.reply("GET", "/api/inpatients/dashboard", 200, parse("{}"));
    backend.reply("GET", "/api/nursing-notes", 200, parse("[]"));
}

struct Chart
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<InpatientScreen> screen;
    QString role;
    int height;

    explicit Chart(QString userRole = QStringLiteral("NURSE"), int windowHeight = 900) : role(std::move(userRole)), height(windowHeight)
    {
        scriptSite(backend);
    }
    // Signed in, the api carries the role's recorded grants, as after a sign-in.
    void open(const char *admission, bool signedIn = false)
    {
        api = backend.makeApi();
        if (signedIn)
            signInAs(api.get(), role);
        screen = std::make_unique<InpatientScreen>(api.get(), QStringLiteral("S1"), role);
        screen->resize(1200, height);
        screen->show();
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/wards").isEmpty());
        screen->_open(parse(admission).as_object());
    }
    QWidget *w() const { return screen.get(); }
    ~Chart() { settleDown(); }
};

} // namespace chartfixture
