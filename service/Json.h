#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// The JSON text of a value, compact, as bytes ready for an HTTP body.
std::string bytes(const QJsonObject& object);
std::string bytes(const QJsonArray& array);

// Parses a request body; none when it is not JSON at all.
std::optional<QJsonDocument> parse(const std::string& body);

// A database value as JSON: integers stay integers, integral reals become integers.
QJsonValue fromVariant(const QVariant& value);

// Whole number held by a JSON value (a number without fraction, or a text of digits).
std::optional<long long> wholeNumber(const QJsonValue& value);

// Identifier held by a JSON value, as text ("12" for 12, 12.0 or "12").
QString identifier(const QJsonValue& value);

// Streaming writer for large answers (the pull), where building a QJsonDocument would cost
// a tree of several hundred thousand objects.
class Writer final
{
public:
    Writer() { m_out.reserve(1 << 16); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void string(std::string_view text);
    void string(const QString& text);
    void integer(long long number);
    void boolean(bool on);
    void null();
    void variant(const QVariant& value);
    // A value already in JSON form.
    void raw(std::string_view jsonText);

    template <typename T> void field(std::string_view name, const T& value)
    {
        key(name);
        put(value);
    }

    std::string take() { return std::move(m_out); }
    std::size_t size() const { return m_out.size(); }

private:
    void put(const QString& value) { string(value); }
    void put(const char* value) { string(std::string_view(value)); }
    void put(std::string_view value) { string(value); }
    void put(long long value) { integer(value); }
    void put(int value) { integer(value); }
    void put(bool value) { boolean(value); }
    void put(const QVariant& value) { variant(value); }

    void separator();
    void escaped(std::string_view text);

    std::string m_out;
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

} // namespace json
