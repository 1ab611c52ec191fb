/*
 * Turns PDF objects into their file text and keeps container membership in step with the owning
 * structure. Numbers, names and strings are written in short exact forms, while arrays,
 * dictionaries and streams write their members recursively through Nested. Nested bounds recursion
 * with one depth counter stored on the owner, which is shared by every object of that structure.
 * Containers call Hold on each member they take in and Unhold on each they let go, and some
 * removals also hand the old object to the owner's RemoveObject. A stream holds its dictionary and
 * either owns its bytes or views a shared backing buffer, and its /Length follows the data through
 * SetLength.
 */
#include "objects.h"

#include "parser.h"
#include "stream_codec.h"
#include "structure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace pdfcore {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The 24-byte buffer fits any 64-bit integer, whose longest text is 20 characters with the sign.
void AppendInteger(std::string& text, std::int64_t value) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
}

// Drops trailing zeros after a decimal point, then a bare point.
void TrimFraction(std::string& text, std::size_t from) {
    if (text.find('.', from) == std::string::npos) {
        return;
    }
    while (text.size() > from && text.back() == '0') {
        text.pop_back();
    }
    if (text.size() > from && text.back() == '.') {
        text.pop_back();
    }
}

// White space, control bytes, bytes of 127 or more and the delimiters need a #XX escape, and '#'
// itself does too because it starts an escape.
bool NeedsNameEscape(unsigned char c) {
    if (c <= 32 || c >= 127) {
        return true;
    }
    switch (c) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

// When the owner's depth counter already stands at kMaxNesting, `walk` is not run and false comes
// back. The counter is restored before an exception is rethrown, so it stays balanced for later
// writes.
template <class F> bool TPDFObject::Nested(F&& walk) const {
    std::int32_t& depth = m_owner->m_writeDepth;
    if (depth >= kMaxNesting) {
        return false;
    }
    ++depth;
    try {
        walk();
    } catch (...) {
        --depth;
        throw;
    }
    --depth;
    return true;
}

TPDFObject::~TPDFObject() = default;

void TPDFObject::Release() {
    m_owner->ReleaseObject(this);
}

void TPDFObject::ShiftObjectNumbers(std::int32_t) {}

bool TPDFObject::Contains(const TPDFObject*) const {
    return false;
}

std::string TPDFObject::PDFText() const {
    std::string text;
    ToPDFText(text);
    return text;
}

// Non-finite values give 0, and precision below 1 gives a rounded integer. Otherwise the value is
// scaled to an integer and the point is put back in, so 1.25 at precision 3 gives 1250, then
// "1.250", then "1.25". A value that rounds to zero, such as -0.0001 at precision 3, gives "0" and
// never "-0".
void AppendNumberText(std::string& text, double value, std::int32_t precision) {
    if (!std::isfinite(value)) {
        text += '0';
        return;
    }
    // Beyond this magnitude the scaled value no longer fits a 64-bit integer.
    constexpr double kLimit = 9.0e18;
    if (precision < 1) {
        const double rounded = std::nearbyint(value);
        if (std::fabs(rounded) < kLimit) {
            AppendInteger(text, static_cast<std::int64_t>(rounded));
            return;
        }
        // A value too large for a 64-bit integer falls through to fixed notation with no fraction
        // digits.
        precision = 0;
    } else {
        const double scaled = std::nearbyint(value * std::pow(10.0, precision));
        if (std::fabs(scaled) < kLimit) {
            const auto integer = static_cast<std::int64_t>(scaled);
            if (integer == 0) {
                text += '0';
                return;
            }
            std::string digits;
            AppendInteger(digits, integer < 0 ? -integer : integer);
            // Zeros are padded on the left so one digit stays before the point: 0.05 at precision
            // 3 gives 50, then "050", then "0.050", and trims to "0.05".
            const auto width = static_cast<std::size_t>(precision) + 1;
            if (digits.size() < width) {
                digits.insert(0, width - digits.size(), '0');
            }
            digits.insert(digits.size() - static_cast<std::size_t>(precision), 1, '.');
            const std::size_t start = text.size();
            if (integer < 0) {
                text += '-';
            }
            text += digits;
            TrimFraction(text, start);
            return;
        }
    }
    // Huge values: plain fixed notation, still without exponent.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, std::min(precision, 20));
    const std::size_t start = text.size();
    text.append(buffer.data(), result.ptr);
    TrimFraction(text, start);
}

// Each byte that needs escaping becomes # plus two uppercase hex digits, so the name "A B" is
// written as /A#20B.
void AppendNameText(std::string& text, std::string_view name) {
    text += '/';
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsNameEscape(c)) {
            text += '#';
            text += kHexDigits[c >> 4];
            text += kHexDigits[c & 15];
        } else {
            text += ch;
        }
    }
}

