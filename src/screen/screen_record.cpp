/*
 * Decodes a screen record straight from its bytes, on request, without building a parsed copy. The
 * two bounded readers carry most of the decoding: the header words give the offsets of the tables,
 * and the lists built at those offsets count their entries once, on construction. The views, spans
 * and option data handed out point into the record's bytes, so those bytes must outlive them; only
 * the characters of a text run are copied out. The lookups at the end walk the screen table
 * linearly and build a fresh view for each record they look at.
 */
#include "screen/screen_record.h"

#include "shell/platform/little_endian.h"

namespace snt {

std::uint8_t recordByte(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return offset < bytes.size() ? bytes[offset] : std::uint8_t{0};
}

// A word with only its first byte inside counts as outside: in a 10-byte record, offset 9 gives
// the end marker and offset 8 is the last real word.
std::uint16_t recordWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 1 >= bytes.size()) return record_format::endMarker;
    return readLe16(bytes.data() + offset);
}

AttributeRun AttributeRun::decode(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return {recordByte(bytes, offset), recordByte(bytes, offset + 1), recordByte(bytes, offset + 2),
            recordByte(bytes, offset + 3)};
}

TextRun TextRun::decode(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return {recordByte(bytes, offset), recordByte(bytes, offset + 1), recordByte(bytes, offset + 2),
            recordWord(bytes, offset + 3)};
}

FieldDescriptor FieldDescriptor::decode(std::span<const std::uint8_t> bytes, std::size_t offset) {
    FieldDescriptor field;
    field.column = recordByte(bytes, offset);
    field.row = recordByte(bytes, offset + 1);
    field.attribute = recordByte(bytes, offset + 2);
    field.length = recordByte(bytes, offset + 3);
    field.fieldKind = recordByte(bytes, offset + 4);
    field.fieldFlags = recordByte(bytes, offset + 5);
    field.dataRef = recordWord(bytes, offset + 6);
    field.resultRef = recordWord(bytes, offset + 8);
    field.optionListRef = recordWord(bytes, offset + 10);
    return field;
}

namespace {

// The cast is made only after the lookup has found the number, so an unknown reference becomes
// None and not an enum value without a variable.
BoundVariable asBoundVariable(std::uint16_t ref) {
    return boundVariableInfo(ref) != nullptr ? static_cast<BoundVariable>(ref)
                                             : BoundVariable::None;
}

} // namespace

// The kind is tested first because a choice list's item offset could happen to equal a variable's
// number.
BoundVariable FieldDescriptor::boundVariable() const {
    return kind() == FieldKind::ChoiceList ? BoundVariable::None : asBoundVariable(dataRef);
}

BoundVariable FieldDescriptor::resultVariable() const {
    return isList() ? asBoundVariable(resultRef) : BoundVariable::None;
}

std::uint16_t FieldOption::value() const {
    if (data.size() < 2) return 0;
    return readLe16(data.data());
}

// Splits at the zero bytes: 41 00 00 42 gives "A", "" and "B". A last text without its zero is
// kept, and a closing zero adds no empty text after it.
std::vector<std::string_view> FieldOption::texts() const {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = start;
        while (end < data.size() && data[end] != 0)
            ++end;
        result.emplace_back(reinterpret_cast<const char*>(data.data() + start), end - start);
        start = end + 1;
    }
    return result;
}

ItemList::ItemList(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t itemLength)
    : bytes_(bytes), offset_(offset), itemLength_(itemLength) {
    // With length 0 the scan below would never advance.
    if (itemLength == 0) return;
    std::size_t at = offset;
    while (at + itemLength <= bytes.size() && recordWord(bytes, at) != record_format::endMarker) {
        at += itemLength;
        ++count_;
    }
    // The word test alone is not enough, since a read past the end also gives the end marker; the
    // bounds test tells a real marker from a list cut off by the record's end.
    terminated_ = at + 2 <= bytes.size() && recordWord(bytes, at) == record_format::endMarker;
}

std::string_view ItemList::operator[](std::size_t index) const {
    if (index >= count_) return {};
    return {reinterpret_cast<const char*>(bytes_.data() + offset_ + index * itemLength_),
            itemLength_};
}

// An entry is a code word, a length byte and that many data bytes, so one with 2 data bytes moves
// the scan on by 5.
OptionList::OptionList(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::size_t at = offset;
    while (at + 3 <= bytes.size()) {
        const std::uint16_t code = recordWord(bytes, at);
        if (code == record_format::endMarker) break;
        const std::size_t length = bytes[at + 2];
        // An entry whose data would run past the record is dropped; the entries before it stay,
        // and the list counts as not terminated.
        if (at + 3 + length > bytes.size()) return;
        options_.push_back({code, bytes.subspan(at + 3, length)});
        at += 3 + length;
    }
    // A marker in the record's last two bytes stops the loop by its 3-byte condition, before the
    // test inside, so it is looked for again here.
    terminated_ = recordWord(bytes, at) == record_format::endMarker && at + 2 <= bytes.size();
}

