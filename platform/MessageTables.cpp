/*
 * Finds message texts in a table compiled into the program and picks the user's language from the
 * environment. The texts are string literals, so the pointers handed out stay valid for the whole
 * run and must not be freed.
 */
#include "platform/MessageTables.h"

#include <cstdlib>
#include <cstring>

namespace velpra {

namespace {

struct MessageEntry {
    uint32_t number;
    const char* english;
    const char* chinese;
};

// Message 4 exists in neither language.
constexpr MessageEntry kMessages[] = {
    {1, "Unknown error.", "未知错误"},
    {2, "Invalid data type.", "数据类型错误"},
    {3, "Data is not enough.", "数据不够"},
    {5, "Operator is not enough.", "操作数不够"},
    {6, "Decode error.", "解码错误"},
    {7, "Unknown security handler.", "未知的加密方法"},
    {8, "Invalid file access.", "用户密码错误"},
    {9, "Fail load DLL.", "装载DLL失败"},
    {10, "Memory is not enough.", "内存不足"},
    {11, "Application error.", "应用程序错误"},
    {12, "Open file error.", "文件打开错"},
    {13, "Can not output ps.", "输出PS错"},
    {14, "Illegal Font.", "非法Font"},
    {15, "Illegal colorspace.", "非法ColorSpace"},
    {16, "Illegal ExtGState.", "非法ExtGState"},
    {17, "Illegal XObject.", "非法XObject"},
    {18, "Illegal Pattern.", "非法Pattern"},
    {19, "Illegal Shading.", "非法Shading"},
    {20, "Illegal Function.", "非法Function"},
    {21, "Illegal Encoding.", "非法Encoding"},
    {22, "Illegal Halftone.", "非法Halftone"},
    {23, "Unregistered resources.", "资源未注册"},
    {24, "Unsupported Type3 Image.", "不支持的Type3 Image"},
    {25, "Undefined colorspace.", "未定义色彩空间"},
    {26, "Lose required entry.", "丢失Required项"},
    {27, "Scan token error.", "词法错误"},
    {28, "Illegal cmap.", "非法CMap"},
    {29, "Illegal PDF file.", "非法的PDF文件"},
    {30, "Invalid file access. Check your password, please.", "文件非法访问。请检查Password。"},
};

}  // namespace

MessageLanguage UserMessageLanguage() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset and the search goes on. The first one with a value
        // decides alone: LC_ALL=C with LANG=zh_CN gives English.
        if (value != nullptr && value[0] != '\0') {
            // Just the first two letters are compared, so zh_CN.UTF-8 and zh_TW both select
            // Simplified Chinese.
            return std::strncmp(value, "zh", 2) == 0 ? MessageLanguage::SimplifiedChinese
                                                     : MessageLanguage::English;
        }
    }
    return MessageLanguage::English;
}

const char* LoadMessageText(uint32_t number, MessageLanguage language) {
    // Rows are matched by number, not by position, because the numbering has a gap: message 5 is
    // at index 3. Numbers without a row, such as 0, 4 or 31, fall through to nullptr.
    for (const MessageEntry& entry : kMessages) {
        if (entry.number == number) {
            return language == MessageLanguage::SimplifiedChinese ? entry.chinese : entry.english;
        }
    }
    return nullptr;
}

}  // namespace velpra