void TPDFBoolean::ToPDFText(std::string& text) const {
    text += Value ? "true" : "false";
}

void TPDFNumeric::ToPDFText(std::string& text) const {
    AppendNumberText(text, Value, Owner().Precision());
}

std::int32_t TPDFNumeric::IntValue() const {
    return RoundToInt32(Value);
}

void TPDFName::ToPDFText(std::string& text) const {
    AppendNameText(text, Value);
}

// Hex mode writes two uppercase hex digits per byte. Literal mode escapes backslash, both
// parentheses and the five listed control characters, and every other byte, other control bytes
// included, goes out raw.
void TPDFString::ToPDFText(std::string& text) const {
    if (Mode == TPDFStringMode::Hex) {
        text += '<';
        for (const char ch : Value) {
            const auto c = static_cast<unsigned char>(ch);
            text += kHexDigits[c >> 4];
            text += kHexDigits[c & 15];
        }
        text += '>';
        return;
    }
    text += '(';
    for (const char ch : Value) {
        switch (ch) {
        case '\b':
            text += "\\b";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\f':
            text += "\\f";
            break;
        case '\r':
            text += "\\r";
            break;
        case '(':
            text += "\\(";
            break;
        case ')':
            text += "\\)";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            text += ch;
            break;
        }
    }
    text += ')';
}

// ---- TPDFArray ----

TPDFArray::~TPDFArray() = default;

void TPDFArray::ToPDFText(std::string& text) const {
    text += "[ ";
    // lastBreak starts at the '[' just written, so the first line break comes once more than 80
    // characters follow it.
    std::size_t lastBreak = text.size() - 2;
    for (const TPDFObject* item : m_items) {
        const std::size_t before = text.size();
        // A member beyond kMaxNesting can only come from a container that holds itself.
        const bool written = Nested([&] { item->ToPDFText(text); });
        if (!written) {
            text.resize(before);
            text += "null";
        }
        // Every member is followed by a space unless its text already ends in a newline, so items
        // stay separated.
        if (text.empty() || text.back() != '\n') {
            text += ' ';
        }
        if (text.size() - lastBreak > 80) {
            text += '\n';
            lastBreak = text.size();
        }
    }
    text += ']';
}

// When the depth bound is reached, no member is shifted.
void TPDFArray::ShiftObjectNumbers(std::int32_t delta) {
    Nested([&] {
        for (TPDFObject* item : m_items) {
            item->ShiftObjectNumbers(delta);
        }
    });
}

// Only direct members count, not objects nested inside them.
bool TPDFArray::Contains(const TPDFObject* object) const {
    return std::find(m_items.begin(), m_items.end(), object) != m_items.end();
}

void TPDFArray::Add(TPDFObject* object) {
    if (object == nullptr) {
        return;
    }
    m_items.push_back(object);
    Hold(object);
}

void TPDFArray::Reserve(std::size_t n) {
    m_items.reserve(m_items.size() + n);
}

TPDFObject* TPDFArray::Item(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)];
}

// The new object is held before the old one is unheld. The old object is then handed to the
// owner's RemoveObject, unlike Delete, which only unholds.
void TPDFArray::Replace(std::int32_t index, TPDFObject* object) {
    if (object == nullptr || index < 0 || index >= Count()) {
        return;
    }
    TPDFObject*& slot = m_items[static_cast<std::size_t>(index)];
    TPDFObject* old = slot;
    Hold(object);
    slot = object;
    Unhold(old);
    Owner().RemoveObject(old);
}

