/*
 * Keeps the rows of a query in memory as vectors of Variants and writes edited rows back to MySQL.
 * TDataSet owns the records, the cursor and one edit buffer; a TField looks up its own index and
 * reads or writes through the dataset. Open calls DoOpen, which fills FRecords through
 * ReadRecords. Edit, Insert and Append prepare the buffer, SetValue converts into it, and Post
 * hands it to DoPost before storing it. Cursor moves post a pending edit first.
 */
#include "vesk_utils/core/DataSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "db/MySQL.h"
#include "platform/Text.h"
#include "vesk_utils/core/DateText.h"
#include "vesk_utils/core/FormatSettings.h"
#include "vesk_utils/core/NumberText.h"

namespace vesk {

using platform::Variant;

namespace {

// ---- dates ----------------------------------------------------------------------------------

// A MySQL TIME: a duration that may be negative or longer than a day.
struct Clock {
    long long hours = 0;  // may exceed 23
    int minutes = 0, seconds = 0, msec = 0;
};

// The clock of a TIME value (a date-time read as a duration; milliseconds rounded): the whole days
// count into the hours, the sign is the value's.
Clock TimeOfDuration(double value) {
    // Whole days and fraction are taken apart without their sign, which the callers write
    // themselves. For -1.5 the day count is 1 and the fraction 43200000 ms, giving 36 hours.
    long long ms = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
    long long days = std::llabs(static_cast<long long>(std::trunc(value)));
    // Rounding can lift the fraction to a full day: 0.999999999 gives 86400000 ms, which becomes
    // one more day and 0 ms.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++days;
    }
    Clock clock;
    clock.hours = days * 24 + ms / 3600000;
    clock.minutes = static_cast<int>(ms / 60000 % 60);
    clock.seconds = static_cast<int>(ms / 1000 % 60);
    clock.msec = static_cast<int>(ms % 1000);
    return clock;
}

// Widens byte by byte without decoding, so it suits plain ASCII such as numbers and formatted
// times.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Pad(long long v, int width) {
    char buf[32];
    // The width is a minimum, so a duration of 100 hours prints as "100" and is not cut.
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    return buf;
}

std::string TimeText(const Clock& c, bool withMsec) {
    std::string s = Pad(c.hours, 2) + ":" + Pad(c.minutes, 2) + ":" + Pad(c.seconds, 2);
    if (withMsec && c.msec) s += "." + Pad(c.msec, 3);
    return s;
}

// Reads the digits at `i` (at least one); false when there is none.
bool ReadNumber(std::u16string_view t, std::size_t& i, long long& value, int& digits) {
    // Stops after 12 digits, which keeps the value far from overflow. Further digits stay at `i`,
    // where the caller then finds them in place of a separator or the end.
    value = 0;
    digits = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9' && digits < 12) {
        value = value * 10 + (t[i] - u'0');
        ++i;
        ++digits;
    }
    return digits > 0;
}

[[noreturn]] void ConvertFail(std::u16string_view text, const char* what) {
    // EFieldConvertError is the type ReadRecords catches to keep a server value as text, so a
    // different type thrown here would abort the loading of the whole result.
    throw EFieldConvertError("'" + platform::Utf16ToUtf8(text) + "' is not a valid " + what);
}

// Reads "date", "date time" or "time": a date is y-m-d (the server's form) or d.m.y with the
// process date separator ("." and "/" are taken too); a time is h:m[:s[.fraction]], the hours of
// a time alone may exceed 23 and carry a sign (MySQL TIME). Returns false for the zero date of
// the server ("0000-00-00"), which has no date-time.
bool ParseDateTimeText(std::u16string_view text, double& result, bool timeOnly) {
    const std::u16string t(platform::TrimBlanks(text));
    std::size_t i = 0;
    long long a = 0, b = 0, c = 0;
    int da = 0, db = 0, dc = 0;
    bool hasDate = false;
    double day = 0.0;
    const char16_t dsep = ProcessFormatSettings().DateSeparator;
    const std::size_t colon = t.find(u':');
    const std::size_t blank = t.find(u' ');
    // The place of the first colon decides: in "12:30" it comes before a blank, so the text is a
    // time; in "2024-03-05 12:30" it comes after one, so a date is read first.
    const bool startsWithTime = timeOnly || (colon != std::u16string::npos && (blank == std::u16string::npos || colon < blank));
    if (!startsWithTime) {
        if (!ReadNumber(t, i, a, da) || i >= t.size()) ConvertFail(t, "date");
        const char16_t sep = t[i];
        if (sep != u'-' && sep != dsep && sep != u'.' && sep != u'/') ConvertFail(t, "date");
        ++i;
        // The second separator must repeat the first, so a mixed form such as "05.03/2024" is
        // refused.
        if (!ReadNumber(t, i, b, db) || i >= t.size() || t[i] != sep) ConvertFail(t, "date");
        ++i;
        if (!ReadNumber(t, i, c, dc)) ConvertFail(t, "date");
        long long y = c, m = b, d = a;
        // The numbers are taken as day, month, year unless the separator is "-" or the first
        // number has three or more digits. "05.03.2024" is read day first, "2024.03.05" year
        // first.
        if (sep == u'-' || da >= 3) y = a, d = c;
        // Leaves `result` untouched; Convert turns this answer into Null.
        if (y == 0 && m == 0 && d == 0) return false;
        if (!datetext::IsValidDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d))) ConvertFail(t, "date");
        day = datetext::EncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
        hasDate = true;
        while (i < t.size() && (t[i] == u' ' || t[i] == u'T')) ++i;
        if (i >= t.size()) {
            result = day;
            return true;
        }
    }
    bool negative = false;
    // A sign is accepted only when no date came before it; "-01:30" is a negative duration.
    if (!hasDate && i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    long long h = 0, n = 0, s = 0, frac = 0;
    int dh = 0, dn = 0, ds = 0, df = 0;
    if (!ReadNumber(t, i, h, dh) || i >= t.size() || t[i] != u':') ConvertFail(t, "time");
    ++i;
    if (!ReadNumber(t, i, n, dn) || n > 59) ConvertFail(t, "time");
    if (i < t.size() && t[i] == u':') {
        ++i;
        if (!ReadNumber(t, i, s, ds) || s > 59) ConvertFail(t, "time");
        if (i < t.size() && (t[i] == u'.' || t[i] == ProcessFormatSettings().DecimalSeparator)) {
            ++i;
            // Scales the fraction to milliseconds by its digit count: "5" becomes 500, "05"
            // becomes 50, and "123456" is cut to 123 without rounding.
            if (!ReadNumber(t, i, frac, df)) ConvertFail(t, "time");
            while (df > 3) frac /= 10, --df;
            while (df < 3) frac *= 10, ++df;
        }
    }
    // Leftover characters make the whole text invalid. Hours above 23 pass for a time alone, so
    // "36:00:00" gives 1.5, but not after a date.
    if (i != t.size() || (hasDate && h > 23)) ConvertFail(t, "time");
    double time = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + frac) / 86400000.0;
    if (negative) time = -time;
    // In a date-time before day zero the fraction still counts forward from midnight, so it is
    // subtracted: 06:00 on day -1 is -1.25. Adding it would give -0.75, which is 18:00 on day 0.
    result = hasDate ? (day >= 0 ? day + time : day - time) : time;
    return true;
}

