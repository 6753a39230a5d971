#pragma once
// Every PDF name is a NameId: the 350 fixed names first, then names met while
// reading, numbered from 351 and kept for the whole Session.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/FixedNames.h"

namespace velpra {

class Document;

enum class NameTextMode : int { String = 0, Name = 1 };

class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    virtual ~NameTable();

    void Build();  // enters the fixed names
    void Clear();  // empties both maps; lastId back to 350

    NameId LookupOrAdd(std::string_view text);
    // The id of text, 0 when no name of that text has been met.
    NameId Find(std::string_view text) const;
    // Text of id, or an empty view when id names nothing.
    std::string_view TextOf(NameId id) const;
    uint32_t LastId() const { return lastId_; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, NameId, Hash, std::equal_to<>> fixedIds_;
    std::vector<std::string> fixedNames_;
    uint32_t fixedCount_ = kFixedNameCount;
    uint32_t lastId_ = kFixedNameCount;
    std::unordered_map<std::string, NameId, Hash, std::equal_to<>> addedIds_;
    std::vector<std::string> addedNames_;
};

// The id of text in the names of a document's session, added when new.
NameId LookupOrAddName(Document& doc, std::string_view text);
// The id of text, 0 when the session has not met it (then no value read so
// far can hold it).
NameId FindName(const Document& doc, std::string_view text);
// Copies the text of id into buffer (NUL-terminated) and returns the length of
// the name text before escaping, 0 when id names nothing. Name mode turns
// blanks into "$"; string mode puts a backslash before \ ( and ). The copy is
// cut to fit the buffer; a text that does not fit leaves the buffer empty.
uint32_t GetNameText(const Document& doc, NameId id, char* buffer, uint32_t bufferSize,
                     NameTextMode mode);
uint32_t GetNameText(const NameTable* names, NameId id, char* buffer, uint32_t bufferSize,
                     NameTextMode mode);

}  // namespace velpra
