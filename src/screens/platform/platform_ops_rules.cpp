// The rules of the console's own operations, without widgets (platform_actions.h).
#include "screens/platform/platform_actions.h"

#include "core/json_view.h"
#include "core/role_catalogue.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace platform_ops {

namespace {

const QString kSuperAdmin = QStringLiteral("PLATFORM_SUPER_ADMIN");

// A value's text form in the plain-text dialogs: text unchanged, numbers in decimal, true and false.
QString scalarText(const json::value &value)
{
    if (value.is_null())
        return QStringLiteral("null");
    return J(value).str();
}

} // namespace

qint64 hospitalCount(const json::object &hospital, const QString &key)
{
    return qint64(J(hospital)[key].num());
}

// The labels keep one order: Manage, Documents, Rename, Listing, Move data, Delete. Manage, Rename
// and Listing do not depend on the role; the other three need a super admin.
QStringList hospitalButtonLabels(const json::object &hospital, bool superAdmin)
{
    QStringList labels{QStringLiteral("Manage")};
    if (superAdmin)
        labels << QStringLiteral("Documents");
    labels << QStringLiteral("Rename") << QStringLiteral("Listing");
    // One count above zero is enough: with 0 patients, 1 site and 0 users a super admin still gets
    // Move data, and so all six labels.
    const bool holdsData = hospitalCount(hospital, QStringLiteral("patients")) > 0
                           || hospitalCount(hospital, QStringLiteral("sites")) > 0
                           || hospitalCount(hospital, QStringLiteral("users")) > 0;
    if (superAdmin && holdsData)
        labels << QStringLiteral("Move data");
    if (superAdmin)
        labels << QStringLiteral("Delete");
    return labels;
}

// Pairs of id and name, in the order of `all`. The hospital itself is left out by its id, not by
// its name, and test hospitals are never a target.
QList<QPair<QString, QString>> moveTargets(const json::object &hospital, const Records &all)
{
    const QString self = J(hospital)["id"].str();
    QList<QPair<QString, QString>> targets;
    for (const json::object &other : all) {
        const J o(other);
        if (o["id"].str() == self || o["isTest"].flag())
            continue;
        targets << qMakePair(o["id"].str(), o["name"].str());
    }
    return targets;
}

// Letter case and the space around the typed text do not count: " north clinic " confirms "North
// Clinic".
bool confirmsName(const QString &typed, const QString &name)
{
    return typed.trimmed().toLower() == name.toLower();
}