// ---- numbers ----------------------------------------------------------------------------------

std::u16string FloatText(double v) { return numtext::FloatToStr(v, ProcessFormatSettings()); }

bool ParseInt(std::u16string_view t, std::int64_t& out) {
    std::size_t i = 0;
    bool neg = false;
    // The sign is consumed here; a text of nothing but a sign then fails the next test.
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
    if (i >= t.size()) return false;
    unsigned long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return false;
        // Keeps the unsigned accumulator from wrapping; the exact signed limit is tested after the
        // loop.
        if (v > (std::numeric_limits<unsigned long long>::max() - 9) / 10) return false;
        v = v * 10 + static_cast<unsigned>(t[i] - u'0');
    }
    // The negative side reaches one further, to 9223372036854775808, so that the smallest 64-bit
    // value can be read.
    const unsigned long long lim = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + (neg ? 1 : 0);
    if (v > lim) return false;
    // The negation is done in unsigned arithmetic because the smallest value has no positive
    // counterpart in 64 signed bits.
    out = neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

// A decimal number with the process decimal separator (the server's "." is taken too when it is
// not the thousands separator).
bool ParseFloat(std::u16string_view t, double& out) {
    const FormatSettings& fs = ProcessFormatSettings();
    if (numtext::TryStrToFloat(t, out, fs)) return true;
    // The second reading is tried only when "." has no role in the process settings. With "." as
    // thousands separator, a text refused above must not come back as a decimal number.
    if (fs.DecimalSeparator == u'.' || fs.ThousandSeparator == u'.') return false;
    FormatSettings server = fs;
    server.DecimalSeparator = u'.';
    return numtext::TryStrToFloat(t, out, server);
}

bool IsIntegerType(TFieldType t) { return t == ftSmallint || t == ftInteger || t == ftLargeint; }
bool IsByteType(TFieldType t) { return t == ftBytes || t == ftBlob; }

// Gives one code unit from 0 to 0xFF for each byte. Byte fields keep their content in this form
// inside a Text variant, and AsBytes and SqlLiteral turn it back.
std::u16string BytesToText(std::string_view bytes) { return platform::Latin1ToUtf16(bytes); }

// Byte text of a 16-bit text: code units up to 0xFF are the bytes; a text with other characters is
// taken as its UTF-8 form.
std::u16string TextToByteText(const std::u16string& text) {
    std::string bytes;
    // A text that already fits in bytes is returned unchanged. One holding U+011F does not fit and
    // becomes its two UTF-8 bytes, C4 9F, as two code units.
    if (platform::Utf16ToLatin1(text, bytes)) return text;
    return BytesToText(platform::Utf16ToUtf8(text));
}

// Text of a value: numbers with the process decimal separator, a date-time as "dd.mm.yyyy" (the
// process date separator) followed by " hh:nn:ss" unless it is midnight; for a time field the
// time of day alone, for a date field the date alone.
std::u16string VariantText(const Variant& v, TFieldType type) {
    switch (v.kind()) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null: return {};
        case Variant::Kind::Integer: return Ascii(std::to_string(v.AsInteger()));
        case Variant::Kind::Boolean: return v.AsBoolean() ? u"True" : u"False";
        case Variant::Kind::Double: return FloatText(v.AsDouble());
        case Variant::Kind::Text: return v.AsText();
        case Variant::Kind::DateTime: break;
    }
    // Only date-times get this far. `type` decides which parts are written; for the other kinds it
    // plays no part.
    const double value = v.AsDateTime().value;
    // TimeOfDuration drops the sign, so it is put in front here: -1.5 gives "-36:00:00".
    if (type == ftTime) return Ascii((value < 0 ? "-" : "") + TimeText(TimeOfDuration(value), false));
    const FormatSettings& fs = ProcessFormatSettings();
    std::u16string s = datetext::FormatDateTime(u"dd/mm/yyyy", value, fs);
    const datetext::DateTimeParts p = datetext::DecodeDateTime(value);
    if (type != ftDate && (p.hour || p.minute || p.second || p.msec)) s += datetext::FormatDateTime(u" hh:nn:ss", value, fs);
    return s;
}

