/*
 * Builds a screen's field table in two passes: the first encodes the items of choice lists, the
 * second looks up each field's variables and joins them with its place, colour and flags. The
 * source's fields, their placements and the encoded items run in parallel, so one index must mean
 * the same field in all three. A fault is reported and the work goes on, so one run shows many of
 * them. Entries come back even then, and the caller must look at the error count before it uses
 * them.
 */
#include "field_table.h"

#include <string>

#include "cp437_map.h"
#include "screen/bound_variable.h"

namespace snt::screen_compiler {

namespace {

// A choice list's items in CP437, each padded with blanks to the list's width.
std::vector<std::uint8_t> itemListBytes(const FieldSource& field, std::size_t length,
                                        const ScreenErrors& errors) {
    std::vector<std::uint8_t> bytes;
    for (const ItemSource& item : field.items) {
        std::vector<std::uint8_t> plain;
        for (char32_t character : decodeUtf8(item.text).value_or(std::vector<char32_t>{})) {
            auto byte = cp437Byte(character);
            if (!byte) {
                errors.fail(item.line, "the item has a character without a CP437 form");
                // One such fault per item is enough; the characters before it are kept, and the
                // width check below counts only those.
                break;
            }
            plain.push_back(*byte);
        }
        // Counted after conversion, so a character that takes two bytes in UTF-8 still counts as
        // one cell.
        if (plain.size() > length) {
            errors.fail(item.line, "the item is " + std::to_string(plain.size()) +
                                       " characters, the list " + std::to_string(length) + " wide");
        }
        // Cuts as well as pads, so each item takes exactly `length` bytes and item n starts at n *
        // length; nothing else separates them. In a list 12 wide, "X -> Exit" has 9 characters and
        // gets 3 blanks.
        plain.resize(length, 0x20);
        bytes.insert(bytes.end(), plain.begin(), plain.end());
    }
    return bytes;
}

// What a field's descriptor stores for its variables; 0 stands where it has none or the lookup
// failed. A choice list leaves dataRef at 0, and the image writer puts the offset of its item list
// there.
struct FieldRefs {
    std::uint16_t dataRef = 0;
    std::uint16_t resultRef = 0;
};

std::uint16_t refOf(const BoundVariableInfo& info) {
    return static_cast<std::uint16_t>(info.variable);
}

// Finds the variables a field names and checks that they fit the field.
class FieldBinder {
public:
    // Keeps references only, so the binder must not outlive its arguments; layOutFieldTable uses
    // it as a temporary.
    FieldBinder(const FieldSource& field, const PlacedField& placed, const ScreenErrors& errors)
        : field_(field), placed_(placed), errors_(errors) {}

    FieldRefs bind() const {
        switch (field_.kind) {
        case FieldKind::TextEntry:
        case FieldKind::OutputText:
            return bindText();
        case FieldKind::ChoiceList:
            return bindChoiceList();
        case FieldKind::TableList:
            return bindTableList();
        }
        // Reached only when the kind holds a value that no case names.
        return {};
    }

private:
    void fail(std::string message) const { errors_.fail(field_.line, std::move(message)); }

    bool numeric() const {
        return (field_.flags & static_cast<std::uint8_t>(FieldFlag::Numeric)) != 0;
    }

    // Reports the reason itself before it returns null, so callers just stop. `what` completes the
    // message, as in "the field needs its table".
    const BoundVariableInfo* variable(const std::string& name, const char* what) const {
        if (name.empty()) {
            fail(std::string("the field needs its ") + what);
            return nullptr;
        }
        const BoundVariableInfo* info = findBoundVariable(name);
        if (info == nullptr) fail("no program variable is called \"" + name + "\"");
        return info;
    }

    // The lengths must be equal; a longer variable is refused too, so 7 cells do not go with a
    // length of 8.
    void checkLength(const BoundVariableInfo& info) const {
        if (info.length != placed_.length) {
            fail("the field is " + std::to_string(placed_.length) + " cells long, its variable \"" +
                 std::string(info.name) + "\" " + std::to_string(info.length));
        }
    }

