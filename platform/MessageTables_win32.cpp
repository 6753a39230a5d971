// The messages are string tables of the module that holds this code, in
// English (1033) and Simplified Chinese (2052), read once and kept as UTF-8.
#include <windows.h>

#include <array>
#include <string>

#include "platform/MessageTables.h"
#include "platform/OwnModule_win32.h"
#include "platform/WideText_win32.h"

namespace velpra {

namespace {

// The highest message number. The arrays below have one slot more, so that a number is its own
// index and slot 0 stays unused.
constexpr uint32_t kMessageCount = 30;

WORD LanguageId(MessageLanguage language) {
    return language == MessageLanguage::SimplifiedChinese
               ? MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)
               : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

// A string table block holds strings 16k .. 16k+15, each a 16-bit length
// followed by that many UTF-16 units; an absent string has length 0.
bool ReadMessage(HMODULE module, WORD language, uint32_t number, std::string& text) {
    // Block names start at 1. Message 30 is in block 30 / 16 + 1 = 2, at place 30 % 16 = 14.
    HRSRC block = FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */,
                                  MAKEINTRESOURCEW(number / 16 + 1), language);
    if (block == nullptr) {
        return false;
    }
    const DWORD size = SizeofResource(module, block);
    HGLOBAL loaded = LoadResource(module, block);
    const auto* units = static_cast<const WCHAR*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (units == nullptr) {
        return false;
    }
    const size_t total = size / sizeof(WCHAR);
    size_t at = 0;
    // Walks over the strings before the wanted one: a string of 5 units at position 0 puts the
    // next length at 6. The check comes before each read, as a length could lead past the end of
    // the block.
    for (uint32_t index = 0; index < number % 16; ++index) {
        if (at >= total) {
            return false;
        }
        at += 1 + units[at];
    }
    // The length must fit in the units left after it. Since at is below total here, the
    // subtraction cannot wrap.
    if (at >= total || units[at] == 0 || units[at] > total - at - 1) {
        return false;
    }
    text = WideToUtf8(units + at + 1, units[at]);
    return !text.empty();
}

struct LoadedMessages {
    // The first index is the language, 0 for English and 1 for Simplified Chinese, as in
    // LoadMessageText.
    std::array<std::string, kMessageCount + 1> text[2];
    std::array<bool, kMessageCount + 1> present[2] = {};

    LoadedMessages() {
        HMODULE module = OwnModule();
        if (module == nullptr) {
            // Nothing is marked present then, so every lookup gives nullptr.
            return;
        }
        for (int table = 0; table < 2; ++table) {
            const WORD language =
                LanguageId(table == 0 ? MessageLanguage::English : MessageLanguage::SimplifiedChinese);
            for (uint32_t number = 1; number <= kMessageCount; ++number) {
                present[table][number] = ReadMessage(module, language, number, text[table][number]);
            }
        }
    }
};

const LoadedMessages& Messages() {
    // Built on the first call, once even with several threads, and not changed afterwards. The
    // c_str() pointers handed out therefore stay valid until the statics are destroyed.
    static const LoadedMessages messages;
    return messages;
}

}  // namespace

MessageLanguage UserMessageLanguage() {
    // Only the primary language is compared, so a Traditional Chinese UI also gets the Simplified
    // texts.
    return PRIMARYLANGID(GetThreadUILanguage()) == LANG_CHINESE ? MessageLanguage::SimplifiedChinese
                                                                 : MessageLanguage::English;
}

const char* LoadMessageText(uint32_t number, MessageLanguage language) {
    // Guards the array index below.
    if (number == 0 || number > kMessageCount) {
        return nullptr;
    }
    const int table = language == MessageLanguage::SimplifiedChinese ? 1 : 0;
    const LoadedMessages& messages = Messages();
    return messages.present[table][number] ? messages.text[table][number].c_str() : nullptr;
}

}  // namespace velpra