const Variant& NullValue() {
    // Static, because CurrentValue returns a reference and needs something that outlives the call
    // when there is no current record.
    static const Variant v = Variant::Null();
    return v;
}

}  // namespace

// ---- TField -----------------------------------------------------------------------------------

TField::TField(TDataSet& owner, std::u16string name, TFieldType dataType, int size)
    : FDataSet(&owner), FFieldName(std::move(name)), FDataType(dataType), FSize(size) {}

int TField::Index() const {
    // Searches the list at each call, so the index stays right when fields are added or cleared.
    // The -1 of a field not found becomes a huge index in the callers, which the bounds-checked
    // at() rejects.
    for (std::size_t i = 0; i < FDataSet->FFields.size(); ++i)
        if (FDataSet->FFields[i].get() == this) return static_cast<int>(i);
    return -1;
}

// The reference points into the edit buffer or the stored record, so it must not be kept across a
// move, a post, a refresh or a close.
const Variant& TField::Value() const { return FDataSet->CurrentValue(static_cast<std::size_t>(Index())); }

void TField::SetValue(const Variant& value) {
    // The conversion runs before the dataset looks at its state, so an unsuitable value is
    // reported as a conversion error even outside edit mode.
    FDataSet->SetCurrentValue(static_cast<std::size_t>(Index()), Convert(value));
}

bool TField::IsNull() const {
    const Variant& v = Value();
    return v.IsNull() || v.IsEmpty();
}

// Brings a value to the kind the field stores, or throws EFieldConvertError. Empty input, and
// blank text for number, Boolean and date fields, becomes Null; text fields keep a blank text as
// it is.
Variant TField::Convert(const Variant& v) const {
    using K = Variant::Kind;
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    const K k = v.kind();
    if (IsIntegerType(FDataType)) {
        switch (k) {
            case K::Integer: return v;
            // True is stored as -1 in integer and float fields, as AsInteger also reports it;
            // SqlLiteral writes 1 for a value still of Boolean kind.
            case K::Boolean: return Variant(static_cast<std::int64_t>(v.AsBoolean() ? -1 : 0));
            case K::Double: {
                // Rounds by the current rounding mode, by default half to even: 2.5 gives 2 and
                // 3.5 gives 4.
                const double d = std::nearbyint(v.AsDouble());
                // The limit lies a little below 2^63, so the cast that follows stays in range; NaN
                // and infinities are turned away first.
                if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw EFieldConvertError("Value out of range for an integer field");
                return Variant(static_cast<std::int64_t>(d));
            }
            case K::Text: {
                const std::u16string t(platform::TrimBlanks(v.AsText()));
                if (t.empty()) return Variant::Null();
                std::int64_t i = 0;
                if (!ParseInt(t, i)) ConvertFail(t, "integer value");
                return Variant(i);
            }
            default: throw EFieldConvertError("Invalid variant type conversion");
        }
    }
    switch (FDataType) {
        case ftBoolean:
            switch (k) {
                case K::Boolean: return v;
                case K::Integer: return Variant(v.AsInteger() != 0);
                case K::Double: return Variant(v.AsDouble() != 0.0);
                case K::Text: {
                    const std::u16string t = platform::AsciiUpper(platform::TrimBlanks(v.AsText()));
                    if (t.empty()) return Variant::Null();
                    if (t == u"TRUE" || t == u"T" || t == u"Y" || t == u"YES") return Variant(true);
                    if (t == u"FALSE" || t == u"F" || t == u"N" || t == u"NO") return Variant(false);
                    std::int64_t i = 0;
                    // Other texts count as Boolean when they are whole numbers: "0" is False, "-1"
                    // and "5" are True.
                    if (ParseInt(t, i)) return Variant(i != 0);
                    ConvertFail(t, "Boolean value");
                }
                default: throw EFieldConvertError("Invalid variant type conversion");
            }
        case ftFloat:
            switch (k) {
                case K::Double: return v;
                case K::Integer: return Variant(static_cast<double>(v.AsInteger()));
                case K::Boolean: return Variant(v.AsBoolean() ? -1.0 : 0.0);
                case K::DateTime: return Variant(v.AsDateTime().value);
                case K::Text: {
                    const std::u16string t(platform::TrimBlanks(v.AsText()));
                    if (t.empty()) return Variant::Null();
                    double d = 0;
                    if (!ParseFloat(t, d)) ConvertFail(t, "floating point value");
                    return Variant(d);
                }
                default: throw EFieldConvertError("Invalid variant type conversion");
            }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            double d = 0;
            switch (k) {
                case K::DateTime: d = v.AsDateTime().value; break;
                case K::Double: d = v.AsDouble(); break;
                case K::Integer: d = static_cast<double>(v.AsInteger()); break;
                case K::Text: {
                    const std::u16string t(platform::TrimBlanks(v.AsText()));
                    if (t.empty()) return Variant::Null();
                    // False means the server's zero date, which is stored as Null; malformed text
                    // has thrown by now.
                    if (!ParseDateTimeText(t, d, FDataType == ftTime)) return Variant::Null();
                    break;
                }
                default: throw EFieldConvertError("Invalid variant type conversion");
            }
            if (FDataType == ftDate) d = std::trunc(d);
            // A number or date-time given to a time field keeps just its time of day, so 45000.25
            // becomes 0.25. Text is exempt because "36:00:00" is a real TIME value and must stay
            // 1.5.
            if (FDataType == ftTime && std::fabs(d) >= 1.0 && k != K::Text) d -= std::trunc(d);
            return Variant(platform::DateTime{d});
        }
        case ftBytes:
        case ftBlob:
            if (k == K::Text) return Variant(TextToByteText(v.AsText()));
            // Other kinds are first written as text; ftDateTime is passed so that a date-time
            // keeps both its date and its time.
            return Variant(TextToByteText(VariantText(v, ftDateTime)));
        default:
            if (k == K::Text) return v;
            return Variant(VariantText(v, ftDateTime));
    }
}