bool isEmailLike(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

bool newHospitalReady(const NewHospitalForm &form)
{
    return form.name.trimmed().size() >= 2 && !form.firstName.trimmed().isEmpty() && !form.lastName.trimmed().isEmpty()
           && isEmailLike(form.email.trimmed());
}

// Trims the fields just as newHospitalReady does, so the values that were checked are the values
// sent. It checks nothing itself.
json::object newHospitalBody(const NewHospitalForm &form)
{
    return jobject({{"organisationName", form.name.trimmed()},
                    {"adminFirstName", form.firstName.trimmed()},
                    {"adminLastName", form.lastName.trimmed()},
                    {"adminEmail", form.email.trimmed()}});
}

QString hospitalCreatedText(const json::object &reply)
{
    // A failed email does not undo the creation, so this text too begins by saying that the
    // hospital was created.
    if (J(reply)["emailStatus"].str() == QLatin1String("FAILED"))
        return QStringLiteral("Hospital created, but the welcome email could not be sent. Resend it from the hospital's staff page.");
    return QStringLiteral("Hospital created");
}

bool stepUpCodeReady(const QString &typed, bool recovery)
{
    const QString code = typed.trimmed();
    // A recovery code is judged by its length alone, six characters or more after trimming; only
    // an authenticator code must be exactly six digits.
    if (recovery)
        return code.size() >= 6;
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(code).hasMatch();
}

json::object stepUpBody(const QString &typed, bool recovery)
{
    json::object body;
    // The kind of code is told by the field's name alone. The text is trimmed as in
    // stepUpCodeReady, so a pasted space does not reach the request.
    body[recovery ? "recoveryCode" : "token"] = json::value_from(typed.trimmed());
    return body;
}

// How long a confirmation may be relied on here, ending 15 seconds before the stated expiry. A
// fraction is dropped first: 300.9 gives 285, and a reply without the field gives 600 - 15 = 585.
// A stated time below 15 gives a negative number.
qint64 stepUpSeconds(const json::object &reply)
{
    const J seconds = J(reply)["expiresInSeconds"];
    const double valid = seconds.has() ? std::trunc(seconds.num()) : 600.0;
    return qint64(valid) - 15;
}

QString stepUpRefusedText(const QString &message)
{
    // The words are looked for inside the message, case-sensitively, and in this order: a message
    // holding both gets the enrolment text.
    if (message.contains(QLatin1String("ENROLMENT")))
        return QStringLiteral("Set up an authenticator on the website first (Users page).");
    if (message.contains(QLatin1String("LOCKED")))
        return QStringLiteral("Too many wrong codes. Wait 15 minutes.");
    return QStringLiteral("That code was not accepted. ") + message;
}

// Calls itself for nested values, two more spaces of indent at each level, and returns its lines
// without a final line break so that the caller can join them. {"a":{"b":1},"c":null} gives three
// lines: "a:", "  b: 1" and "c: —".
QString pretty(const json::value &value, int indent)
{
    const QString pad = QString(QStringLiteral("  ")).repeated(indent);
    QStringList lines;
    if (value.is_object()) {
        for (const auto &entry : value.get_object()) {
            // The key is a view with a length, not a terminated string, so its size has to go with
            // the pointer.
            const QString key = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
            const json::value &v = entry.value();
            if (v.is_object() || v.is_array())
                lines << pad + key + QStringLiteral(":\n") + pretty(v, indent + 1);
            else
                lines << pad + key + QStringLiteral(": ") + (v.is_null() ? QStringLiteral("—") : scalarText(v));
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (value.is_array()) {
        // A null in a list is written as "- null", unlike a null field of an object, which gets a
        // dash.
        for (const json::value &v : value.get_array()) {
            if (v.is_object() || v.is_array())
                lines << pad + QStringLiteral("-\n") + pretty(v, indent + 1);
            else
                lines << pad + QStringLiteral("- ") + scalarText(v);
        }
        return lines.join(QLatin1Char('\n'));
    }
    return pad + scalarText(value);
}

// Turns a role's "perms" into flags by module key, in the order view, create, edit, delete that
// setFlag and permissionsBody count on.
PermissionMap permissionMap(const json::object &role)
{
    PermissionMap map;
    for (const json::object &p : J(role)["perms"].objects()) {
        const J perm(p);
        const QString feature = perm["feature"].str();
        if (!roles::isModuleKey(feature))
            continue; // shown nowhere and saved nowhere
        map.insert(feature, Flags{perm["canView"].flag(), perm["canCreate"].flag(), perm["canEdit"].flag(), perm["canDelete"].flag()});
    }
    // Modules the role says nothing about get four false flags, so "not mentioned" and "nothing
    // allowed" become the same entry.
    for (const roles::PermissionModule &module : roles::permissionModules())
        if (!map.contains(module.key))
            map.insert(module.key, Flags{false, false, false, false});
    return map;
}

// Keeps one rule: no add, edit or delete without view. Index 0 is view, 1 to 3 are the others; any
// other index changes nothing.
void setFlag(Flags &flags, int index, bool on)
{
    if (index < 0 || index > 3)
        return;
    flags[std::size_t(index)] = on;
    // Taking view away clears all four; granting another flag grants view too. From all false,
    // index 2 on gives {true, false, true, false}; index 0 off then gives all false again. Taking
    // away one of the others leaves view as it is.
    if (index == 0 && !on)
        flags = Flags{false, false, false, false};
    else if (index > 0 && on)
        flags[0] = true;
}

// Lists every module of the catalogue in the catalogue's order, whatever the map holds. Two maps
// with equal flags therefore give equal arrays, which PlatformActions::save relies on when it
// compares.
json::array permissionsBody(const PermissionMap &map)
{
    json::array list;
    for (const roles::PermissionModule &module : roles::permissionModules()) {
        const Flags flags = map.value(module.key, Flags{false, false, false, false});
        list.push_back(jobject({{"feature", module.key},
                                {"canView", flags[0]},
                                {"canCreate", flags[1]},
                                {"canEdit", flags[2]},
                                {"canDelete", flags[3]}}));
    }
    return list;
}

// The password is measured as typed, spaces included, because adminBody sends it untrimmed; the
// other fields are measured after trimming.
bool ready(const AdminForm &form)
{
    return form.firstName.trimmed().size() >= 2 && form.lastName.trimmed().size() >= 2 && isEmailLike(form.email.trimmed())
           && form.password.size() >= 12;
}

json::object adminBody(const AdminForm &form)
{
    json::object authorisation;
    // A blank note is left out, but "authorisation" itself is still sent, then as an empty object.
    if (const QString note = form.note.trimmed(); !note.isEmpty())
        authorisation["note"] = json::value_from(note);
    json::object body = jobject({{"firstName", form.firstName.trimmed()},
                                 {"lastName", form.lastName.trimmed()},
                                 {"email", form.email.trimmed()},
                                 {"role", form.role},
                                 {"password", form.password}});
    body["authorisation"] = std::move(authorisation);
    return body;
}

QString adminRefusedText(const QString &message)
{
    if (message.contains(QLatin1String("PASSWORD_CHANGE_REQUIRED")))
        return QStringLiteral("Change your own temporary password first, then try again.");
    return message;
}

// Sixteen drawn characters and a fixed digit, 17 in all; the digit at the end makes sure that
// there is at least one. The alphabet has no I, O, i, l, o, 0 or 1, which are easily misread.
QString tempPassword()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
    QString password;
    password.reserve(17);
    // A draw at or above the last whole run of 55 is drawn again, so every letter is as likely
    // (scaling a 32-bit draw down would favour some).
    const quint32 size = quint32(alphabet.size());
    // For 55 characters this is 78090314 * 55 = 4294967270, so only the 26 highest draws are
    // repeated. The shift needs 64 bits, as 2^32 does not fit in 32.
    const quint32 limit = quint32((quint64(1) << 32) / size * size);
    QRandomGenerator *secure = QRandomGenerator::system();
    while (password.size() < 16) {
        const quint32 draw = secure->generate();
        // A limit of 0 would mean that the size divides 2^32 exactly: the product is then 2^32
        // itself and is cut to 0, and no draw needs repeating.
        if (limit != 0 && draw >= limit)
            continue;
        password += alphabet.at(qsizetype(draw % size));
    }
    password += QLatin1Char('7');
    return password;
}

bool isSuperAdmin(const QString &role)
{
    return role == kSuperAdmin;
}

} // namespace platform_ops
