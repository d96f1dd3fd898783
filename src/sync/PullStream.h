#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace simdjson::dom {
class element;
class parser;
} // namespace simdjson::dom

// A JSON value read whole from the answer's frame (`server_time`, `terminal_status`, `edt_context`).
struct PullScalar
{
    enum class Type { Missing, Null, Bool, Number, Text, Composite };
    Type type = Type::Missing;
    QString text;      // Text
    double number = 0; // Number
    qint64 integer = 0;
    bool isInteger = false; // Number written without fraction and within 64 bits
    bool flag = false;      // Bool

    bool isEmptyMember() const { return type == Type::Missing || type == Type::Null || (type == Type::Text && text.isEmpty()); }
    // Text form of an identifier: a whole number without decimal part ("12", not "12.0").
    QString identifierText() const;
};

// Reads a pull answer chunk by chunk as it arrives, without building the document: the frame
// (`terminal_status`, `server_time`, `data` and its members) is followed byte by byte, each set of
// `data` is cut into its elements, and batches of whole elements are parsed with simdjson and
// handed over one element at a time. Memory stays bounded by the batch, whatever the answer's size.
class PullStream final
{
public:
    enum class Shape { Absent, Null, Present, Wrong }; // Present: an object for `data`, a list for a set

    // Receives each element of a known set, in the answer's order (index from 0 within its set).
    using ElementHandler = std::function<void(int set, qsizetype index, const simdjson::dom::element& element)>;

    PullStream(QList<QByteArray> setNames, ElementHandler handler);
    ~PullStream();

    // A value of the answer as the merge reads it.
    static PullScalar scalarOf(const simdjson::dom::element& element);

    // False once the answer is known to be unreadable (error() says why).
    bool feed(const char* data, qsizetype size);
    // End of the body: false when it stopped early or was unreadable.
    bool finish();

    const std::optional<QString>& error() const { return m_error; }
    qint64 bytesRead() const { return m_bytes; }

    PullScalar terminalStatus;     // top level
    PullScalar serverTime;         // top level
    Shape data = Shape::Absent;    // the `data` member
    PullScalar dataTerminalStatus; // `terminal_status` inside `data`
    PullScalar edtContextYear;     // `edt_context.annee_scolaire_id`
    Shape edtContext = Shape::Absent;
    QList<Shape> sets;                      // per set name
    QList<qsizetype> elementCounts;         // elements received per set
    QList<qsizetype> firstNonObjectElement; // -1, or the index of the first element that is not an object

    // Largest element, scalar or skipped value accepted (bytes of JSON text).
    static constexpr qsizetype maxValueBytes = 1024 * 1024;
    // Elements are parsed in batches of about this many bytes.
    static constexpr qsizetype batchBytes = 512 * 1024;

private:
    enum class State {
        RootStart,
        FirstKey,
        NextKey,
        Key,
        Colon,
        Value,
        AfterMember,
        FirstElement,
        NextElement,
        AfterElement,
        Capture,
        Done,
        Failed,
    };
    enum class Level { Root, Data };
    enum class Purpose {
        Element,
        BadElement,
        TerminalStatus,
        ServerTime,
        DataMember,
        DataTerminalStatus,
        EdtContext,
        WrongSet,
        Skip,
    };

    bool fail(const QString& why);
    void startValue(char c);
    void startCapture(Purpose purpose, char c);
    qsizetype capture(const char* p, const char* end);
    bool captureDone();
    bool flushBatch();
    bool readKey(const char* p, const char* end, qsizetype& used);
    QString keyText() const;
    std::optional<PullScalar> parseScalar(const std::string& json, const QString& what);

    QList<QByteArray> m_names;
    ElementHandler m_handler;
    std::unique_ptr<simdjson::dom::parser> m_parser;
    std::unique_ptr<simdjson::dom::parser> m_smallParser;
    std::optional<QString> m_error;
    qint64 m_bytes = 0;

    State m_state = State::RootStart;
    Level m_level = Level::Root;
    std::string m_key;
    bool m_keyEscape = false;
    bool m_keyHasEscape = false;
    bool m_seenData = false;
    QList<bool> m_setSeen;
    int m_set = -1;

    // The value being captured.
    Purpose m_purpose = Purpose::Skip;
    std::string* m_target = nullptr;
    std::string m_value;
    std::size_t m_captureStart = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
    bool m_scalar = false;

    // Whole elements waiting for simdjson: "[e1,e2,…" of the current set.
    std::string m_batch;
    qsizetype m_batchFirst = 0;
    qsizetype m_batchCount = 0;
};