std::u16string TField::AsString() const { return VariantText(Value(), FDataType); }

std::u16string TField::TextOf(const Variant& value) const { return VariantText(value, FDataType); }

void TField::SetAsString(const std::u16string& text) { SetValue(Variant(text)); }

std::int64_t TField::AsInteger() const {
    const Variant& v = Value();
    // Goes by the kind of the stored value and not by the field's type, since ReadRecords may
    // leave the server's text in a number or date field.
    switch (v.kind()) {
        case Variant::Kind::Integer: return v.AsInteger();
        case Variant::Kind::Boolean: return v.AsBoolean() ? -1 : 0;
        case Variant::Kind::Double: {
            const double d = std::nearbyint(v.AsDouble());
            if (std::fabs(d) >= 9.2e18) throw EFieldConvertError("Value out of range for an integer");
            return static_cast<std::int64_t>(d);
        }
        // Gives the day number; the time of day is dropped.
        case Variant::Kind::DateTime: return static_cast<std::int64_t>(std::trunc(v.AsDateTime().value));
        case Variant::Kind::Text: {
            const std::u16string t(platform::TrimBlanks(v.AsText()));
            if (t.empty()) return 0;
            std::int64_t i = 0;
            if (!ParseInt(t, i)) ConvertFail(t, "integer value");
            return i;
        }
        // Null and empty values read as 0, so a caller who must tell them from a real 0 asks
        // IsNull first.
        default: return 0;
    }
}

void TField::SetAsInteger(std::int64_t value) { SetValue(Variant(value)); }

bool TField::AsBoolean() const {
    const Variant& v = Value();
    switch (v.kind()) {
        case Variant::Kind::Boolean: return v.AsBoolean();
        case Variant::Kind::Integer: return v.AsInteger() != 0;
        case Variant::Kind::Double: return v.AsDouble() != 0.0;
        case Variant::Kind::Text: {
            const std::u16string t = platform::AsciiUpper(platform::TrimBlanks(v.AsText()));
            if (t == u"TRUE" || t == u"T" || t == u"Y" || t == u"YES") return true;
            std::int64_t i = 0;
            if (ParseInt(t, i)) return i != 0;
            double d = 0;
            // Unlike Convert, reading is lenient: text that is neither a known word nor a number
            // gives false instead of an error.
            return ParseFloat(t, d) && d != 0.0;
        }
        default: return false;
    }
}

void TField::SetAsBoolean(bool value) { SetValue(Variant(value)); }

std::string TField::AsBytes() const {
    const Variant& v = Value();
    if (v.IsNull() || v.IsEmpty()) return {};
    // A byte field gives back its bytes as they were stored. Other fields give the UTF-8 form of
    // their text, the counterpart of what SetAsBytes decodes.
    if (IsByteType(FDataType) && v.kind() == Variant::Kind::Text) {
        std::string bytes;
        platform::Utf16ToLatin1(v.AsText(), bytes);
        return bytes;
    }
    return platform::Utf16ToUtf8(AsString());
}

void TField::SetAsBytes(std::string_view bytes) {
    if (IsByteType(FDataType)) SetValue(Variant(BytesToText(bytes)));
    else SetValue(Variant(platform::Utf8ToUtf16(bytes)));
}

// ---- TDataSet ---------------------------------------------------------------------------------

TField* TDataSet::FindField(std::u16string_view name) {
    // Both names are upper-cased through AsciiUpper before comparing, and the first match wins;
    // ReadRecords relies on this lookup to keep generated names unique.
    const std::u16string key = platform::AsciiUpper(name);
    for (auto& f : FFields)
        if (platform::AsciiUpper(f->FieldName()) == key) return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::u16string_view name) {
    if (TField* f = FindField(name)) return *f;
    throw EDataSetError("Field '" + platform::Utf16ToUtf8(name) + "' not found");
}

TField& TDataSet::AddField(std::u16string name, TFieldType dataType, int size) {
    // A record has one value for each field, so the list may change only while the dataset is
    // closed. ReadRecords can still add fields during Open because the state is not changed until
    // DoOpen is back.
    CheckInactive();
    // The fields are held by pointer, so a reference returned earlier stays valid when the vector
    // grows.
    FFields.push_back(std::make_unique<TField>(*this, std::move(name), dataType, size));
    return *FFields.back();
}