void TPDFArray::Delete(std::int32_t index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    Unhold(m_items[static_cast<std::size_t>(index)]);
    m_items.erase(m_items.begin() + index);
}

// The members leave without Unhold, so the caller takes them as they stand.
std::vector<TPDFObject*> TPDFArray::TakeMembers() {
    return std::exchange(m_items, {});
}

// ---- TPDFDictionary ----

TPDFDictionary::~TPDFDictionary() = default;

void TPDFDictionary::ToPDFText(std::string& text) const {
    // One entry without the owner's LineBreaks is written on a single line as "<< /K v >>"
    // followed by a newline. Otherwise each entry gets its own line.
    const bool multiLine = m_entries.size() > 1 || Owner().LineBreaks;
    text += "<<";
    text += multiLine ? '\n' : ' ';
    for (const Entry& entry : m_entries) {
        const std::size_t before = text.size();
        bool written = false;
        try {
            written = Nested([&] {
                entry.first->ToPDFText(text);
                text += ' ';
                entry.second->ToPDFText(text);
            });
        } catch (const std::exception&) {
            written = false;
        }
        // A failed entry is replaced by a comment line, and its trailing newline ends the comment
        // so the next entry is read. Exceptions not derived from std::exception still propagate.
        if (!written) {
            text.resize(before);
            text += "% bug \n";
            continue;
        }
        if (multiLine && text.back() != '\n') {
            text += '\n';
        }
    }
    if (!multiLine && m_entries.size() == 1) {
        text += ' ';
    }
    text += ">>\n";
}

void TPDFDictionary::ShiftObjectNumbers(std::int32_t delta) {
    Nested([&] {
        for (const auto& entry : m_entries) {
            entry.second->ShiftObjectNumbers(delta);
        }
    });
}

bool TPDFDictionary::Contains(const TPDFObject* object) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [object](const Entry& entry) {
        return entry.first == object || entry.second == object;
    });
}

// The search is a linear scan comparing key text, and the first matching entry wins.
std::int32_t TPDFDictionary::IndexOf(std::string_view key) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first->Value == key) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// For a key already present, only the value slot changes, and the passed key is neither stored nor
// held. The old value is unheld but not removed from the owner.
void TPDFDictionary::SetEntry(TPDFName* key, TPDFObject* value) {
    if (key == nullptr || value == nullptr) {
        return;
    }
    const std::int32_t index = IndexOf(key->Value);
    if (index >= 0) {
        TPDFObject*& slot = m_entries[static_cast<std::size_t>(index)].second;
        Hold(value);
        Unhold(slot);
        slot = value;
        return;
    }
    m_entries.emplace_back(key, value);
    Hold(key);
    Hold(value);
}

// Refusing `this` stops a dictionary from directly holding itself. The key is interned through the
// owner.
void TPDFDictionary::SetValue(std::string_view key, TPDFObject* value) {
    if (value == this || value == nullptr) {
        return;
    }
    SetEntry(Owner().InternName(key), value);
}

// Resolution follows a single reference, so a value that resolves to another reference is returned
// as that reference.
TPDFObject* TPDFDictionary::GetValue(std::string_view key, bool resolve) const {
    const std::int32_t index = IndexOf(key);
    if (index < 0) {
        return nullptr;
    }
    TPDFObject* value = m_entries[static_cast<std::size_t>(index)].second;
    if (resolve) {
        if (const auto* reference = As<TPDFIndRef>(value)) {
            return reference->Resolve();
        }
    }
    return value;
}

// A number is rounded to 32 bits by IntValue, and a missing or non-numeric value gives `def`.
std::int32_t TPDFDictionary::GetInteger(std::string_view key, std::int32_t def) const {
    if (const auto* number = As<TPDFNumeric>(GetValue(key, true))) {
        return number->IntValue();
    }
    return def;
}

