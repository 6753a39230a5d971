// The platform layer on its own: file mapping, the codec module's loading,
// the prolog resources and the message tables of the library's own module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/HostText.h"
#include "platform/MappedFile.h"
#include "platform/MessageTables.h"
#include "platform/ModuleResources.h"
#include "velpra.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velpra {
namespace {

// File names are appended directly, so the separator has to be part of the macro's value.
std::string BuildDir() { return VELPRA_BUILD_DIR; }

// The name is UTF-8; a narrow path would be taken in the ANSI code page on Windows.
std::filesystem::path Utf8Path(const std::string& path) {
    // A path built from char8_t text is taken as UTF-8 on every platform, so the bytes are copied
    // into a u8string first.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = BuildDir() + name;
    // Binary mode keeps Windows from turning "\n" into "\r\n", which would change the sizes tested
    // below. The stream is a temporary and closes at the end of the statement, so the bytes are
    // written out before anyone maps the file.
    std::ofstream(Utf8Path(path), std::ios::binary) << bytes;
    return path;
}

TEST(MappedFileTest, MapsWholeFilesAndRefusesMissingOnes) {
    // A name with characters outside ASCII: UTF-8 is the library's own text.
    const std::string path = WriteFile("platform-\xE6\x96\x87\xE4\xBB\xB6.pdf", "%PDF-1.4\n%%EOF\n");
    MappedFile file;
    ASSERT_TRUE(file.Map(path));
    // 9 bytes of header line and 6 of end marker.
    EXPECT_EQ(file.Size(), 15u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), "%PDF-1.4\n%%EOF\n");
    // Pages let go of are read again from the file.
    file.ReleaseResident();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), "%PDF-1.4\n%%EOF\n");
    file.Unmap();
    EXPECT_FALSE(file.IsMapped());

    const std::string empty = WriteFile("platform-empty.pdf", "");
    // The same object is used again after Unmap. Systems refuse to map zero bytes, so an empty
    // file is a case of its own: it counts as mapped, with size 0 and a pointer that is not null.
    ASSERT_TRUE(file.Map(empty));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_NE(file.Data(), nullptr);
    file.ReleaseResident();

    // The empty file is still mapped at this point; a failed Map must also let go of the earlier
    // mapping.
    EXPECT_FALSE(file.Map(BuildDir() + "platform-missing.pdf"));
    EXPECT_FALSE(file.IsMapped());
    EXPECT_FALSE(file.Map(""));
    // Done last, when neither file is mapped any more: Windows does not delete a file while it is
    // mapped.
    std::filesystem::remove(Utf8Path(path));
    std::filesystem::remove(Utf8Path(empty));
}

TEST(DynamicLibraryTest, LoadsTheCodecModuleAndFindsItsEntryPoints) {
    DynamicLibrary module;
    ASSERT_TRUE(module.Load(BuildDir() + CodecModuleFileName()));
    // These are looked up by their plain names, so the module has to export them undecorated.
    for (const char* name : {"CreateDecoder", "DecodeData", "DestroyDecoder", "CreateEncoder", "EncodeData",
                             "Encode_EOD", "DestroyEncoder", "Flush"}) {
        EXPECT_NE(module.Symbol(name), nullptr) << name;
    }
    EXPECT_EQ(module.Symbol("NoSuchEntryPoint"), nullptr);
    module.Free();
    EXPECT_FALSE(module.IsLoaded());
    // After Free a lookup must give null and not an address inside the unloaded module.
    EXPECT_EQ(module.Symbol("CreateDecoder"), nullptr);
    EXPECT_FALSE(module.Load(BuildDir() + "no-such-folder/" + CodecModuleFileName()));
}

// Compares each embedded resource with its source file byte for byte, after bringing the source to
// CR LF line ends.
TEST(ModuleResourcesTest, PrologSetsAreTheSourceFilesWithCrLfLineEnds) {
    ASSERT_TRUE(HasPrologResources());
    const struct {
        uint32_t id;
        const char* file;
    } sets[] = {{7003, "7003-l3check.ps"}, {7004, "7004-pdfvars.ps"}, {7005, "7005-pdfutil.ps"},
                {7006, "7006-pdf.ps"},     {7007, "7007-pdflev3.ps"}, {7008, "7008-pdftext.ps"},
                {7009, "7009-encodings.ps"}, {7010, "7010-pdfimage.ps"}, {7012, "7012-spots.ps"}};
    for (const auto& set : sets) {
        std::ifstream in(std::string(VELPRA_SOURCE_DIR) + "prolog/" + set.file, std::ios::binary);
        ASSERT_TRUE(in) << set.file;
        std::ostringstream source;
        source << in.rdbuf();
        std::string expected;
        // Existing carriage returns are dropped and each line feed becomes CR LF, so "a\nb" and
        // "a\r\nb" both give "a\r\nb". The result does not depend on the line ends the sources
        // were checked out with.
        for (char c : source.str()) {
            if (c == '\n') {
                expected += "\r\n";
            } else if (c != '\r') {
                expected += c;
            }
        }
        const std::span<const uint8_t> bytes = FindModuleResource("PSPROLOG", set.id);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), expected) << set.id;
    }
    // A number the list above skips: a missing resource is an empty span.
    EXPECT_TRUE(FindModuleResource("PSPROLOG", 7011).empty());
    // Equal to 7003 in its low 16 bits. An id cut to 16 bits, the width of Windows resource ids,
    // would wrongly find that set.
    EXPECT_TRUE(FindModuleResource("PSPROLOG", 0x10000 + 7003).empty());
    EXPECT_TRUE(FindModuleResource("OTHER", 7003).empty());
}