TField& TDataSet::CreateField(const TFieldDef& def) { return AddField(def.Name, def.DataType, def.Size); }

void TDataSet::ClearFields() {
    CheckInactive();
    // Destroys the TField objects; references and pointers to them held elsewhere dangle from here
    // on.
    FFields.clear();
}

void TDataSet::CheckActive() const {
    if (FState == dsInactive) throw EDataSetError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (FState != dsInactive) throw EDataSetError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // A pending edit is posted before the caller moves on. If Post throws, the exception stops the
    // move and the edit stays open.
    if (FState == dsEdit || FState == dsInsert) Post();
}

void TDataSet::Open() {
    if (Active()) return;
    FRecords.clear();
    if (FFields.empty())
        for (const auto& def : FFieldDefs) FFields.push_back(std::make_unique<TField>(*this, def.Name, def.DataType, def.Size));
    // Runs while the state is still inactive, which AddField and ClearFields require. An exception
    // from here leaves the dataset closed.
    DoOpen();
    if (FFields.empty()) {
        FRecords.clear();
        throw EDataSetError("Dataset has no fields");
    }
    // Must precede First, whose CheckBrowseMode throws on an inactive dataset.
    FState = dsBrowse;
    First();
}

void TDataSet::Close() {
    // An edit in progress is discarded, not posted; the fields stay for the next Open.
    FState = dsInactive;
    FRecords.clear();
    FBuffer.clear();
    FCurrent = -1;
    FEof = FBof = true;
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    // The key is taken as text before DoRefresh replaces the records it is read from.
    const std::u16string key = FCurrent >= 0 ? RecordKey(FRecords[static_cast<std::size_t>(FCurrent)]) : std::u16string();
    const long long old = FCurrent;
    DoRefresh();
    FEof = FBof = false;
    FCurrent = -1;
    if (!key.empty())
        for (std::size_t i = 0; i < FRecords.size(); ++i)
            if (RecordKey(FRecords[i]) == key) FCurrent = static_cast<long long>(i);
    // Without a key match the cursor stays near its old position: from index 5 with 3 records left
    // it goes to 2.
    if (FCurrent < 0 && !FRecords.empty()) FCurrent = std::clamp<long long>(old, 0, static_cast<long long>(FRecords.size()) - 1);
    if (FRecords.empty()) FEof = FBof = true;
}

void TDataSet::First() {
    CheckBrowseMode();
    FCurrent = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
}

void TDataSet::Last() {
    CheckBrowseMode();
    FCurrent = static_cast<long long>(FRecords.size()) - 1;
    FEof = true;
    FBof = FRecords.empty();
}

void TDataSet::Next() {
    CheckBrowseMode();
    // Eof is set by the step that finds no further record, not on reaching the last one, so a loop
    // that runs until Eof also visits the last record. The cursor then stays there.
    FBof = false;
    if (FCurrent + 1 < static_cast<long long>(FRecords.size())) ++FCurrent;
    else FEof = true;
}

void TDataSet::Prior() {
    CheckBrowseMode();
    // The mirror of Next: Bof is set by trying to step before the first record, and the cursor
    // stays on it.
    FEof = false;
    if (FCurrent > 0) --FCurrent;
    else FBof = true;
}

const Variant& TDataSet::RecordValue(std::size_t record, std::size_t field) const {
    // Reads the stored record, so an edit in progress does not show here; indexes out of range
    // throw std::out_of_range.
    return FRecords.at(record).at(field);
}

const Variant& TDataSet::CurrentValue(std::size_t field) const {
    // During an edit or insert the fields show the buffer, including values not yet posted.
    if (FState == dsEdit || FState == dsInsert) return FBuffer.at(field);
    if (FCurrent < 0) return NullValue();
    return FRecords[static_cast<std::size_t>(FCurrent)].at(field);
}

void TDataSet::SetCurrentValue(std::size_t field, Variant value) {
    if (FState != dsEdit && FState != dsInsert) throw EDataSetError("Dataset not in edit or insert mode");
    FBuffer.at(field) = std::move(value);
}

void TDataSet::Insert() {
    CheckBrowseMode();
    FBuffer.assign(FFields.size(), Variant::Null());
    // Remembers the place in front of the current record, or the end when there is none. FCurrent
    // itself does not move, so Cancel falls back to the record that was current.
    FInsertAt = FCurrent < 0 ? static_cast<long long>(FRecords.size()) : FCurrent;
    FState = dsInsert;
}

void TDataSet::Append() {
    CheckBrowseMode();
    FBuffer.assign(FFields.size(), Variant::Null());
    FInsertAt = static_cast<long long>(FRecords.size());
    FState = dsInsert;
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) return;
    // With nothing to edit, the call starts a new record instead.
    if (FRecords.empty() || FCurrent < 0) {
        Insert();
        return;
    }
    // Works on a copy, so Cancel has nothing to restore and DoPost can compare old and new values.
    FBuffer = FRecords[static_cast<std::size_t>(FCurrent)];
    FState = dsEdit;
}

