// The one way screens read JSON: a view that points into a reply and never copies it.
//
//     const J reply(object);
//     if (reply["settings"]["featureFlags"]["radiologyEnabled"].flag()) …
//     for (const json::object &visit : reply["data"].objects()) …
//     const Money total = J(invoice)["totalAmount"].money();
//
// Looking up a key of something that is not an object, or a key that is missing, gives an absent
// view; every reader answers for absent, null and wrong kinds by the readers' rules (an empty
// text, 0, false, no date), so a chain of lookups never needs a check in between. A view is only
// valid while the value it points into lives: keep views in locals, never across an await.
#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <iterator>
#include <optional>
#include <string_view>

class Money;

class J
{
public:
    // Absent.
    J() = default;
    J(const json::value *value) : m_value(value) {}
    J(const json::value &value) : m_value(&value) {}
    J(const json::object &object) : m_object(&object) {}
    // A view of a temporary would point at nothing by the next statement.
    J(json::value &&) = delete;
    J(json::object &&) = delete;

    // ---- Lookups ----------------------------------------------------------------------------
    J operator[](std::string_view key) const;
    J operator[](const char *key) const { return (*this)[std::string_view(key)]; }
    J operator[](const QString &key) const;
    // The element at `index` of a list; absent when out of range or not a list.
    J at(std::size_t index) const;

    // ---- What it is ------------------------------------------------------------------------
    // Present and not null.
    bool has() const { return m_object || (m_value && !m_value->is_null()); }
    bool isNull() const { return m_value && m_value->is_null(); }
    bool isObject() const { return m_object || (m_value && m_value->is_object()); }
    bool isList() const { return m_value && m_value->is_array(); }
    bool isString() const { return m_value && m_value->is_string(); }
    bool isNumber() const { return m_value && m_value->is_number(); }
    bool isBool() const { return m_value && m_value->is_bool(); }
    // True only for the JSON value false (a flag that is known to be off).
    bool isFalse() const { return m_value && m_value->is_bool() && !m_value->get_bool(); }
    // The value pointed at; null when absent (a view of an object has no json::value).
    const json::value *value() const { return m_value; }

    // ---- Readers (the kit's readers' rules) ---------------------------------------------------
    // A string as itself, a number as written (12, 12.5, 12.0), "true"/"false", "" for null and
    // absent, objects and lists as compact JSON.
    QString str() const;
    // The text parsed as a decimal number (surrounding blanks allowed); 0 when it does not parse
    // ("1,234", true, null and absent give 0). For counts and measures, never for money.
    double num() const;
    // Money read exactly from the value's decimal text by the same rule as num().
    Money money() const;
    // The text as an ISO-8601 date or date-time in local time; none when it is not one.
    std::optional<QDateTime> date() const;
    // True only for the JSON value true ("true", 1 and absent are false).
    bool flag() const { return m_value && m_value->is_bool() && m_value->get_bool(); }
    // The object, or one shared empty object when this is no object.
    const json::object &object() const;
    // Element count of a list (0 when no list); member count of an object.
    std::size_t size() const;

    // The object elements of a list, in order, without copying; nothing when this is no list.
    class Objects
    {
    public:
        class iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = json::object;
            using difference_type = std::ptrdiff_t;
            using pointer = const json::object *;
            using reference = const json::object &;

            iterator() = default;
            iterator(const json::value *at, const json::value *end) : m_at(at), m_end(end) { skip(); }
            reference operator*() const { return m_at->get_object(); }
            pointer operator->() const { return &m_at->get_object(); }
            iterator &operator++()
            {
                ++m_at;
                skip();
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator &other) const { return m_at == other.m_at; }

        private:
            void skip()
            {
                while (m_at != m_end && !m_at->is_object())
                    ++m_at;
            }
            const json::value *m_at = nullptr;
            const json::value *m_end = nullptr;
        };

        Objects() = default;
        Objects(const json::value *first, const json::value *last) : m_first(first), m_last(last) {}
        iterator begin() const { return iterator(m_first, m_last); }
        iterator end() const { return iterator(m_last, m_last); }
        bool empty() const { return begin() == end(); }
        std::size_t count() const { return std::size_t(std::distance(begin(), end())); }

    private:
        const json::value *m_first = nullptr;
        const json::value *m_last = nullptr;
    };
    Objects objects() const;

private:
    const json::value *m_value = nullptr;
    const json::object *m_object = nullptr; // set instead of m_value for a view of an object
};