// The gap is message number 4, not four messages: numbers 1 to 30 have a text in both languages
// except that one.
TEST(MessageTablesTest, BothLanguagesHaveEveryMessageButFour) {
    // Chinese texts are spelled as UTF-8 bytes. The literals are split before "DLL" and "Font"
    // because a hex escape takes in all hex digits that follow, and D and F would become part of
    // it.
    const struct {
        uint32_t number;
        const char* english;
        const char* chinese;
    } cases[] = {
        {1, "Unknown error.", "\xE6\x9C\xAA\xE7\x9F\xA5\xE9\x94\x99\xE8\xAF\xAF"},
        {9, "Fail load DLL.", "\xE8\xA3\x85\xE8\xBD\xBD" "DLL" "\xE5\xA4\xB1\xE8\xB4\xA5"},
        {14, "Illegal Font.", "\xE9\x9D\x9E\xE6\xB3\x95" "Font"},
        {30, "Invalid file access. Check your password, please.",
         "\xE6\x96\x87\xE4\xBB\xB6\xE9\x9D\x9E\xE6\xB3\x95\xE8\xAE\xBF\xE9\x97\xAE\xE3\x80\x82"
         "\xE8\xAF\xB7\xE6\xA3\x80\xE6\x9F\xA5" "Password" "\xE3\x80\x82"},
    };
    for (const auto& c : cases) {
        // Stops the test on a missing text, before it is compared as a string.
        ASSERT_NE(LoadMessageText(c.number, MessageLanguage::English), nullptr) << c.number;
        EXPECT_STREQ(LoadMessageText(c.number, MessageLanguage::English), c.english);
        ASSERT_NE(LoadMessageText(c.number, MessageLanguage::SimplifiedChinese), nullptr) << c.number;
        EXPECT_STREQ(LoadMessageText(c.number, MessageLanguage::SimplifiedChinese), c.chinese);
    }
    for (uint32_t number = 1; number <= 30; ++number) {
        // Compares two truth values, so the test fails both when a text is missing and when number
        // 4 has one.
        EXPECT_EQ(LoadMessageText(number, MessageLanguage::English) == nullptr, number == 4) << number;
        EXPECT_EQ(LoadMessageText(number, MessageLanguage::SimplifiedChinese) == nullptr, number == 4) << number;
    }
    // The numbers just outside the range, 0 and 31, give null.
    EXPECT_EQ(LoadMessageText(0, MessageLanguage::English), nullptr);
    EXPECT_EQ(LoadMessageText(31, MessageLanguage::English), nullptr);
}

// Run by the tests platform.messages_zh and platform.messages_en, which set
// the user's language through the locale variables (Wine derives the
// thread's UI language from them) and say which table to expect.
TEST(MessageLanguageTest, FirstErrorIsInTheUsersLanguage) {
    const char* expected = std::getenv("VELPRA_EXPECT_MESSAGE_LANGUAGE");
    // In a plain run nothing fixes the user's language, so no table could be expected.
    if (expected == nullptr) {
        GTEST_SKIP() << "run with a language by platform.messages_zh and platform.messages_en";
    }
    // Any value but "zh" expects the English table.
    const bool chinese = std::string(expected) == "zh";
    EXPECT_EQ(UserMessageLanguage(), chinese ? MessageLanguage::SimplifiedChinese : MessageLanguage::English);

    // The folder holds no codec module, so Begin fails with a known error whose text is in both
    // tables, as message 9.
    ASSERT_EQ(VELJOB_Begin((BuildDir() + "no-such-folder/").c_str()), VELPRA_E_LOAD_CODEC_MODULE);
    const char* message = nullptr;
    // Asking for the error gives the same code again and fills in the message; the other outputs
    // are passed as null because they are not needed.
    EXPECT_EQ(VELJOB_GetErrInfo(&message, nullptr, nullptr, nullptr), VELPRA_E_LOAD_CODEC_MODULE);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, chinese ? "\xE8\xA3\x85\xE8\xBD\xBD" "DLL" "\xE5\xA4\xB1\xE8\xB4\xA5" : "Fail load DLL.");
    // Called although Begin failed, so that the job does not outlast this test.
    VELJOB_End();
}

#ifdef _WIN32
TEST(HostTextTest, AnsiTextBecomesUtf8) {
    // Plain ASCII is the same in ANSI code pages and UTF-8, so this holds whatever code page is
    // active.
    EXPECT_EQ(HostTextToUtf8("C:\\plain\\file.pdf"), "C:\\plain\\file.pdf");
    // In code page 1252, 0xE9 is e with acute; UTF-8 has two bytes for it.
    if (GetACP() == 1252) {
        EXPECT_EQ(HostTextToUtf8("caf\xE9.pdf"), "caf\xC3\xA9.pdf");
    }
    EXPECT_EQ(HostTextToUtf8(""), "");
}
#else
TEST(HostTextTest, BytesPassUnchanged) {
    // A lone 0xE9 is not valid UTF-8, but file names are plain bytes here and must reach the
    // system exactly as given.
    EXPECT_EQ(HostTextToUtf8("/tmp/caf\xE9.pdf"), "/tmp/caf\xE9.pdf");
    EXPECT_EQ(HostTextToUtf8(""), "");
}
#endif

}  // namespace
}  // namespace velpra