void TDataSet::Post() {
    CheckActive();
    if (FState == dsEdit) {
        auto& stored = FRecords[static_cast<std::size_t>(FCurrent)];
        // DoPost comes before the record is replaced: if it throws, the stored record, the buffer
        // and the edit state are as before, and the caller can correct the values or cancel.
        DoPost(dsEdit, FBuffer, &stored);
        stored = std::move(FBuffer);
    } else if (FState == dsInsert) {
        // DoPost may change the buffer, as when it fills in a generated key, so the buffer is
        // moved into the records afterwards.
        DoPost(dsInsert, FBuffer, nullptr);
        const auto at = static_cast<std::size_t>(std::clamp<long long>(FInsertAt, 0, static_cast<long long>(FRecords.size())));
        FRecords.insert(FRecords.begin() + static_cast<std::ptrdiff_t>(at), std::move(FBuffer));
        FCurrent = static_cast<long long>(at);
        FEof = FBof = false;
    } else {
        return;
    }
    FBuffer.clear();
    FState = dsBrowse;
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    FBuffer.clear();
    FState = dsBrowse;
}

// ---- TMySQLDataSet ----------------------------------------------------------------------------

namespace {

// Bits of the column flags sent by the server; ReadRecords tests them to set IsKey and
// AutoIncrement.
constexpr unsigned kPriKeyFlag = 2;
constexpr unsigned kAutoIncrementFlag = 512;

// Bytes per character of a result column's character set (the server sends the length in bytes).
unsigned MaxBytesPerChar(unsigned charsetNr) {
    if (charsetNr == 45 || charsetNr == 46 || (charsetNr >= 224 && charsetNr <= 247) || charsetNr >= 255) return 4;
    if (charsetNr == 33 || charsetNr == 83 || (charsetNr >= 192 && charsetNr <= 223)) return 3;
    // A character set outside the ranges above counts as one byte per character, which leaves the
    // length undivided.
    return 1;
}

}  // namespace

TFieldType FieldTypeOfColumn(int typeCode, unsigned flags, unsigned charsetNr) {
    (void)flags;
    // The server uses the same type codes for binary and character columns; character set 63 marks
    // the binary ones and so separates BLOB from TEXT and BINARY from CHAR.
    const bool binary = charsetNr == 63;
    switch (typeCode) {
        case db::ftTiny:
        case db::ftShort: return ftSmallint;
        case db::ftLong:
        case db::ftInt24:
        case db::ftYear: return ftInteger;
        case db::ftLongLong:
        case db::ftBit: return ftLargeint;
        case db::ftDecimal:
        case db::ftNewDecimal:
        case db::ftFloat:
        case db::ftDouble: return ftFloat;
        case db::ftDate:
        case db::ftNewDate: return ftDate;
        case db::ftTime: return ftTime;
        case db::ftDateTime:
        case db::ftTimestamp: return ftDateTime;
        case db::ftTinyBlob:
        case db::ftMediumBlob:
        case db::ftLongBlob:
        case db::ftBlob:
        case db::ftGeometry: return binary ? ftBlob : ftMemo;
        case db::ftJson: return ftMemo;
        case db::ftVarChar:
        case db::ftVarString:
        case db::ftString:
        case db::ftEnum:
        case db::ftSet: return binary ? ftBytes : ftString;
        default: return ftUnknown;
    }
}

// Keeps a pointer to the caller's connection, which must outlive the dataset.
TMySQLDataSet::TMySQLDataSet(db::TMySQLConnection& connection) : FConnection(&connection) {}
TMySQLDataSet::~TMySQLDataSet() = default;

std::u16string TMySQLDataSet::DecodeText(std::string_view bytes) const {
    // The connection settings choose the decoding for column names and values alike; ReadRecords
    // encodes field names by the same test when it looks up a column.
    if (FConnection->UseUnicode || FConnection->IsUtf8) return platform::Utf8ToUtf16(bytes);
    return platform::Latin1ToUtf16(bytes);
}

void TMySQLDataSet::DoOpen() {
    // Fields made by an earlier open are dropped, so that a changed SQL text gets fields for its
    // own columns. A single field that was not made this way keeps the whole list.
    bool autoFields = FieldCount() > 0;
    for (std::size_t i = 0; i < FieldCount(); ++i) autoFields = autoFields && Fields(i).AutoCreated;
    if (autoFields) ClearFields();
    ReadRecords(true);
}

void TMySQLDataSet::DoRefresh() { ReadRecords(false); }

