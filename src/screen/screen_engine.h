#pragma once
// The display engine: the one way anything is shown. showScreen saves what lies under a window,
// paints it, draws its texts and fields, runs its form and puts back what was under it; windows
// nest, and some stay up until the same record is shown again.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "screen/bound_variable.h"
#include "screen/screen_record.h"
#include "screen/screens.h"
#include "screen/table_list.h"
#include "shell/platform/bios.h"
#include "tracker/record_table.h"

namespace snt {

// What one call of showScreen does otherwise than usual, given with that call and for it alone.
struct DisplayOptions {
    bool noWait = false;                  // draw, read no key
    bool waitKeyAfterForm = false;        // one more key after the form; Escape cancels
    std::uint16_t startField = 0;         // 1-based field the form starts on
    bool takeDownDisplayOnly = false;     // take a display-only window down at the end
    bool reapplyBrightBackground = false; // switch blinking off again first
    bool drawAndLeaveUp = false;          // save and draw, no form, leave it up
    bool pickInPlace = false;             // already up: redraw fields, run the form in pick mode
    bool takeDownAfterRedraw = false;     // already up: redraw texts and fields, then take down
};

struct ScreenCell {
    std::uint8_t column = 0, row = 0;
    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

inline constexpr std::size_t displayListSize = 19;
inline constexpr std::size_t saveAreaLimit = 19;
inline constexpr std::size_t saveBufferSize = 20480;
inline constexpr std::size_t screenIdStackSize = 20;
inline constexpr std::uint8_t normalHighlight = 0x70;
inline constexpr std::uint16_t normalCursorShape = 0x0607;
inline constexpr std::uint16_t insertCursorShape = 0x0207;
inline constexpr std::uint16_t hiddenCursorShape = 0x2000;

class ScreenEngine {
public:
    // `bios`, `variables` and `tables` outlive the engine.
    ScreenEngine(Bios& bios, BoundVariables& variables, RecordTables& tables);

    // Shows the record with the options of this call; true when the call was cancelled (Escape,
    // or a StaysUp window taken down).
    bool showScreen(Screen screen, DisplayOptions options = {});
    bool showScreen(const ScreenRecord& record, DisplayOptions options = {});

    // Copies the engine state block aside and back, for a display started inside a form.
    void saveEngineState();
    void restoreEngineState();

    // An attribute as it is written: on a monochrome display 80h and above become
    // (attribute AND 3Fh) OR 0Ch.
    std::uint8_t mapAttribute(std::uint8_t attribute) const;

    // Discards keys typed ahead, then waits for one.
    std::uint16_t readKey();
    std::uint16_t lastKey() const { return state_.lastKey; }

    // The selection of the table lists (saved with a table by saveTableState).
    TableListSelection& listSelection() { return listSelection_; }
    bool infoLineOn() const { return infoLineOn_; }
    bool insertMode() const { return state_.insertMode; }

    // What is up, for callers and tests.
    std::size_t windowsInDisplayList() const;
    std::size_t savedAreas() const { return state_.areaCount; }
    std::size_t screenIdsStacked() const { return state_.screenIdCount; }
    bool displayOnlyUp() const { return state_.displayOnlyUp; }
    std::uint16_t currentScreenId() const { return state_.currentScreenId; }
    bool monochrome() const { return monochrome_; }
    std::uint8_t highlight() const { return state_.highlight; }
    ScreenCell fieldCursor() const { return state_.fieldCursor; }
    // Puts the field cursor where a CursorRelative window is placed from (the cell last given to
    // the BIOS cursor by the engine).
    void setFieldCursor(ScreenCell cell);

private:
    struct SavedArea {
        std::uint8_t column = 0, row = 0, width = 0, height = 0;
        std::uint16_t bufferOffset = 0;
        bool saved = false; // false when the buffer had no room: nothing to put back
        // The rows the window itself (not its shadow) covers, bit r for row r: what a terminal
        // of 24 rows must not leave out while it is up.
        std::uint32_t windowRows = 0;
    };
    struct ListState {
        ScreenCell cell;                  // the current item's first cell
        std::uint8_t item = 0;            // a choice list's current item
        bool accepted = false;            // a choice was accepted in this form
        std::uint16_t highlightedRow = 0; // a table list's highlighted row, as a video offset
    };
    // Everything a nested display must leave as it found it.
    struct EngineState {
        std::array<const std::uint8_t*, displayListSize> displayList{};
        std::array<std::uint8_t, saveBufferSize> saveBuffer{};
        std::array<SavedArea, saveAreaLimit> areas{};
        std::size_t areaCount = 0;
        std::array<std::uint16_t, screenIdStackSize> screenIds{};
        std::size_t screenIdCount = 0;
        std::uint16_t currentScreenId = 0, previousScreenId = 0;
        bool displayOnlyUp = false;
        ScreenCell fieldCursor;
        ScreenCell windowOrigin;
        std::array<ScreenCell, record_format::maxFields> fieldPlaces{};
        std::array<ListState, record_format::listFieldPlaces> lists{};
        std::uint16_t lastKey = 0;
        DisplayOptions options; // those of the call being shown
        // The form: its record, the current field, the cursor's place in the field's text.
        ScreenRecord formRecord;
        // Its fields (at most maxFields), decoded once for the form.
        std::array<FieldDescriptor, record_format::maxFields> formFields{};
        std::size_t formFieldCount = 0;
        std::size_t currentField = 0;
        std::size_t cursorIndex = 0;
        bool insertMode = false;
        bool formDone = false;
        std::optional<std::uint16_t> endRow; // a table list's last record, when on the page
        std::uint8_t highlight = normalHighlight;
    };
    enum class Move : std::uint8_t { Tab, Down, Enter, Typed, Skip };

