/*
 * Parses a pull answer incrementally as raw bytes arrive in chunks, with a hand-written state
 * machine over the outer object and the `data` object. Each known data set's object elements are
 * copied into a JSON array text and parsed with simdjson in batches; each parsed element goes to
 * the handler with its set index and its position in the set. Other members are captured whole and
 * parsed on their own to fill the frame's scalars and shapes, or only to check that they are valid
 * JSON. The first failure latches the error and the Failed state, so later feeds return false at
 * once; finish then checks that the root object was closed.
 */
#include "sync/PullStream.h"

#include <QLocale>

#include <simdjson.h>

#include <array>
#include <cmath>

namespace {

// Every parse failure reported to the caller carries this French prefix, followed by the detail of
// what was wrong.
QString invalidAnswer(const QString& detail)
{
    return QStringLiteral("Réponse de synchronisation invalide : %1").arg(detail);
}

// These are JSON's four whitespace bytes; any other byte outside a capture or key is read as a
// token.
bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Bytes that matter outside strings while a value is captured.
constexpr std::array<bool, 256> kStructural = [] {
    std::array<bool, 256> table{};
    // Commas and colons are left out because only quotes and brackets change the string state or
    // the nesting depth that capture tracks.
    for (unsigned char c : {'"', '{', '}', '[', ']'})
        table[c] = true;
    return table;
}();

// Turns a simdjson error into a short French phrase; codes without a phrase of their own keep
// simdjson's message inside parentheses.
QString jsonProblem(simdjson::error_code code)
{
    switch (code) {
    case simdjson::UTF8_ERROR:
        return QStringLiteral("texte mal encodé (UTF-8 invalide)");
    case simdjson::DEPTH_ERROR:
        return QStringLiteral("imbrication trop profonde");
    case simdjson::NUMBER_ERROR:
        return QStringLiteral("nombre illisible");
    case simdjson::STRING_ERROR:
    case simdjson::UNCLOSED_STRING:
    case simdjson::UNESCAPED_CHARS:
        return QStringLiteral("texte mal formé");
    default:
        return QStringLiteral("JSON illisible (%1)").arg(QString::fromUtf8(simdjson::error_message(code)));
    }
}

} // namespace