void TMySQLDataSet::ReadRecords(bool bindFields) {
    db::TMySQLQuery q(*FConnection);
    q.SetSQL(FSQL);
    q.Open(true);
    const std::size_t columns = q.FieldCount();
    // Holds the result column for each field, by field index; -1 marks a field with no column,
    // whose values are read as Null.
    std::vector<int> columnOf;
    if (bindFields && FieldCount() == 0) {
        FieldDefs().clear();
        for (std::size_t c = 0; c < columns; ++c) {
            const db::TFieldInfo& info = q.Field(c);
            const TFieldType type = FieldTypeOfColumn(info.typeCode, info.flags, info.charsetNr);
            int size = 0;
            // The server reports the length in bytes: 80 bytes at 4 bytes per character give a
            // size of 20.
            if (type == ftString) size = static_cast<int>(info.length / MaxBytesPerChar(info.charsetNr));
            else if (type == ftBytes) size = static_cast<int>(info.length);
            std::u16string name = DecodeText(info.name);
            // A repeated column name gets a number: two columns "id" become "id" and "id_1".
            for (int n = 1; FindField(name); ++n) name = DecodeText(info.name) + u"_" + Ascii(std::to_string(n));
            FieldDefs().push_back({name, type, size});
            TField& f = AddField(name, type, size);
            f.AutoCreated = true;
            // Counted from 1. The position is kept because a renamed duplicate could not be found
            // in the result by its field name.
            f.FieldNo = static_cast<int>(c) + 1;
        }
    }
    for (std::size_t i = 0; i < FieldCount(); ++i) {
        TField& f = Fields(i);
        int c = -1;
        if (f.FieldKind == fkData) {
            if (f.AutoCreated && f.FieldNo >= 1 && static_cast<std::size_t>(f.FieldNo) <= columns) {
                c = f.FieldNo - 1;
            } else {
                std::string name;
                if (FConnection->UseUnicode || FConnection->IsUtf8) name = platform::Utf16ToUtf8(f.FieldName());
                else platform::Utf16ToLatin1(f.FieldName(), name);
                c = q.FieldIndex(name);
                if (c < 0) throw EDataSetError("Field '" + platform::Utf16ToUtf8(f.FieldName()) + "' not found");
            }
            const db::TFieldInfo& info = q.Field(static_cast<std::size_t>(c));
            // DoPost builds its statements from these origins, because an alias in the query can
            // differ from the real column name.
            f.OriginTable = info.orgTable;
            f.OriginDatabase = info.database;
            f.OriginName = info.orgName;
            f.IsKey = (info.flags & kPriKeyFlag) != 0;
            f.AutoIncrement = (info.flags & kAutoIncrementFlag) != 0;
        }
        columnOf.push_back(c);
    }
    // The old records go only after the query has run and the fields have found their columns, so
    // a failure up to here leaves them in place during a refresh.
    FRecords.clear();
    for (; !q.Eof(); q.Next()) {
        std::vector<Variant> record;
        record.reserve(FieldCount());
        for (std::size_t i = 0; i < FieldCount(); ++i) {
            const int c = columnOf[i];
            if (c < 0 || q.IsNull(static_cast<std::size_t>(c))) {
                record.push_back(Variant::Null());
                continue;
            }
            const std::string_view raw = q.Value(static_cast<std::size_t>(c));
            const TField& f = Fields(i);
            const db::TFieldInfo& info = q.Field(static_cast<std::size_t>(c));
            if (info.typeCode == db::ftBit && IsIntegerType(f.DataType())) {
                std::int64_t v = 0;
                // BIT values arrive as raw bytes, highest first: 01 02 gives 258.
                for (unsigned char b : raw) v = (v << 8) | b;
                record.push_back(Variant(v));
            } else if (IsByteType(f.DataType())) {
                record.push_back(Variant(BytesToText(raw)));
            } else if (f.DataType() == ftString || f.DataType() == ftMemo) {
                record.push_back(info.binary ? Variant(BytesToText(raw)) : Variant(DecodeText(raw)));
            } else {
                // Numbers and dates come as ASCII text; the field's conversion reads the server's forms.
                if (f.DataType() == ftFloat) {
                    // Goes around ParseFloat, whose separators are those of the process, while the
                    // server writes "." for the decimals. The string copy supplies the terminating
                    // zero that strtod needs and a view lacks.
                    record.push_back(Variant(std::strtod(std::string(raw).c_str(), nullptr)));
                } else {
                    // A value the field's kind cannot hold (an unsigned BIGINT beyond the signed
                    // range, a date with a zero month) is kept as the server's text.
                    const Variant text(Ascii(std::string(raw)));
                    try {
                        record.push_back(f.Convert(text));
                    } catch (const EFieldConvertError&) {
                        record.push_back(text);
                    }
                }
            }
        }
        FRecords.push_back(std::move(record));
    }
}

std::u16string TMySQLDataSet::QuotedName(const std::string& name) const {
    std::u16string r = u"`";
    for (char16_t ch : DecodeText(name)) {
        // A backtick inside the name is doubled, so it cannot end the quoted name early.
        if (ch == u'`') r += u'`';
        r += ch;
    }
    return r + u"`";
}

std::u16string TMySQLDataSet::SqlLiteral(const TField& field, const Variant& value) {
    using K = Variant::Kind;
    if (value.IsNull() || value.IsEmpty()) return u"NULL";
    switch (value.kind()) {
        case K::Integer: return Ascii(std::to_string(value.AsInteger()));
        case K::Boolean: return value.AsBoolean() ? u"1" : u"0";
        case K::Double: {
            // Infinity and NaN have no SQL literal, so the post stops here before a statement is
            // sent.
            if (!std::isfinite(value.AsDouble())) throw EDataSetError("Value of field '" + platform::Utf16ToUtf8(field.FieldName()) + "' is not a finite number");
            char buf[64];
            // Seventeen significant digits are enough to read back the same double; 0.1 is written
            // as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", value.AsDouble());
            return Ascii(buf);
        }
        case K::DateTime: {
            const double v = value.AsDateTime().value;
            // A time field is written as a duration, so hours above 23 and the sign survive: -1.5
            // gives '-36:00:00'.
            if (field.DataType() == ftTime) return u"'" + Ascii((v < 0 ? "-" : "") + TimeText(TimeOfDuration(v), true)) + u"'";
            const FormatSettings& fs = ProcessFormatSettings();
            // The hyphens are fixed, since the server expects year-month-day and not the date form
            // of the process.
            std::u16string s = datetext::FormatDateTime(u"yyyy-mm-dd", v, fs);
            if (field.DataType() != ftDate) {
                s += datetext::FormatDateTime(u" hh:nn:ss", v, fs);
                if (datetext::DecodeDateTime(v).msec) s += datetext::FormatDateTime(u".zzz", v, fs);
            }
            return u"'" + s + u"'";
        }
        case K::Text:
            if (IsByteType(field.DataType())) {
                // Bytes go as a hexadecimal literal, which no text encoding of the statement touches.
                static const char* kHex = "0123456789ABCDEF";
                std::u16string r = u"X'";
                for (char16_t ch : value.AsText()) {
                    // Takes the low byte of each code unit, which relies on the byte-text form
                    // made by Convert and ReadRecords: "AB" becomes X'4142'.
                    r += static_cast<char16_t>(kHex[(ch >> 4) & 0xF]);
                    r += static_cast<char16_t>(kHex[ch & 0xF]);
                }
                return r + u"'";
            }
            return FConnection->QuoteString(std::u16string_view(value.AsText()));
        default: return u"NULL";
    }
}