    bool show(const ScreenRecord& record);
    void detectVideo();
    ScreenCell originOf(const ScreenRecord& record) const;
    SavedArea areaOf(const ScreenRecord& record, ScreenCell origin) const;
    // S1-S5; false when the window is refreshed in place instead.
    bool saveUnder(const ScreenRecord& record, ScreenCell origin);
    void takeDown(const ScreenRecord& record); // T1-T3
    // The rows the window of `record` at `origin` covers; none for a background.
    void takeFormRecord(const ScreenRecord& record);
    static std::uint32_t windowRowsOf(const ScreenRecord& record, ScreenCell origin);
    // Tells the BIOS which rows the windows up now use.
    void tellWindowRows();
    void keepColourRegisters();
    void restoreColourRegisters();
    void paintRuns(const ScreenRecord& record, ScreenCell origin);
    void drawTexts(const ScreenRecord& record, ScreenCell origin);
    void drawFields(const ScreenRecord& record, ScreenCell origin);
    bool runInput(const ScreenRecord& record);
    bool runWindowInput(const ScreenRecord& record);
    bool runForm(const ScreenRecord& record);
    // The form, field by field (form.cpp).
    FieldDescriptor field(std::size_t f) const;
    std::span<std::uint8_t> variableOf(const FieldDescriptor& field) const;
    std::size_t cellOf(std::size_t f, std::size_t index) const;
    void putCursor(ScreenCell cell);
    void applyHighlightRule(std::size_t cell);
    void paintField(std::size_t f, std::uint8_t attribute);
    void enterField(std::size_t f);
    bool leaveForward(std::size_t f);
    void leaveBackward(std::size_t f);
    void nextFieldMove(Move move);
    void previousFieldMove();
    bool validateField(std::size_t f);
    bool validateRest();
    void showMessage(Screen message);
    bool handleKey(std::uint16_t key);
    void endPick();
    // Text entry editing (field_editing.cpp).
    void typeCharacter(std::uint8_t character);
    void cursorRight();
    void cursorLeft();
    void backspace();
    void deleteCharacter();
    void toggleInsert();
    void cursorHome();
    void cursorEnd();
    void redrawText(std::size_t f);
    // Lists.
    void choiceItem(std::size_t f, std::size_t item);
    void letterJump(std::size_t f, std::uint8_t character);
    void storeSelection(std::size_t f);
    TableListContext tableListOf(std::size_t f);
    // The info line on row 24.
    void toggleInfoLine();
    void drawInfoLine();
    void finishFields(); // those of the form's record
    void pushScreenId(std::uint16_t id);
    void popScreenId();
    bool screenIdStacked(std::uint16_t id) const;
    int displayListPlace(const std::uint8_t* record) const;

    // Cells in reading order from a linear position; nothing past row 24 is touched.
    void writeCell(std::size_t cell, std::uint8_t character, std::optional<std::uint8_t> attribute);
    std::uint8_t* cellAt(std::size_t cell);

    Bios& bios_;
    BoundVariables& variables_;
    RecordTables& tables_;
    EngineState state_;
    TableListSelection listSelection_;
    bool infoLineOn_ = false;
    std::array<std::uint8_t, 160> infoRowArea_{}; // row 24 while the info line covers it
    std::array<std::uint8_t, 2 + 2> infoColumn_{};
    std::array<std::uint8_t, 2 + 2> infoRow_{};
    std::array<std::uint8_t, 5 + 2> infoScreenId_{};
    std::vector<EngineState> savedStates_;
    // The record the last call drew, whose refresh in place need not reach the terminal at once.
    const std::uint8_t* lastDrawn_ = nullptr;
    bool videoKnown_ = false;
    bool blinkSwitchedOff_ = false;
    bool monochrome_ = false;
    bool vgaPalette_ = false;
    // The colour registers a custom palette replaced, for its take-down.
    std::array<std::uint8_t, 17 * 3> keptRegisters_{};
};

} // namespace snt