// An identifier is compared as text, so a number must print the same way whether the service sent
// it as an integer or as a whole real. Null and composite values give an empty string.
QString PullScalar::identifierText() const
{
    switch (type) {
    case Type::Text:
        return text;
    case Type::Number:
        if (isInteger)
            return QString::number(integer);
        // A whole double below 2^53 in magnitude holds its integer exactly, so it prints without a
        // fraction: 12.0 gives "12". Other reals use the shortest round-trip form, so 2.5 gives
        // "2.5".
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    case Type::Bool:
        return flag ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// Keeps only a scalar's value; arrays and objects keep just their kind, since the frame needs
// nothing more from them.
PullScalar PullStream::scalarOf(const simdjson::dom::element& e)
{
    using simdjson::dom::element_type;
    PullScalar s;
    switch (e.type()) {
    case element_type::NULL_VALUE:
        s.type = PullScalar::Type::Null;
        break;
    case element_type::BOOL:
        s.type = PullScalar::Type::Bool;
        s.flag = bool(e.get_bool().value_unsafe());
        break;
    case element_type::INT64:
        s.type = PullScalar::Type::Number;
        s.integer = e.get_int64().value_unsafe();
        s.number = double(s.integer);
        s.isInteger = true;
        break;
    // A UINT64 value is kept only as a double: `integer` is not filled and `isInteger` is not set
    // here.
    case element_type::UINT64: {
        const uint64_t u = e.get_uint64().value_unsafe();
        s.type = PullScalar::Type::Number;
        s.number = double(u);
        break;
    }
    case element_type::DOUBLE:
        s.type = PullScalar::Type::Number;
        s.number = e.get_double().value_unsafe();
        break;
    case element_type::STRING: {
        const std::string_view text = e.get_string().value_unsafe();
        s.type = PullScalar::Type::Text;
        s.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
        break;
    }
    case element_type::ARRAY:
    case element_type::OBJECT:
        s.type = PullScalar::Type::Composite;
        break;
    }
    return s;
}

// The per-set lists are indexed like `setNames`, so a set's index in the names is its index in
// `sets`, `elementCounts` and `firstNonObjectElement`.
PullStream::PullStream(QList<QByteArray> setNames, ElementHandler handler)
    : m_names(std::move(setNames)), m_handler(std::move(handler)),
      m_parser(std::make_unique<simdjson::dom::parser>()), m_smallParser(std::make_unique<simdjson::dom::parser>())
{
    sets = QList<Shape>(m_names.size(), Shape::Absent);
    elementCounts = QList<qsizetype>(m_names.size(), 0);
    firstNonObjectElement = QList<qsizetype>(m_names.size(), -1);
    m_setSeen = QList<bool>(m_names.size(), false);
    // The flush check runs only after a whole element has been appended, so a batch overshoots
    // `batchBytes` by up to its last element; the extra quarter gives room for that.
    m_batch.reserve(std::size_t(batchBytes + batchBytes / 4));
}

PullStream::~PullStream() = default;

// Only the first message is kept, so a later failure cannot hide the cause. Returning false lets
// callers write `return fail(...)`.
bool PullStream::fail(const QString& why)
{
    if (!m_error)
        m_error = why;
    m_state = State::Failed;
    return false;
}

// A key without escapes is its raw UTF-8. An escaped key is wrapped in quotes and parsed as a JSON
// string to decode it; an invalid escape yields an empty name.
QString PullStream::keyText() const
{
    if (!m_keyHasEscape)
        return QString::fromUtf8(m_key.data(), qsizetype(m_key.size()));
    std::string quoted = '"' + m_key + '"';
    simdjson::dom::parser parser;
    std::string_view text;
    if (parser.parse(quoted).get(text) != simdjson::SUCCESS)
        return {};
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// `used` reports how many bytes were taken. It includes the closing quote when the key ends in
// this chunk; otherwise it is the rest of the chunk and the key continues on the next feed.
bool PullStream::readKey(const char* p, const char* end, qsizetype& used)
{
    const char* start = p;
    while (p < end) {
        const char c = *p;
        // The escape flag survives between chunks, so a backslash that ends one chunk still
        // protects the quote that opens the next.
        if (m_keyEscape) {
            m_keyEscape = false;
        } else if (c == '\\') {
            m_keyEscape = true;
            m_keyHasEscape = true;
        } else if (c == '"') {
            m_key.append(start, std::size_t(p - start));
            used = qsizetype(p - start) + 1;
            // The UTF-8 check runs on the raw key bytes, before any escape is decoded.
            if (!simdjson::validate_utf8(m_key.data(), m_key.size()))
                return fail(invalidAnswer(QStringLiteral("nom de membre mal encodé (UTF-8 invalide).")));
            m_state = State::Colon;
            return true;
        }
        ++p;
    }
    m_key.append(start, std::size_t(p - start));
    used = qsizetype(p - start);
    if (m_key.size() > 4096)
        return fail(invalidAnswer(QStringLiteral("nom de membre trop long.")));
    return true;
}

// The value is not consumed here. Capture reads it starting from its first byte `c`, so an opening
// bracket or quote counts toward depth or string state.
void PullStream::startCapture(Purpose purpose, char c)
{
    m_purpose = purpose;
    if (purpose == Purpose::Element) {
        m_target = &m_batch;
        // Elements accumulate as one array text, opened by `[` on the first element and separated
        // by commas. `m_captureStart` follows the separator, so the size limit applies to each
        // element alone.
        m_batch.push_back(m_batchCount == 0 ? '[' : ',');
        m_captureStart = m_batch.size();
    } else {
        m_value.clear();
        m_target = &m_value;
        m_captureStart = 0;
    }
    m_depth = 0;
    m_inString = false;
    m_escape = false;
    // Anything not opening an object, array or string (a number, true, false, null, or garbage) is
    // read up to the next delimiter.
    m_scalar = c != '{' && c != '[' && c != '"';
    m_state = State::Capture;
}

void PullStream::startValue(char c)
{
    // None of these bytes can begin a value.
    if (c == '}' || c == ']' || c == ',' || c == ':') {
        fail(invalidAnswer(QStringLiteral("valeur attendue après « %1 ».").arg(keyText())));
        return;
    }
    const QString key = keyText();
    if (m_level == Level::Root) {
        if (key == QLatin1String("data")) {
            if (m_seenData) {
                fail(invalidAnswer(QStringLiteral("« data » en double.")));
                return;
            }
            m_seenData = true;
            // An object `data` is walked in place, member by member. Any other `data` is captured
            // only so that it can be classified as Null or Wrong.
            if (c == '{') {
                data = Shape::Present;
                m_level = Level::Data;
                m_state = State::FirstKey;
                return;
            }
            startCapture(Purpose::DataMember, c);
        } else if (key == QLatin1String("terminal_status")) {
            startCapture(Purpose::TerminalStatus, c);
        } else if (key == QLatin1String("server_time")) {
            startCapture(Purpose::ServerTime, c);
        } else {
            // Unknown root members are still captured and checked as JSON in captureDone, then
            // dropped.
            startCapture(Purpose::Skip, c);
        }
        return;
    }
    // The set lookup compares the raw key bytes, so a key written with escapes never names a set,
    // even if it decodes to a set's name.
    const int set = int(m_names.indexOf(QByteArray(m_key.data(), qsizetype(m_key.size()))));
    if (set >= 0 && !m_keyHasEscape) {
        if (m_setSeen[set]) {
            fail(invalidAnswer(QStringLiteral("« %1 » en double.").arg(key)));
            return;
        }
        m_setSeen[set] = true;
        m_set = set;
        // An array starts a fresh batch whose element positions count from zero.
        if (c == '[') {
            sets[set] = Shape::Present;
            m_batch.clear();
            m_batchFirst = 0;
            m_batchCount = 0;
            m_state = State::FirstElement;
            return;
        }
        // A set that is not an array is captured so that its shape can be recorded as Null or
        // Wrong.
        startCapture(Purpose::WrongSet, c);
    } else if (key == QLatin1String("edt_context")) {
        startCapture(Purpose::EdtContext, c);
    } else if (key == QLatin1String("terminal_status")) {
        startCapture(Purpose::DataTerminalStatus, c);
    } else {
        // A set this workstation does not know would be dropped without a word.
        fail(invalidAnswer(QStringLiteral("ensemble de données inconnu « %1 ».").arg(key)));
    }
}

// Returns how many bytes of [begin, end) belong to the value. When the value ends in this chunk,
// it calls captureDone, which moves the state on.
qsizetype PullStream::capture(const char* begin, const char* end)
{
    std::string& out = *m_target;
    const char* p = begin;
    bool done = false;
    if (m_scalar) {
        while (p < end && !isSpace(*p) && *p != ',' && *p != '}' && *p != ']')
            ++p;
        // A scalar's delimiter is left for the state that follows. If the chunk ends first, the
        // scalar stays open and the next feed continues it.
        done = p < end; // the delimiter belongs to what follows
    } else {
        while (p < end) {
            // Inside a string only quotes and backslashes matter, so brackets in text do not
            // change the depth. An escape pending at a chunk's end skips the first byte of the
            // next chunk.
            if (m_inString) {
                if (m_escape) {
                    m_escape = false;
                    ++p;
                    continue;
                }
                while (p < end && *p != '"' && *p != '\\')
                    ++p;
                if (p == end)
                    break;
                if (*p == '\\') {
                    m_escape = true;
                    ++p;
                    continue;
                }
                m_inString = false;
                ++p;
                // A string value at depth 0, such as a bare string member, ends at its closing
                // quote.
                if (m_depth == 0) {
                    done = true;
                    break;
                }
                continue;
            }
            // The lookup table lets the loop step over plain bytes quickly.
            while (p < end && !kStructural[static_cast<unsigned char>(*p)])
                ++p;
            if (p == end)
                break;
            const char c = *p++;
            if (c == '"') {
                m_inString = true;
            } else if (c == '{' || c == '[') {
                ++m_depth;
            } else if (--m_depth == 0) {
                done = true;
                break;
            }
        }
    }
    out.append(begin, std::size_t(p - begin));
    // The limit is checked after the whole chunk's part has been appended, so a captured value may
    // briefly exceed maxValueBytes before it fails.
    if (qsizetype(out.size() - m_captureStart) > maxValueBytes) {
        if (m_purpose == Purpose::Element)
            fail(invalidAnswer(QStringLiteral("élément %1 de « %2 » trop volumineux.")
                                   .arg(m_batchFirst + m_batchCount + 1)
                                   .arg(QString::fromUtf8(m_names[m_set]))));
        else
            fail(invalidAnswer(QStringLiteral("« %1 » trop volumineux.").arg(keyText())));
        return qsizetype(p - begin);
    }
    if (done)
        captureDone();
    return qsizetype(p - begin);
}

// Uses the small parser, so the batch parser's document, whose elements the handler may still be
// reading, is not reused.
std::optional<PullScalar> PullStream::parseScalar(const std::string& json, const QString& what)
{
    simdjson::dom::element element;
    if (const auto code = m_smallParser->parse(json).get(element); code != simdjson::SUCCESS) {
        fail(invalidAnswer(QStringLiteral("« %1 » : %2.").arg(what, jsonProblem(code))));
        return std::nullopt;
    }
    return scalarOf(element);
}

bool PullStream::captureDone()
{
    // Elements and bad elements sit in a set and have no key of their own; every other purpose
    // needs the member's name for its messages.
    const QString key = m_purpose == Purpose::Element || m_purpose == Purpose::BadElement ? QString() : keyText();
    switch (m_purpose) {
    case Purpose::Element:
        ++m_batchCount;
        ++elementCounts[m_set];
        m_state = State::AfterElement;
        // A batch is parsed and handed over as soon as it reaches batchBytes, which bounds the
        // memory held for a large set.
        if (qsizetype(m_batch.size()) >= batchBytes)
            return flushBatch();
        return true;
    case Purpose::TerminalStatus:
    case Purpose::ServerTime:
    case Purpose::DataTerminalStatus: {
        auto scalar = parseScalar(m_value, key);
        if (!scalar)
            return false;
        (m_purpose == Purpose::TerminalStatus ? terminalStatus
         : m_purpose == Purpose::ServerTime   ? serverTime
                                              : dataTerminalStatus) = *scalar;
        break;
    }
    case Purpose::DataMember:
    case Purpose::WrongSet: {
        auto scalar = parseScalar(m_value, key);
        if (!scalar)
            return false;
        // A composite value here is neither null nor an array, so it is recorded as Wrong, just
        // like a number or text.
        const Shape shape = scalar->type == PullScalar::Type::Null ? Shape::Null : Shape::Wrong;
        if (m_purpose == Purpose::DataMember)
            data = shape;
        else
            sets[m_set] = shape;
        break;
    }
    case Purpose::EdtContext: {
        simdjson::dom::element element;
        if (const auto code = m_smallParser->parse(m_value).get(element); code != simdjson::SUCCESS)
            return fail(invalidAnswer(QStringLiteral("« edt_context » : %1.").arg(jsonProblem(code))));
        if (element.is_null()) {
            edtContext = Shape::Null;
        } else if (element.is_object()) {
            edtContext = Shape::Present;
            simdjson::dom::element year;
            // `annee_scolaire_id` is optional. When it is absent, edtContextYear keeps its
            // default.
            if (element.get_object().value_unsafe().at_key("annee_scolaire_id").get(year) == simdjson::SUCCESS)
                edtContextYear = scalarOf(year);
        } else {
            edtContext = Shape::Wrong;
        }
        break;
    }
    // Skipped members are parsed only to prove they are valid JSON, so a malformed answer fails
    // even where its content is ignored.
    case Purpose::Skip: {
        simdjson::dom::element element;
        if (const auto code = m_smallParser->parse(m_value).get(element); code != simdjson::SUCCESS)
            return fail(invalidAnswer(QStringLiteral("« %1 » : %2.").arg(key, jsonProblem(code))));
        break;
    }
    // A non-object element is checked for valid JSON but never handed to the handler. Parsing
    // resumes after it, inside the set.
    case Purpose::BadElement: {
        simdjson::dom::element element;
        if (const auto code = m_smallParser->parse(m_value).get(element); code != simdjson::SUCCESS)
            return fail(invalidAnswer(
                QStringLiteral("« %1 » : %2.").arg(QString::fromUtf8(m_names[m_set]), jsonProblem(code))));
        m_state = State::AfterElement;
        return true;
    }
    }
    m_state = State::AfterMember;
    return true;
}

// An empty batch is a no-op, which lets callers flush before a bad element or at a set's end
// without checking.
bool PullStream::flushBatch()
{
    if (m_batchCount == 0)
        return true;
    m_batch.push_back(']');
    // Parsing with reallocation off reads the buffer in place, and simdjson requires
    // SIMDJSON_PADDING readable bytes past the end; reserving keeps them inside the allocation.
    if (m_batch.capacity() - m_batch.size() < simdjson::SIMDJSON_PADDING)
        m_batch.reserve(m_batch.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::element root;
    const QString set = QString::fromUtf8(m_names[m_set]);
    if (const auto code = m_parser->parse(m_batch.data(), m_batch.size(), false).get(root);
        code != simdjson::SUCCESS)
        return fail(invalidAnswer(QStringLiteral("« %1 » : %2.").arg(set, jsonProblem(code))));
    simdjson::dom::array elements;
    if (const auto code = root.get_array().get(elements); code != simdjson::SUCCESS)
        return fail(invalidAnswer(QStringLiteral("« %1 » : %2.").arg(set, jsonProblem(code))));
    qsizetype index = m_batchFirst;
    // The elements live in the batch parser's document, which the next batch parse overwrites, so
    // the handler must take what it needs during the call.
    for (simdjson::dom::element element : elements)
        m_handler(m_set, index++, element);
    m_batch.clear();
    // The next batch's first position follows on from this one, so positions stay continuous
    // across batches.
    m_batchFirst += m_batchCount;
    m_batchCount = 0;
    return true;
}

// Returns false once the answer is known to be invalid. A value, key or string may be split across
// calls at any byte.
bool PullStream::feed(const char* data, qsizetype size)
{
    if (m_state == State::Failed)
        return false;
    // The byte count includes chunks whose bytes were never examined; it is used only in the
    // truncation message.
    m_bytes += size;
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        // Captures and keys consume runs of bytes; every other state reads one significant byte at
        // a time, after whitespace is skipped.
        if (m_state == State::Capture) {
            p += capture(p, end);
            if (m_state == State::Failed)
                return false;
            continue;
        }
        if (m_state == State::Key) {
            qsizetype used = 0;
            if (!readKey(p, end, used))
                return false;
            p += used;
            continue;
        }
        const char c = *p;
        if (isSpace(c)) {
            ++p;
            continue;
        }
        switch (m_state) {
        case State::RootStart:
            if (c == '{') {
                m_state = State::FirstKey;
                ++p;
                continue;
            }
            // A byte that could begin another JSON value gets "objet attendu"; anything else is
            // reported as not JSON.
            return fail(invalidAnswer(c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' ||
                                              c == 'f' || c == 'n'
                                          ? QStringLiteral("objet attendu.")
                                          : QStringLiteral("ce n'est pas du JSON.")));
        case State::FirstKey:
            if (c == '}') {
                ++p;
                // Closing `data` returns to the root's member list, while closing the root ends
                // the answer. The level becomes Root either way.
                m_state = m_level == Level::Data ? State::AfterMember : State::Done;
                m_level = Level::Root;
                continue;
            }
            [[fallthrough]];
        case State::NextKey:
            if (c != '"')
                return fail(invalidAnswer(QStringLiteral("nom de membre attendu.")));
            m_key.clear();
            m_keyEscape = false;
            m_keyHasEscape = false;
            m_state = State::Key;
            ++p;
            continue;
        case State::Colon:
            if (c != ':')
                return fail(invalidAnswer(QStringLiteral("« : » attendu après « %1 ».").arg(keyText())));
            m_state = State::Value;
            ++p;
            continue;
        case State::Value:
            startValue(c);
            if (m_state == State::Failed)
                return false;
            // When capture has started, the byte is left for capture to read.
            if (m_state != State::Capture)
                ++p; // the opening bracket of `data` or of a set
            continue;
        case State::AfterMember:
            if (c == ',') {
                m_state = State::NextKey;
                ++p;
                continue;
            }
            if (c == '}') {
                ++p;
                m_state = m_level == Level::Data ? State::AfterMember : State::Done;
                m_level = Level::Root;
                continue;
            }
            return fail(invalidAnswer(QStringLiteral("« , » ou « } » attendu.")));
        case State::FirstElement:
            // An empty array leaves the set Present with zero elements.
            if (c == ']') {
                ++p;
                m_state = State::AfterMember;
                m_set = -1;
                continue;
            }
            [[fallthrough]];
        case State::NextElement:
            // These bytes cannot begin an element, so a trailing comma before `]` fails here.
            if (c == ']' || c == '}' || c == ',' || c == ':')
                return fail(invalidAnswer(
                    QStringLiteral("élément attendu dans « %1 ».").arg(QString::fromUtf8(m_names[m_set]))));
            if (c == '{') {
                startCapture(Purpose::Element, c);
            } else {
                // Not an object: the set is refused when its turn comes; the rest is still read.
                if (!flushBatch())
                    return false;
                if (firstNonObjectElement[m_set] < 0)
                    firstNonObjectElement[m_set] = elementCounts[m_set];
                ++elementCounts[m_set];
                ++m_batchFirst;
                startCapture(Purpose::BadElement, c);
            }
            continue;
        case State::AfterElement:
            if (c == ',') {
                m_state = State::NextElement;
                ++p;
                continue;
            }
            if (c == ']') {
                ++p;
                if (!flushBatch())
                    return false;
                m_state = State::AfterMember;
                m_set = -1;
                continue;
            }
            return fail(invalidAnswer(
                QStringLiteral("« , » ou « ] » attendu dans « %1 ».").arg(QString::fromUtf8(m_names[m_set]))));
        // Only whitespace may follow the root object's closing brace.
        case State::Done:
            return fail(invalidAnswer(QStringLiteral("contenu après la fin de la réponse.")));
        case State::Capture:
        case State::Key:
        case State::Failed:
            break;
        }
    }
    return m_state != State::Failed;
}

// Must be called after the last feed. It succeeds only when the root object was closed and no
// failure occurred.
bool PullStream::finish()
{
    if (m_state == State::Failed)
        return false;
    // RootStart here means the body held nothing but whitespace.
    if (m_state == State::RootStart)
        return fail(invalidAnswer(QStringLiteral("réponse vide.")));
    if (m_state != State::Done)
        return fail(invalidAnswer(QStringLiteral("réponse tronquée (%1 octets reçus).").arg(m_bytes)));
    return true;
}
