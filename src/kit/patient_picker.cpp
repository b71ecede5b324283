/*
 * Turns the general search box into a patient chooser that remembers one picked record. The
 * constructor maps the picker's options onto the box's and routes a chosen offer to pick(), which
 * stores the record, may fill the field, calls the form back and may move the focus on. A later
 * edit of the field drops the stored record and tells the form. The helpers build the age and sex
 * line under each offer.
 */
#include "kit/patient_picker.h"

#include <QLineEdit>

namespace {

SearchBox::Options boxOptions(const PatientPicker::Options &options)
{
    SearchBox::Options box;
    box.hint = options.hint;
    box.minChars = 2;
    box.maxShown = options.maxShown;
    box.title = options.line ? options.line : [](const json::object &p) { return pname(p); };
    box.subtitle = [](const json::object &p) { return PatientPicker::facts(p, QDate::currentDate()); };
    box.busyText = options.busyText;
    box.emptyText = options.emptyText;
    box.inlineOffers = options.inlineOffers;
    box.showFailures = options.showFailures;
    return box;
}

QString firstText(const json::object &record, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString text = jtext(jf(record, key)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString ageText(const QString &born, const QDate &today)
{
    const std::optional<QDateTime> at = parseDate(born);
    if (!at || !today.isValid())
        return {};
    const QDate birth = at->date();
    if (birth > today)
        return {};
    // Calendar months, less one while the birth day is not yet reached this month: born 31
    // January, on 1 March gives 2 - 1 = 1 month.
    int months = (today.year() - birth.year()) * 12 + today.month() - birth.month();
    if (today.day() < birth.day())
        --months;
    if (months >= 12) {
        const int years = months / 12;
        return QString::number(years) + (years == 1 ? QStringLiteral(" year") : QStringLiteral(" years"));
    }
    return QString::number(months) + (months == 1 ? QStringLiteral(" month") : QStringLiteral(" months"));
}

QString sexText(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper == QLatin1String("F") || upper == QLatin1String("FEMALE"))
        return QStringLiteral("Female");
    if (upper == QLatin1String("M") || upper == QLatin1String("MALE"))
        return QStringLiteral("Male");
    return code;
}

} // namespace

PatientPicker::PatientPicker(Search search, Options options, QWidget *parent)
    : SearchBox(std::move(search), boxOptions(options), parent), m_focusNext(options.focusNextAfterPick),
      m_chosenText(std::move(options.chosenText))
{
    setOnChosen([this](const json::object &patient) { pick(patient); });
    // textEdited fires for the user's typing but not for text set by code, so pick() writing into
    // the field does not undo its own pick.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_picked)
            return;
        m_picked.reset();
        // Calls a copy, so a handler that replaces itself while running is not destroyed mid-call.
        if (auto onUnpicked = m_onUnpicked)
            onUnpicked();
    });
}

QString PatientPicker::facts(const json::object &patient, const QDate &today)
{
    QStringList parts;
    const QString age = ageText(firstText(patient, {"dob", "dateOfBirth"}), today);
    if (!age.isEmpty())
        parts << age;
    const QString sex = sexText(firstText(patient, {"sex", "gender"}));
    if (!sex.isEmpty())
        parts << sex;
    return parts.join(QStringLiteral(" · "));
}

void PatientPicker::pick(const json::object &patient)
{
    // Turns null if the callback deletes the picker. The record is stored before that call, so
    // picked() already answers it there.
    const QPointer<PatientPicker> self(this);
    m_picked = patient;
    if (m_chosenText)
        setText(m_chosenText(patient));
    if (auto onPicked = m_onPicked)
        onPicked(patient);
    // The callback may have closed the dialog or redrawn the form around the picker.
    if (self && m_focusNext && isVisible())
        focusNextField();
}