// Writes one record to its table, as an INSERT or as an UPDATE of the changed columns. `oldRecord`
// is read for an UPDATE only and must not be null there.
void TMySQLDataSet::DoPost(TDataSetState state, std::vector<Variant>& record, const std::vector<Variant>* oldRecord) {
    // The one table the record belongs to.
    std::string table, database;
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < FieldCount(); ++i) {
        const TField& f = Fields(i);
        // Fields that are not data fields or have no origin column, such as the result of an
        // expression, are left out of the statement.
        if (f.FieldKind != fkData || f.OriginName.empty() || f.OriginTable.empty()) continue;
        if (table.empty()) {
            table = f.OriginTable;
            database = f.OriginDatabase;
        } else if (f.OriginTable != table || f.OriginDatabase != database) {
            // One statement writes one table, so a joined result can be posted only if its other
            // columns have no origin.
            throw EDataSetError("Cannot post a record whose fields come from more than one table");
        }
        columns.push_back(i);
    }
    if (columns.empty()) throw EDataSetError("Cannot post a record whose fields come from no table");
    const std::u16string target = (database.empty() ? u"" : QuotedName(database) + u".") + QuotedName(table);

    if (state == dsInsert) {
        std::u16string names, values;
        for (std::size_t i : columns) {
            // Null columns are left out, so the server applies its defaults and generates the
            // auto-increment value.
            if (record[i].IsNull() || record[i].IsEmpty()) continue;
            if (!names.empty()) names += u", ", values += u", ";
            names += QuotedName(Fields(i).OriginName);
            values += SqlLiteral(Fields(i), record[i]);
        }
        FConnection->ExecSQL(u"INSERT INTO " + target + u" (" + names + u") VALUES (" + values + u")");
        for (std::size_t i : columns) {
            // The generated key is read back into the record, which Post then stores. It has to
            // happen on the same connection, because LAST_INSERT_ID belongs to the session.
            if (!Fields(i).AutoIncrement || !record[i].IsNull()) continue;
            db::TMySQLQuery q(*FConnection);
            q.SetSQL(std::string("SELECT LAST_INSERT_ID()"));
            q.Open(true);
            if (!q.Eof()) record[i] = Variant(q.AsInteger(0));
        }
        return;
    }

    std::u16string sets, where;
    // Only columns whose value differs from the old record are set, so other changes made on the
    // server in the meantime are not overwritten.
    for (std::size_t i : columns)
        if (!(record[i] == (*oldRecord)[i])) {
            if (!sets.empty()) sets += u", ";
            sets += QuotedName(Fields(i).OriginName) + u" = " + SqlLiteral(Fields(i), record[i]);
        }
    // An edit that changed nothing sends no statement, and Post still ends normally.
    if (sets.empty()) return;
    bool hasKey = false;
    for (std::size_t i : columns) hasKey = hasKey || Fields(i).IsKey;
    for (std::size_t i : columns) {
        const TField& f = Fields(i);
        // Without a key the row is found by its old values; large objects and binary floating-point
        // values (which may not compare equal to the stored decimals) are left out.
        if (hasKey ? !f.IsKey : f.DataType() == ftBlob || f.DataType() == ftMemo || f.DataType() == ftFloat) continue;
        // The old values are used, so a row whose key was edited is still found under its former
        // key. The operator is the null-safe equality, since a plain "=" does not match NULL with
        // NULL.
        if (!where.empty()) where += u" AND ";
        where += QuotedName(f.OriginName) + u" <=> " + SqlLiteral(f, (*oldRecord)[i]);
    }
    if (where.empty()) throw EDataSetError("Cannot post: the record has no columns to identify it by");
    // Without a key several equal rows may match; the limit keeps the change to one of them.
    FConnection->ExecSQL(u"UPDATE " + target + u" SET " + sets + u" WHERE " + where + u" LIMIT 1");
}

std::u16string TMySQLDataSet::RecordKey(const std::vector<Variant>& record) const {
    std::u16string key;
    for (std::size_t i = 0; i < FieldCount(); ++i) {
        const TField& f = Fields(i);
        // Without key columns the result is empty, and Refresh then goes by position.
        if (!f.IsKey) continue;
        key += VariantText(record[i], f.DataType());
        // The separator keeps the parts of a compound key apart; without it the keys "1", "23" and
        // "12", "3" would read the same.
        key += u'\x1F';
    }
    return key;
}

}  // namespace vesk
