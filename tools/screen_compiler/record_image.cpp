#include "record_image.h"

#include <map>
#include <string>

#include "shell/platform/little_endian.h"

namespace snt::screen_compiler {

namespace {

namespace format = record_format;

class RecordImageWriter {
public:
    explicit RecordImageWriter(const RecordLayout& layout) : layout_(layout) {}

    std::vector<std::uint8_t> write() {
        writeHeaderAndGeometry();
        writeAttributeRuns();
        putWord(format::textRunsOffsetWord, here());
        writeTextRuns();
        putWord(format::fieldTableOffsetWord, here());
        writeFields();
        return std::move(bytes_);
    }

private:
    std::uint16_t here() const { return static_cast<std::uint16_t>(bytes_.size()); }

    void putWord(std::size_t at, std::uint16_t value) { writeLe16(bytes_.data() + at, value); }

    void appendWord(std::uint16_t value) {
        bytes_.resize(bytes_.size() + 2);
        putWord(bytes_.size() - 2, value);
    }

    // Room for a table of `count` entries of `size` bytes, ended by the end marker; its start.
    std::size_t reserveTable(std::size_t count, std::size_t size) {
        const std::size_t start = bytes_.size();
        bytes_.resize(start + count * size);
        appendWord(format::endMarker);
        return start;
    }

    // The long header of a record with a palette, the short one of any other; the geometry's
    // reserved byte is 00h.
    void writeHeaderAndGeometry() {
        const bool longHeader = !layout_.palette.empty();
        bytes_.assign(longHeader ? 12 : 8, 0);
        putWord(format::geometryOffsetWord,
                longHeader ? format::longGeometryOffset : format::shortGeometryOffset);
        putWord(format::attributeRunsOffsetWord,
                longHeader ? format::longAttributeRunsOffset : format::shortAttributeRunsOffset);
        if (longHeader) putWord(format::paletteOffsetWord, format::longPaletteOffset);
        bytes_.insert(bytes_.end(), {layout_.column, layout_.row, layout_.width, layout_.height,
                                     layout_.flags, 0});
        for (char digit : layout_.screenId)
            bytes_.push_back(static_cast<std::uint8_t>(digit));
        for (const PaletteEntry& rgb : layout_.palette)
            bytes_.insert(bytes_.end(), rgb.begin(), rgb.end());
    }

    void writeAttributeRuns() {
        for (const AttributeRunEntry& run : layout_.attributeRuns) {
            bytes_.insert(bytes_.end(), {static_cast<std::uint8_t>(run.column),
                                         static_cast<std::uint8_t>(run.row), run.attribute,
                                         static_cast<std::uint8_t>(run.count)});
        }
        appendWord(format::endMarker);
    }

    // The run table, then the string pool, where equal strings are stored once, complemented
    // and ended by 00h. The pool is keyed by the bytes as a string (a map keyed by byte vectors
    // trips a false overread warning of GCC 12 at -O3).
    void writeTextRuns() {
        const std::size_t table = reserveTable(layout_.textRuns.size(), format::textRunSize);
        std::map<std::string, std::uint16_t> pool;
        for (std::size_t i = 0; i < layout_.textRuns.size(); ++i) {
            const TextRunEntry& run = layout_.textRuns[i];
            auto [found, added] =
                pool.try_emplace(std::string(run.characters.begin(), run.characters.end()), here());
            if (added) {
                for (std::uint8_t character : run.characters)
                    bytes_.push_back(static_cast<std::uint8_t>(~character & 0xFF));
                bytes_.push_back(0);
            }
            const std::size_t at = table + i * format::textRunSize;
            bytes_[at] = static_cast<std::uint8_t>(run.column);
            bytes_[at + 1] = static_cast<std::uint8_t>(run.row);
            bytes_[at + 2] = run.attribute;
            putWord(at + 3, found->second);
        }
    }

    // The field table, then the item lists of the choice lists, then the option lists.
    void writeFields() {
        const std::vector<FieldEntry>& fields = layout_.fields;
        const std::size_t table = reserveTable(fields.size(), format::fieldDescriptorSize);
        std::vector<std::uint16_t> itemOffsets(fields.size(), 0);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].kind != FieldKind::ChoiceList) continue;
            itemOffsets[f] = here();
            bytes_.insert(bytes_.end(), fields[f].items.begin(), fields[f].items.end());
            appendWord(format::endMarker);
        }
        std::vector<std::uint16_t> optionOffsets(fields.size(), 0);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].options.empty()) continue;
            optionOffsets[f] = here();
            writeOptionList(fields[f].options);
        }
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const bool choiceList = fields[f].kind == FieldKind::ChoiceList;
            writeFieldDescriptor(table + f * format::fieldDescriptorSize, fields[f],
                                 choiceList ? itemOffsets[f] : fields[f].dataRef, optionOffsets[f]);
        }
    }

    // Each option is its code word, a length byte and that many data bytes.
    void writeOptionList(const std::vector<OptionSource>& options) {
        for (const OptionSource& option : options) {
            appendWord(static_cast<std::uint16_t>(option.code));
            bytes_.push_back(static_cast<std::uint8_t>(option.data.size()));
            bytes_.insert(bytes_.end(), option.data.begin(), option.data.end());
        }
        appendWord(format::endMarker);
    }

    void writeFieldDescriptor(std::size_t at, const FieldEntry& field, std::uint16_t dataRef,
                              std::uint16_t optionListRef) {
        bytes_[at] = field.column;
        bytes_[at + 1] = field.row;
        bytes_[at + 2] = field.attribute;
        bytes_[at + 3] = field.length;
        bytes_[at + 4] = static_cast<std::uint8_t>(field.kind);
        bytes_[at + 5] = field.flags;
        putWord(at + 6, dataRef);
        putWord(at + 8, field.resultRef);
        putWord(at + 10, optionListRef);
    }

    const RecordLayout& layout_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace

std::vector<std::uint8_t> writeRecordImage(const RecordLayout& layout) {
    return RecordImageWriter(layout).write();
}

} // namespace snt::screen_compiler