    // Only a missing variable ends the binding early. A wrong layout or length is reported and the
    // checks go on, so one field can show several faults at once.
    FieldRefs bindText() const {
        const BoundVariableInfo* info = variable(field_.variable, "variable");
        if (info == nullptr) return {};
        const VariableLayout wanted =
            numeric() ? VariableLayout::FieldNumber : VariableLayout::FieldText;
        if (info->layout != wanted) {
            fail(numeric() ? "a Numeric field is bound to a number variable"
                           : "a text field is bound to a text variable");
        }
        checkLength(*info);
        if (!field_.result.empty()) fail("only list fields have a result");
        return {refOf(*info), 0};
    }

    FieldRefs bindChoiceList() const {
        const BoundVariableInfo* result = variable(field_.result, "result");
        if (result == nullptr) return {};
        if (result->layout != VariableLayout::ChoiceResult)
            fail("a choice list's result is a choice result variable");
        checkLength(*result);
        checkListWords();
        return {0, refOf(*result)};
    }

    // Both names are looked up before either result is tested, so two wrong names are reported in
    // the same run.
    FieldRefs bindTableList() const {
        const BoundVariableInfo* table = variable(field_.variable, "table");
        const BoundVariableInfo* result = variable(field_.result, "result");
        if (table == nullptr || result == nullptr) return {};
        if (table->layout != VariableLayout::RecordTable) fail("a table list shows a record table");
        if (result->layout != VariableLayout::FieldText)
            fail("a table list's result is a text variable");
        checkLength(*result);
        checkListWords();
        return {refOf(*table), refOf(*result)};
    }

    // What a list field cannot have.
    void checkListWords() const {
        if (numeric()) fail("a list field is not Numeric");
        if (!field_.options.empty()) fail("a list field has no options");
    }

    const FieldSource& field_;
    const PlacedField& placed_;
    const ScreenErrors& errors_;
};

// The casts keep the low 8 bits, so column, row and length must already lie in 0-255. A missing
// colour becomes 0 here; layOutFieldTable reports it.
FieldEntry fieldEntry(const FieldSource& field, const PlacedField& placed, FieldRefs refs) {
    FieldEntry entry;
    entry.column = static_cast<std::uint8_t>(placed.column);
    entry.row = static_cast<std::uint8_t>(placed.row);
    entry.attribute = field.attribute.value_or(0);
    entry.length = static_cast<std::uint8_t>(placed.length);
    entry.kind = field.kind;
    entry.flags = field.flags;
    // Derived from the option list, so the flag is set whenever the image writer stores an option
    // list for the field.
    if (!field.options.empty()) entry.flags |= static_cast<std::uint8_t>(FieldFlag::HasOptions);
    entry.dataRef = refs.dataRef;
    entry.resultRef = refs.resultRef;
    entry.options = field.options;
    return entry;
}

} // namespace

std::vector<FieldEntry> layOutFieldTable(const ScreenSource& source,
                                         const std::vector<PlacedField>& placed,
                                         const ScreenErrors& errors) {
    // One slot per field, empty for other kinds, so that index f fits both loops.
    std::vector<std::vector<std::uint8_t>> items(source.fields.size());
    for (std::size_t f = 0; f < source.fields.size(); ++f) {
        const FieldSource& field = source.fields[f];
        if (field.kind != FieldKind::ChoiceList) continue;
        items[f] = itemListBytes(field, static_cast<std::size_t>(placed[f].length), errors);
    }
    std::vector<FieldEntry> entries;
    for (std::size_t f = 0; f < source.fields.size(); ++f) {
        const FieldSource& field = source.fields[f];
        const FieldRefs refs = FieldBinder(field, placed[f], errors).bind();
        if (!field.attribute) errors.fail(field.line, "the field needs its colour (attr)");
        entries.push_back(fieldEntry(field, placed[f], refs));
        entries.back().items = std::move(items[f]);
    }
    return entries;
}

} // namespace snt::screen_compiler
