// The visit workspace against the fake backend: a visit record to start from, the replies every
// workspace asks for on opening, and the workspace shown in a window of its own.
#pragma once

#include "screens/visits/visit_workspace.h"
#include "support/fake_backend.h"
#include "support/widget_lookup.h"

#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

inline json::value parse(const char *text) { return json::parse(text); }

// `base` with the fields of the JSON object `extra` written over it.
inline json::object withFields(json::object base, const char *extra)
{
    const json::value more = json::parse(extra);
    for (const auto &e : more.as_object())
        base[e.key()] = e.value();
    return base;
}

// Visit V1 of Grace Nakato (P1) at site S1, in consultation, with `extra`'s fields over it.
inline json::object visitWith(const char *extra)
{
    return withFields(json::parse(R"({"id": "V1", "visitCode": "VC-1", "patientId": "P1", "siteId": "S1", "status": "IN_CONSULT",
        "patient": {"id": "P1", "firstName": "Grace", "lastName": "Nakato"}})").as_object(),
                      extra);
}

// The shown button in `root` that reads `text`.
inline QPushButton *buttonIn(QWidget *root, const QString &text)
{
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}

struct VisitFixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<VisitWorkspace> ws;

    // The backend answers for `visit` and, empty, for what the workspace loads beside it.
    explicit VisitFixture(const json::object &visit)
    {
        backend.reply("GET", "/api/visits/V1", 200, visit);
        backend.reply("GET", "/api/prescription-items", 200, json::array{});
        backend.reply("GET", "/api/visits/V1/lab-orders", 200, json::array{});
        backend.reply("GET", "/api/radiology-orders", 200, json::array{});
        backend.reply("GET", "/api/patients/P1/visits", 200, json::array{});
        backend.reply("GET", "/api/group-accounts/by-patient/P1", 200, json::array{});
        backend.reply("GET", "/api/sites/S1/settings", 200, json::object{});
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }

    // The workspace of V1 for `role`, once the visit has loaded; `back` runs on its back action.
    void open(const QString &role = QStringLiteral("DOCTOR"), std::function<void()> back = [] {})
    {
        ws = std::make_unique<VisitWorkspace>(api.get(), QStringLiteral("V1"), role, std::move(back));
        ws->resize(1200, 900);
        ws->show();
        QTRY_VERIFY(!ws->visit().empty());
    }
};
