#pragma once
// Read access to the compiled screen records: a `ScreenRecord` is a view of one record's bytes
// with small decoding accessors for every part of it, and the record table finds a record by its
// handle or by its screen id.
//
// Reads never go past the record's bytes: a byte outside reads as 00h and a word outside as
// FFFFh, so a damaged record ends its lists early instead of reading foreign memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/bound_variable.h"
#include "screen/record_format.h"
#include "screen/screens.h"

namespace snt {

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
using Palette = std::array<PaletteEntry, record_format::paletteColours>;

std::uint8_t recordByte(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t recordWord(std::span<const std::uint8_t> bytes, std::size_t offset);

struct AttributeRun {
    static constexpr std::size_t size = record_format::attributeRunSize;
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    std::uint8_t attribute = 0;
    std::uint8_t count = 0;
    static AttributeRun decode(std::span<const std::uint8_t> bytes, std::size_t offset);
};

struct TextRun {
    static constexpr std::size_t size = record_format::textRunSize;
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    std::uint8_t attribute = 0;
    std::uint16_t stringOffset = 0;
    static TextRun decode(std::span<const std::uint8_t> bytes, std::size_t offset);
};

struct FieldDescriptor {
    static constexpr std::size_t size = record_format::fieldDescriptorSize;
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    std::uint8_t attribute = 0;
    std::uint8_t length = 0;
    std::uint8_t fieldKind = 0;
    std::uint8_t fieldFlags = 0;
    std::uint16_t dataRef = 0;
    std::uint16_t resultRef = 0;
    std::uint16_t optionListRef = 0;

    static FieldDescriptor decode(std::span<const std::uint8_t> bytes, std::size_t offset);

    FieldKind kind() const { return static_cast<FieldKind>(fieldKind); }
    bool has(FieldFlag flag) const { return (fieldFlags & static_cast<std::uint8_t>(flag)) != 0; }
    bool isList() const {
        return kind() == FieldKind::ChoiceList || kind() == FieldKind::TableList;
    }
    // The variable the field shows: the bound text or number of a text or output field, the
    // record table of a table list; None for a choice list, whose dataRef is its item list.
    BoundVariable boundVariable() const;
    // Where a list field puts its result; None for the other kinds.
    BoundVariable resultVariable() const;
};

// One entry of a field's option list: its code and its data bytes.
struct FieldOption {
    std::uint16_t code = 0;
    std::span<const std::uint8_t> data;

    OptionCode optionCode() const { return static_cast<OptionCode>(code); }
    // The 16-bit value of MinValue and MaxValue (low byte first); 0 when the data is shorter.
    std::uint16_t value() const;
    // The zero-terminated texts of InitialValue, AllowedValues and InitialAndAllowed, each up to
    // its zero byte and all within the entry's data.
    std::vector<std::string_view> texts() const;
};

// The entries of one fixed-size table of a record, from its offset up to the end marker.
template <typename Entry> class EntryList {
public:
    EntryList() = default;
    EntryList(std::span<const std::uint8_t> bytes, std::size_t offset)
        : bytes_(bytes), offset_(offset) {
        std::size_t at = offset;
        while (at + Entry::size <= bytes.size() &&
               recordWord(bytes, at) != record_format::endMarker) {
            at += Entry::size;
            ++count_;
        }
        terminated_ = recordWord(bytes, at) == record_format::endMarker && at + 2 <= bytes.size();
    }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const EntryList* list, std::size_t index) : list_(list), index_(index) {}
        Entry operator*() const { return (*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const EntryList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Entry operator[](std::size_t index) const {
        return Entry::decode(bytes_, offset_ + index * Entry::size);
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, count_); }
    // Record offset of the entry, and of the end marker for index size().
    std::size_t offsetOf(std::size_t index) const { return offset_ + index * Entry::size; }
    // The list ends with its end marker inside the record.
    bool terminated() const { return terminated_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    std::size_t count_ = 0;
    bool terminated_ = false;
};

// The items of a choice list: each exactly the field's length of plain characters.
class ItemList {
public:
    ItemList() = default;
    ItemList(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t itemLength);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t index) const;
    bool terminated() const { return terminated_; }
    // Record offset just past the end marker.
    std::size_t endOffset() const { return offset_ + count_ * itemLength_ + 2; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    std::size_t itemLength_ = 0;
    std::size_t count_ = 0;
    bool terminated_ = false;
};

// The option list of a field, in list order.
class OptionList {
public:
    OptionList() = default;
    OptionList(std::span<const std::uint8_t> bytes, std::size_t offset);
    std::size_t size() const { return options_.size(); }
    bool empty() const { return options_.empty(); }
    const FieldOption& operator[](std::size_t index) const { return options_[index]; }
    auto begin() const { return options_.begin(); }
    auto end() const { return options_.end(); }
    bool terminated() const { return terminated_; }
    // Whether an entry of this code is in the list.
    bool contains(OptionCode code) const;

private:
    std::vector<FieldOption> options_;
    bool terminated_ = false;
};

class ScreenRecord {
public:
    ScreenRecord() = default;
    explicit ScreenRecord(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::uint8_t byteAt(std::size_t offset) const { return recordByte(bytes_, offset); }
    std::uint16_t wordAt(std::size_t offset) const { return recordWord(bytes_, offset); }

    // Header.
    std::uint16_t geometryOffset() const { return wordAt(record_format::geometryOffsetWord); }
    std::uint16_t attributeRunsOffset() const {
        return wordAt(record_format::attributeRunsOffsetWord);
    }
    std::uint16_t textRunsOffset() const { return wordAt(record_format::textRunsOffsetWord); }
    std::uint16_t fieldTableOffset() const { return wordAt(record_format::fieldTableOffsetWord); }
    bool hasLongHeader() const { return geometryOffset() == record_format::longGeometryOffset; }
    // The palette block's offset; 0 for a record with the short header.
    std::uint16_t paletteOffset() const;

    // Geometry and screen id.
    std::uint8_t column() const { return byteAt(geometryOffset() + 0u); }
    std::uint8_t row() const { return byteAt(geometryOffset() + 1u); }
    std::uint8_t width() const { return byteAt(geometryOffset() + 2u); }
    std::uint8_t height() const { return byteAt(geometryOffset() + 3u); }
    std::uint8_t screenFlags() const { return byteAt(geometryOffset() + 4u); }
    bool has(ScreenFlag flag) const {
        return (screenFlags() & static_cast<std::uint8_t>(flag)) != 0;
    }
    // The five ASCII digits of the screen id.
    std::string_view screenId() const;
    // The screen id as a number (00300 is 300).
    std::uint16_t screenIdNumber() const;

    // The palette block of a long-header record.
    std::optional<Palette> palette() const;

    EntryList<AttributeRun> attributeRuns() const { return {bytes_, attributeRunsOffset()}; }
    EntryList<TextRun> textRuns() const { return {bytes_, textRunsOffset()}; }
    EntryList<FieldDescriptor> fields() const { return {bytes_, fieldTableOffset()}; }

    // The stored bytes of the string at `offset`, without its 00h; nullopt when no 00h ends it
    // inside the record.
    std::optional<std::span<const std::uint8_t>> storedString(std::uint16_t offset) const;
    // The characters a text run writes: the complement of each stored byte.
    std::string text(const TextRun& run) const;

    // The items of a choice list field (empty for other kinds).
    ItemList items(const FieldDescriptor& field) const;
    // The option list of a field (empty when it has none).
    OptionList options(const FieldDescriptor& field) const;

    bool hasFields() const { return !fields().empty(); }
    // At least one field, and every field an output field.
    bool isDisplayOnly() const;

private:
    std::span<const std::uint8_t> bytes_;
};

// One compiled record of the program's record table.
struct ScreenTableEntry {
    Screen screen;
    std::string_view name; // the handle's name, as in the screen sources
    std::span<const std::uint8_t> bytes;
};

// Every record of the program (compiled from the screen sources at build time).
std::span<const ScreenTableEntry> screenTable();

ScreenRecord screenRecord(Screen screen);
std::string_view screenName(Screen screen);
// The first record with this screen id, in the order of `Screen`; nullopt when there is none.
std::optional<ScreenRecord> findScreen(std::uint16_t screenId);
// Every record with this screen id, in the order of `Screen`.
std::vector<Screen> screensWithId(std::uint16_t screenId);

} // namespace snt