bool OptionList::contains(OptionCode code) const {
    for (const FieldOption& option : options_) {
        if (option.optionCode() == code) return true;
    }
    return false;
}

std::uint16_t ScreenRecord::paletteOffset() const {
    return hasLongHeader() ? wordAt(record_format::paletteOffsetWord) : std::uint16_t{0};
}

std::string_view ScreenRecord::screenId() const {
    const std::size_t at = geometryOffset() + record_format::screenIdOffsetInGeometry;
    if (at + record_format::screenIdLength > bytes_.size()) return {};
    return {reinterpret_cast<const char*>(bytes_.data() + at), record_format::screenIdLength};
}

// A missing id or a character other than a digit gives 0. The sum is kept to 16 bits, so 65536
// would also read as 0.
std::uint16_t ScreenRecord::screenIdNumber() const {
    std::uint16_t value = 0;
    for (char digit : screenId()) {
        if (digit < '0' || digit > '9') return 0;
        value = static_cast<std::uint16_t>(value * 10 + (digit - '0'));
    }
    return value;
}

std::optional<Palette> ScreenRecord::palette() const {
    const std::size_t at = paletteOffset();
    // Offset 0 stands for no palette, and a block that does not fit whole is refused, which makes
    // the direct indexing below stay in range.
    if (at == 0 || at + record_format::paletteSize > bytes_.size()) return std::nullopt;
    Palette palette;
    for (std::size_t colour = 0; colour < palette.size(); ++colour) {
        palette[colour] = {bytes_[at + colour * 3], bytes_[at + colour * 3 + 1],
                           bytes_[at + colour * 3 + 2]};
    }
    return palette;
}

// A zero byte right at the offset gives an empty span, which is distinct from nullopt.
std::optional<std::span<const std::uint8_t>>
ScreenRecord::storedString(std::uint16_t offset) const {
    for (std::size_t at = offset; at < bytes_.size(); ++at) {
        if (bytes_[at] == 0) return bytes_.subspan(offset, at - offset);
    }
    return std::nullopt;
}

std::string ScreenRecord::text(const TextRun& run) const {
    std::string characters;
    if (auto stored = storedString(run.stringOffset)) {
        // The complement is computed as an int, so the mask keeps its low byte: BEh becomes 41h,
        // "A". An unterminated string gives no characters.
        for (std::uint8_t byte : *stored)
            characters.push_back(static_cast<char>(~byte & 0xFF));
    }
    return characters;
}

ItemList ScreenRecord::items(const FieldDescriptor& field) const {
    if (field.kind() != FieldKind::ChoiceList) return {};
    return {bytes_, field.dataRef, field.length};
}

OptionList ScreenRecord::options(const FieldDescriptor& field) const {
    // Without this test, offset 0 would parse the record's own header as options.
    if (field.optionListRef == 0) return {};
    return {bytes_, field.optionListRef};
}

bool ScreenRecord::isDisplayOnly() const {
    const EntryList<FieldDescriptor> list = fields();
    // A record without fields would pass the loop below, so it is ruled out first.
    if (list.empty()) return false;
    for (const FieldDescriptor& field : list) {
        if (field.kind() != FieldKind::OutputText) return false;
    }
    return true;
}

// A handle without a table entry gives an empty record, whose lists are empty and whose screen id
// number is 0.
ScreenRecord screenRecord(Screen screen) {
    for (const ScreenTableEntry& entry : screenTable()) {
        if (entry.screen == screen) return ScreenRecord(entry.bytes);
    }
    return {};
}

std::string_view screenName(Screen screen) {
    for (const ScreenTableEntry& entry : screenTable()) {
        if (entry.screen == screen) return entry.name;
    }
    return {};
}

// Counts through the handle values from 0 to screenCount - 1, so the order does not depend on the
// table's. Asking for id 0 also collects handles whose record has no readable id.
std::vector<Screen> screensWithId(std::uint16_t screenId) {
    std::vector<Screen> found;
    for (std::size_t i = 0; i < screenCount; ++i) {
        const Screen screen = static_cast<Screen>(i);
        if (screenRecord(screen).screenIdNumber() == screenId) found.push_back(screen);
    }
    return found;
}

std::optional<ScreenRecord> findScreen(std::uint16_t screenId) {
    for (std::size_t i = 0; i < screenCount; ++i) {
        const ScreenRecord record = screenRecord(static_cast<Screen>(i));
        if (record.screenIdNumber() == screenId) return record;
    }
    return std::nullopt;
}

} // namespace snt
