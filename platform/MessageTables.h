#pragma once
// The library's own message tables, English and Simplified Chinese (UTF-8).
#include <cstdint>

namespace velpra {

enum class MessageLanguage { English, SimplifiedChinese };

// The user's language: on Windows, Simplified Chinese when the calling
// thread's UI language is Chinese; elsewhere, Simplified Chinese when LC_ALL,
// else LC_MESSAGES, else LANG starts with "zh". English otherwise.
MessageLanguage UserMessageLanguage();

// Text of message number in language, or nullptr when the table has none.
const char* LoadMessageText(uint32_t number, MessageLanguage language);

}  // namespace velpra
