/*
 * Maps name texts to small integer ids and back. Built-in names take ids from 1 in table order,
 * names met later continue after them, and 0 means no name. Each group has a map for text to id
 * and a list for id to text, which must grow together. The free functions reach the table through
 * the document and copy names out for printing.
 */
#include "pdf/NameTable.h"

#include <cstring>

#include "pdf/Document.h"

namespace velpra {

NameTable::~NameTable() = default;

void NameTable::Build() {
    // Call this on a table without added names: it restarts lastId_ but leaves the added lists as
    // they are.
    fixedIds_.clear();
    fixedNames_.clear();
    fixedIds_.reserve(kFixedNameCount);
    fixedNames_.reserve(kFixedNameCount);
    for (uint32_t i = 0; i < kFixedNameCount; ++i) {
        fixedNames_.emplace_back(kFixedNames[i]);
        fixedIds_.emplace(kFixedNames[i], i + 1);
    }
    fixedCount_ = kFixedNameCount;
    lastId_ = kFixedNameCount;
}

void NameTable::Clear() {
    // After this even the built-in names are not found until Build runs again.
    fixedIds_.clear();
    fixedNames_.clear();
    addedIds_.clear();
    addedNames_.clear();
    fixedCount_ = kFixedNameCount;
    lastId_ = kFixedNameCount;
}

NameId NameTable::LookupOrAdd(std::string_view text) {
    if (auto it = fixedIds_.find(text); it != fixedIds_.end()) {
        return it->second;
    }
    if (auto it = addedIds_.find(text); it != addedIds_.end()) {
        return it->second;
    }
    // The id and the list position move in step: the first added name gets fixedCount_ + 1 and
    // sits at index 0, where TextOf looks for it.
    ++lastId_;
    addedIds_.emplace(std::string(text), lastId_);
    addedNames_.emplace_back(text);
    return lastId_;
}

std::string_view NameTable::TextOf(NameId id) const {
    if (id >= 1 && id <= fixedNames_.size()) {
        return fixedNames_[id - 1];
    }
    if (id > fixedCount_ && id <= lastId_ && id - fixedCount_ - 1 < addedNames_.size()) {
        return addedNames_[id - fixedCount_ - 1];
    }
    return {};
}

NameId NameTable::Find(std::string_view text) const {
    if (auto it = fixedIds_.find(text); it != fixedIds_.end()) return it->second;
    if (auto it = addedIds_.find(text); it != addedIds_.end()) return it->second;
    return 0;
}

NameId LookupOrAddName(Document& doc, std::string_view text) { return doc.Names().LookupOrAdd(text); }

NameId FindName(const Document& doc, std::string_view text) { return doc.Names().Find(text); }

uint32_t GetNameText(const Document& doc, NameId id, char* buffer, uint32_t bufferSize,
                     NameTextMode mode) {
    return GetNameText(&doc.Names(), id, buffer, bufferSize, mode);
}

uint32_t GetNameText(const NameTable* names, NameId id, char* buffer, uint32_t bufferSize,
                     NameTextMode mode) {
    std::string_view text = names ? names->TextOf(id) : std::string_view{};
    // Without a buffer the call only reports the length.
    if (buffer == nullptr || bufferSize == 0) {
        return static_cast<uint32_t>(text.size());
    }
    buffer[0] = '\0';
    if (mode == NameTextMode::Name) {
        // The text and its NUL must fit, or the buffer stays an empty string; nothing is cut
        // short.
        if (!text.empty() && text.size() < bufferSize) {
            for (size_t i = 0; i < text.size(); ++i) {
                buffer[i] = text[i] == ' ' ? '$' : text[i];
            }
            buffer[text.size()] = '\0';
        }
    } else {
        size_t out = 0;
        bool fits = true;
        for (char ch : text) {
            size_t need = (ch == '\\' || ch == '(' || ch == ')') ? 2 : 1;
            // One byte is kept for the NUL. The text a(b becomes four characters, so a buffer of 5
            // holds it and one of 4 ends up empty.
            if (out + need >= bufferSize) {
                fits = false;
                break;
            }
            if (need == 2) {
                buffer[out++] = '\\';
            }
            buffer[out++] = ch;
        }
        buffer[fits ? out : 0] = '\0';
    }
    // This is the length before escaping, returned even when the text did not fit.
    return static_cast<uint32_t>(text.size());
}

}  // namespace velpra
