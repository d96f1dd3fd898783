/*
 * Converts between Qt JSON values and HTTP bodies, and streams large JSON answers. bytes and parse
 * rest on QJsonDocument, while fromVariant, wholeNumber and identifier normalise database and
 * client values. Writer appends tokens to one string and places commas with a stack of
 * first-element flags and an after-key flag. Its callers must therefore close every container they
 * open and follow each key with exactly one value.
 */
#include "Json.h"

#include <cmath>

namespace json {

std::string bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string bytes(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<QJsonDocument> parse(const std::string& body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

QJsonValue fromVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Integral reals below 9e15 become integers, so 3.0 gives 3 while 2.5 and 1e16 stay reals;
        // 9e15 is under 2^53, so the cast is exact.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return QJsonValue(qint64(d));
        return QJsonValue(d);
    }
    case QMetaType::QByteArray:
        // Bytes are sent as base64 text, so the bytes "hi" become "aGk=".
        return QJsonValue(QString::fromUtf8(value.toByteArray().toBase64()));
    default:
        // Every other type, booleans included, becomes its QVariant text.
        return QJsonValue(value.toString());
    }
}

std::optional<long long> wholeNumber(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Fractions such as 12.5, infinities and magnitudes above 9e15 give none.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15)
            return std::nullopt;
        return (long long)d;
    }
    if (value.isString()) {
        bool ok = false;
        // A text must hold an integer, with spaces allowed around it: " 42 " gives 42, while "4.0"
        // gives none.
        const long long n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString identifier(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble()) {
        if (auto n = wholeNumber(value))
            return QString::number(*n);
        // A fractional number keeps QString::number's six significant digits, so 12.5 gives
        // "12.5".
        return QString::number(value.toDouble());
    }
    return {};
}

void Writer::separator()
{
    // The value that follows a key never takes a comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // Only containers track commas. At top level the stack is empty, so successive values are
    // written side by side. Inside a container, the first element clears the flag and each later
    // one is preceded by a comma: key a, 1, key b, 2 gives {"a":1,"b":2}.
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
    }
}

void Writer::beginObject()
{
    separator();
    m_out += '{';
    m_first.push_back(true);
}

void Writer::endObject()
{
    // No separator here: the closing brace follows the last element directly.
    m_out += '}';
    m_first.pop_back();
}

void Writer::beginArray()
{
    separator();
    m_out += '[';
    m_first.push_back(true);
}

void Writer::endArray()
{
    m_out += ']';
    m_first.pop_back();
}

void Writer::key(std::string_view name)
{
    separator();
    escaped(name);
    m_out += ':';
    m_afterKey = true;
}

void Writer::escaped(std::string_view text)
{
    static const char* hex = "0123456789abcdef";
    m_out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            m_out += "\\\"";
            break;
        case '\\':
            m_out += "\\\\";
            break;
        case '\n':
            m_out += "\\n";
            break;
        case '\r':
            m_out += "\\r";
            break;
        case '\t':
            m_out += "\\t";
            break;
        default:
            if (u < 0x20) {
                m_out += "\\u00";
                m_out += hex[u >> 4];
                m_out += hex[u & 15];
            } else {
                m_out += c;
            }
        }
    }
    m_out += '"';
}

void Writer::string(std::string_view text)
{
    separator();
    escaped(text);
}

void Writer::string(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    string(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void Writer::integer(long long number)
{
    separator();
    m_out += std::to_string(number);
}

void Writer::boolean(bool on)
{
    separator();
    m_out += on ? "true" : "false";
}

void Writer::null()
{
    separator();
    m_out += "null";
}

void Writer::raw(std::string_view jsonText)
{
    separator();
    m_out += jsonText;
}

void Writer::variant(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        null();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        integer(value.toLongLong());
        return;
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            integer((long long)d);
        else {
            separator();
            // Seventeen significant digits let the real be read back unchanged, so 0.1 gives
            // 0.10000000000000001.
            m_out += QByteArray::number(d, 'g', 17).toStdString();
        }
        return;
    }
    case QMetaType::Bool:
        boolean(value.toBool());
        return;
    default:
        string(value.toString());
    }
}

} // namespace json