// The /Type value is looked up without resolving, so a /Type given as a reference yields an empty
// string.
std::string TPDFDictionary::GetTypeName() const {
    if (const auto* name = As<TPDFName>(GetValue("Type"))) {
        return name->Value;
    }
    return {};
}

void TPDFDictionary::Remove(std::string_view key) {
    const std::int32_t index = IndexOf(key);
    if (index < 0) {
        return;
    }
    // The pair is copied out before erase, so name and value stay usable after the entry is gone.
    const auto [name, value] = m_entries[static_cast<std::size_t>(index)];
    // The pair goes first, so that the value and key are no longer held by this dictionary
    // when they are released.
    m_entries.erase(m_entries.begin() + index);
    Unhold(name);
    Unhold(value);
    // Unlike Delete, Remove also releases a container value and removes the key name unless
    // IsSharedName accepts it.
    if (value->Kind == TPDFKind::Dictionary || value->Kind == TPDFKind::Array) {
        value->Release();
    }
    if (!IsSharedName(name->Value)) {
        Owner().RemoveObject(name);
    }
}

void TPDFDictionary::Delete(std::string_view key) {
    const std::int32_t index = IndexOf(key);
    if (index < 0) {
        return;
    }
    Unhold(m_entries[static_cast<std::size_t>(index)].first);
    Unhold(m_entries[static_cast<std::size_t>(index)].second);
    m_entries.erase(m_entries.begin() + index);
}

// Every entry is unheld before any key or value is handed to RemoveObject.
void TPDFDictionary::RemoveAll() {
    const std::vector<Entry> entries = std::exchange(m_entries, {});
    for (const auto& [key, value] : entries) {
        Unhold(key);
        Unhold(value);
    }
    for (const auto& [key, value] : entries) {
        Owner().RemoveObject(key);
        Owner().RemoveObject(value);
    }
}

// The new entries are held before the old ones are unheld, so an object found in both lists is
// held the whole time.
void TPDFDictionary::AssignEntries(const std::vector<Entry>& entries) {
    for (const auto& [key, value] : entries) {
        Hold(key);
        Hold(value);
    }
    for (const auto& [key, value] : m_entries) {
        Unhold(key);
        Unhold(value);
    }
    m_entries = entries;
}

// Within one owner the member objects themselves are shared. From another owner the source is
// written as text and parsed into this owner, so every member belongs here.
void TPDFDictionary::CopyFrom(const TPDFDictionary& source) {
    if (&source == this) {
        return;
    }
    if (&source.Owner() == &Owner()) {
        AssignEntries(source.m_entries);
        return;
    }
    TPDFObject* parsed = Owner().ParseObject(source.PDFText());
    if (auto* dictionary = As<TPDFDictionary>(parsed)) {
        AssignEntries(dictionary->m_entries);
    }
    // The parsed container itself is scratch; its members now belong to this dictionary.
    Owner().RemoveObject(parsed);
}

TPDFName* TPDFDictionary::Key(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return m_entries[static_cast<std::size_t>(index)].first;
}

TPDFObject* TPDFDictionary::Value(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return m_entries[static_cast<std::size_t>(index)].second;
}

// Keys and values alternate in the result, and nothing is unheld.
std::vector<TPDFObject*> TPDFDictionary::TakeMembers() {
    std::vector<TPDFObject*> members;
    members.reserve(m_entries.size() * 2);
    for (const auto& [key, value] : m_entries) {
        members.push_back(key);
        members.push_back(value);
    }
    m_entries.clear();
    return members;
}

// ---- TPDFStream ----

TPDFStream::TPDFStream(TPDFStructure& owner, TPDFDictionary* dictionary)
    : TPDFObject(owner, kKind), m_dictionary(dictionary) {
    Hold(dictionary);
}

TPDFStream::~TPDFStream() = default;

void TPDFStream::ToPDFText(std::string& text) const {
    if (m_dictionary != nullptr) {
        m_dictionary->ToPDFText(text);
    }
    text += "stream\n";
    text += Data();
    text += "\nendstream";
}

void TPDFStream::ShiftObjectNumbers(std::int32_t delta) {
    if (m_dictionary != nullptr) {
        m_dictionary->ShiftObjectNumbers(delta);
    }
}

bool TPDFStream::Contains(const TPDFObject* object) const {
    return m_dictionary != nullptr && m_dictionary->Contains(object);
}

// Owned bytes replace any shared backing and view, and /Length is set to their size.
void TPDFStream::SetData(std::string bytes) {
    m_data = std::move(bytes);
    m_backing.reset();
    m_shared = {};
    SetLength(m_data.size());
}

// A null backing copies the view into owned bytes. Otherwise the owned buffer is freed, and the
// backing is kept so the view stays valid.
void TPDFStream::ShareData(std::shared_ptr<const std::string> backing, std::string_view bytes) {
    if (!backing) {
        SetData(std::string(bytes));
        return;
    }
    m_data.clear();
    m_data.shrink_to_fit();
    m_backing = std::move(backing);
    m_shared = bytes;
    SetLength(bytes.size());
}

void TPDFStream::SetLength(std::size_t size) {
    const auto length = static_cast<double>(size);
    // A direct numeric /Length is updated in place. When /Length is absent or not a direct number,
    // a new numeric value replaces it.
    if (auto* number = As<TPDFNumeric>(m_dictionary->GetValue("Length"))) {
        number->Value = length;
    } else {
        m_dictionary->SetValue("Length", Owner().NewNumeric(length));
    }
}

// With `compress` set, the data is deflated and /Filter becomes FlateDecode. If DeflateStreamBytes
// gives no result, the bytes are stored plain without a filter. The old /Filter, /DecodeParms and
// /DP are dropped in both cases.
void TPDFStream::SetContent(std::string_view bytes, bool compress) {
    std::optional<std::string> compressed;
    if (compress) {
        // When zlib fails the bytes are stored plain, which still is a faithful stream.
        compressed = DeflateStreamBytes(bytes);
    }
    m_dictionary->Remove("Filter");
    // Parameters of the old filter chain would be applied by readers to the new data.
    m_dictionary->Remove("DecodeParms");
    m_dictionary->Remove("DP");
    if (compressed) {
        SetData(std::move(*compressed));
        m_dictionary->SetValue("Filter", Owner().InternName("FlateDecode"));
    } else {
        SetData(std::string(bytes));
    }
}

// A null dictionary or the current one changes nothing. The old dictionary is unheld and then
// handed to RemoveObject.
void TPDFStream::ReplaceDictionary(TPDFDictionary* dictionary) {
    if (dictionary == nullptr || dictionary == m_dictionary) {
        return;
    }
    TPDFDictionary* old = m_dictionary;
    Hold(dictionary);
    m_dictionary = dictionary;
    Unhold(old);
    Owner().RemoveObject(old);
}

std::string TPDFStream::Decode(TPDFDecodeContext* context) const {
    return DecodeStreamData(*this, context);
}

void TPDFStream::SetLinked(std::unique_ptr<TPDFObjectStream> linked) {
    m_linked = std::move(linked);
}

// Afterwards the stream has no dictionary, and ToPDFText then writes the data without one.
std::vector<TPDFObject*> TPDFStream::TakeMembers() {
    std::vector<TPDFObject*> members;
    if (m_dictionary != nullptr) {
        members.push_back(m_dictionary);
        m_dictionary = nullptr;
    }
    return members;
}

// ---- TPDFIndRef, TPDFNull ----

void TPDFIndRef::ToPDFText(std::string& text) const {
    AppendInteger(text, RefNumber);
    text += ' ';
    AppendInteger(text, RefGeneration);
    text += " R";
}

// The sum is taken in unsigned arithmetic, so it wraps without signed overflow: 2147483647 shifted
// by 1 gives -2147483648.
void TPDFIndRef::ShiftObjectNumbers(std::int32_t delta) {
    RefNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(RefNumber) +
                                          static_cast<std::uint32_t>(delta));
}

TPDFObject* TPDFIndRef::Resolve() const {
    return Owner().Resolve(RefNumber, RefGeneration);
}

void TPDFNull::ToPDFText(std::string& text) const {
    text += "null";
}

} // namespace pdfcore
