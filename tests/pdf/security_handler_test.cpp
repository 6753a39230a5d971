// The standard security handler: MD5 and RC4, password checks and file keys
// against documents encrypted by qpdf, and decryption of their streams and
// strings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/Md5.h"
#include "pdf/MemoryPdf.h"
#include "pdf/QpdfEncryption.h"
#include "pdf/NameTable.h"
#include "pdf/Rc4.h"
#include "pdf/SecurityHandler.h"
#include "pdf/StreamReader.h"
#include "pdf/StringDecoding.h"
#include "support/PdfBuilder.h"
#include "support/TestDocument.h"

using namespace velpra;
using velpra::test::HaveQpdf;
using velpra::test::MemoryPdf;
using velpra::test::PdfBuilder;
using velpra::test::Resolved;

namespace {

std::string Hex(const uint8_t* bytes, size_t count) { return velpra::test::HexText({bytes, count}); }

std::string Md5Hex(const std::string& text) {
    Md5 md5;
    md5.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint8_t digest[Md5::kDigestSize];
    md5.Finish(digest);
    return Hex(digest, sizeof digest);
}

}  // namespace

TEST(Md5, TestSuiteOfTheRfc) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(Md5Hex(text), digest) << text;
}

TEST(Md5, PiecesGiveTheSameDigestAsOneUpdate) {
    std::string text;
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 31));
    const std::string whole = Md5Hex(text);
    for (size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        Md5 md5;
        for (size_t at = 0; at < text.size(); at += split) {
            md5.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
                       std::min(split, text.size() - at));
        }
        uint8_t digest[Md5::kDigestSize];
        md5.Finish(digest);
        EXPECT_EQ(Hex(digest, 16), whole) << split;
    }
}

TEST(Rc4, KnownVectorsAndContinuedKeyStream) {
    const struct {
        std::string key, plain, cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const auto& c : cases) {
        Rc4 rc4;
        rc4.SetKey(reinterpret_cast<const uint8_t*>(c.key.data()), static_cast<uint32_t>(c.key.size()));
        std::vector<uint8_t> out(c.plain.size());
        // In two calls, the second continuing the key stream, in place.
        std::memcpy(out.data(), c.plain.data(), out.size());
        rc4.Process(out.data(), 2, out.data());
        rc4.Process(out.data() + 2, static_cast<uint32_t>(out.size() - 2), out.data() + 2);
        EXPECT_EQ(Hex(out.data(), out.size()), c.cipher) << c.key;
    }
}

namespace {

const std::string kContent = "BT /F1 24 Tf 72 700 Td (Encrypted page text) Tj ET\n";
const std::string kNote = "A literal (note) with \\ and bytes";

// Data that does not compress, longer than one piece of raw reading.
std::string LongData() {
    std::string out(150000, '\0');
    uint32_t state = 12345;
    for (char& c : out) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

std::string PlainDocument() {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Note (A literal \\(note\\) with \\\\ and bytes) /Extra 5 0 R >>");
    b.Stream(4, "<< >>", kContent);
    b.Stream(5, "<< >>", LongData());
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// The plain document encrypted by qpdf with the given arguments.
class QpdfFile : public velpra::test::QpdfFile {
public:
    explicit QpdfFile(const std::string& encryptArgs)
        : velpra::test::QpdfFile(PlainDocument(), encryptArgs + " --") {}
};

int32_t OpenWith(const std::string& bytes, const std::string* password) {
    MemoryPdf pdf(bytes, password);
    return pdf.result();
}

ObjectRef PageRef(Document& doc) {
    OwnedObject catalog = ResolveObject(doc, doc.rootRef);
    const ObjectRef pages = RefKey(DictGet(doc, catalog.Get(), nm::Pages));
    OwnedObject pagesObject = ResolveObject(doc, pages);
    return RefKey(ArrayAt(doc, DictGet(doc, pagesObject.Get(), nm::Kids), 0));
}

// The page's Contents reference.
ObjectRef ContentsRef(Document& doc) {
    OwnedObject page = ResolveObject(doc, PageRef(doc));
    return RefKey(DictGet(doc, page.Get(), nm::Contents));
}

// The page's Extra stream.
ObjectRef ExtraRef(Document& doc) {
    OwnedObject page = ResolveObject(doc, PageRef(doc));
    return RefKey(DictGet(doc, page.Get(), LookupOrAddName(doc, "Extra")));
}

std::string Decoded(Document& doc, ObjectRef ref) {
    OwnedObject stream = ResolveObject(doc, ref);
    std::vector<uint8_t> out;
    StreamReader reader(doc, ref, stream.Get());
    const int32_t error = reader.DecodeStream(out);
    return error == 0 ? std::string(out.begin(), out.end()) : "<error>";
}

std::string DecodedContents(Document& doc) { return Decoded(doc, ContentsRef(doc)); }

}  // namespace

class QpdfEncrypted : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    }
};

TEST_F(QpdfEncrypted, EmptyUserPasswordOpensWhenPrintingIsAllowed) {
    QpdfFile encrypted("--encrypt \"\" OWNER 40");
    ASSERT_FALSE(encrypted.bytes().empty());
    MemoryPdf pdf(encrypted.bytes());
    ASSERT_EQ(pdf.result(), 0);
    ASSERT_TRUE(pdf.file().encrypted);
    if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
    // qpdf compresses the content; it comes back as the plain original.
    EXPECT_EQ(DecodedContents(pdf.file()), kContent);
    EXPECT_EQ(Decoded(pdf.file(), ExtraRef(pdf.file())), LongData());
}

TEST_F(QpdfEncrypted, PrintingNotAllowedNeedsTheOwnerPassword) {
    QpdfFile encrypted("--encrypt \"\" OWNER 40 --print=n");
    ASSERT_FALSE(encrypted.bytes().empty());
    {
        MemoryPdf pdf(encrypted.bytes());
        EXPECT_EQ(pdf.result(), kErrPassword);
        EXPECT_EQ(pdf.session().errorInfo.code, kErrPassword);
        EXPECT_EQ(pdf.session().errorInfo.message,
                  "Invalid file access. Check your password, please.");
    }
    const std::string owner = "OWNER";
    MemoryPdf pdf(encrypted.bytes(), &owner);
    ASSERT_EQ(pdf.result(), 0);
    if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
    EXPECT_EQ(DecodedContents(pdf.file()), kContent);
}

TEST_F(QpdfEncrypted, PasswordsByPermission) {
    const std::string user = "USER", owner = "OWNER", wrong = "nope", none;
    struct Case {
        const char* args;
        const std::string* password;
        int32_t expected;
    } cases[] = {
        {"--encrypt USER OWNER 40", &user, 0},
        {"--encrypt USER OWNER 40", &owner, 0},
        {"--encrypt USER OWNER 40", &wrong, kErrPassword},
        {"--encrypt USER OWNER 40", nullptr, kErrPassword},
        {"--encrypt USER OWNER 40", &none, kErrPassword},
        {"--encrypt USER OWNER 40 --print=n", &user, kErrPassword},
        {"--encrypt USER OWNER 40 --print=n", &owner, 0},
    };
    for (const Case& c : cases) {
        QpdfFile encrypted(c.args);
        ASSERT_FALSE(encrypted.bytes().empty()) << c.args;
        EXPECT_EQ(OpenWith(encrypted.bytes(), c.password), c.expected)
            << c.args << " with " << (c.password ? *c.password : "no password");
    }
}

TEST_F(QpdfEncrypted, LongPasswordsCountByTheirFirst32Bytes) {
    const std::string user(32, 'p');
    QpdfFile encrypted("--encrypt " + user + "tail OWNER 40");
    ASSERT_FALSE(encrypted.bytes().empty());
    const std::string other = user + "different";
    EXPECT_EQ(OpenWith(encrypted.bytes(), &other), 0);
    const std::string shorter = user.substr(0, 31);
    EXPECT_EQ(OpenWith(encrypted.bytes(), &shorter), kErrPassword);
}

TEST_F(QpdfEncrypted, RawReadsDecryptFromTheFirstByteEveryTime) {
    QpdfFile encrypted("--compress-streams=n --encrypt \"\" OWNER 40");
    ASSERT_FALSE(encrypted.bytes().empty());
    MemoryPdf pdf(encrypted.bytes());
    ASSERT_EQ(pdf.result(), 0);
    const ObjectRef ref = ContentsRef(pdf.file());
    OwnedObject stream = ResolveObject(pdf.file(), ref);
    for (int pass = 0; pass < 2; ++pass) {
        StreamReader reader(pdf.file(), ref, stream.Get());
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(reader.ReadRawChunk(&bytes, &count), kChunkLast);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), kContent) << pass;
        // The stored bytes themselves are not the text.
        StreamReader stored(pdf.file(), ref, stream.Get(), false);
        ASSERT_EQ(stored.ReadRawChunk(&bytes, &count), kChunkLast);
        EXPECT_NE(std::string(reinterpret_cast<const char*>(bytes), count), kContent);
    }
    stream.Reset();

    // A long stream comes in pieces; other objects decrypted in between do
    // not disturb the reader.
    const ObjectRef extraRef = ExtraRef(pdf.file());
    OwnedObject extra = ResolveObject(pdf.file(), extraRef);
    StreamReader reader(pdf.file(), extraRef, extra.Get());
    std::string pieces;
    int32_t status = kChunkMore;
    for (int guard = 0; guard < 100 && status == kChunkMore; ++guard) {
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        status = reader.ReadRawChunk(&bytes, &count);
        pieces.append(reinterpret_cast<const char*>(bytes), count);
        EXPECT_EQ(DecodedContents(pdf.file()), kContent);
        uint8_t scratch[16] = {};
        pdf.file().securityHandler->SetObjectKey(ObjectRef{99, 0});
        pdf.file().securityHandler->DecryptBytes(scratch, sizeof scratch, scratch);
    }
    EXPECT_EQ(status, kChunkLast);
    EXPECT_EQ(pieces, LongData());
}

TEST_F(QpdfEncrypted, LiteralStringsAreDecryptedAsTheirObjectIsRead) {
    QpdfFile encrypted("--encrypt \"\" OWNER 40");
    ASSERT_FALSE(encrypted.bytes().empty());
    MemoryPdf pdf(encrypted.bytes());
    ASSERT_EQ(pdf.result(), 0);
    const ObjectRef page = PageRef(pdf.file());
    OwnedObject pageObject = ResolveObject(pdf.file(), page);
    PdfObject note = DictGet(pdf.file(), pageObject.Get(), LookupOrAddName(pdf.file(), "Note"));
    ASSERT_TRUE(IsDirect(note, kString));
    const std::vector<uint8_t> bytes = DecodeStringBytes(pdf.file(), note);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kNote);
    // The whole-string and the piece-by-piece ciphers use the object's same
    // key: RC4 applied twice gives the bytes back.
    SecurityHandler& security = *pdf.file().securityHandler;
    security.SetObjectKey(page);
    std::vector<uint8_t> again = security.DecryptString(page, bytes);
    security.DecryptBytes(again.data(), static_cast<uint32_t>(again.size()), again.data());
    EXPECT_EQ(std::string(again.begin(), again.end()), kNote);
}

namespace {

// Every byte as a three-digit octal escape: 0xA9 becomes \251.
std::string OctalLiteral(const std::vector<uint8_t>& bytes) {
    std::string out = "(";
    char escape[8];
    for (uint8_t b : bytes) {
        std::snprintf(escape, sizeof escape, "\\%03o", b);
        out += escape;
    }
    return out + ")";
}

}  // namespace

TEST_F(QpdfEncrypted, OwnerAndUserEntriesWithOctalEscapes) {
    QpdfFile encrypted("--compress-streams=n --encrypt \"\" OWNER 40");
    ASSERT_FALSE(encrypted.bytes().empty());
    std::string o, u, id, stored;
    int32_t permissions = 0;
    ObjectRef contents;
    {
        // What qpdf wrote: O and U (as hexadecimal strings), P, ID and the
        // encrypted content bytes.
        MemoryPdf pdf(encrypted.bytes());
        ASSERT_EQ(pdf.result(), 0);
        Document& doc = pdf.file();
        OwnedObject dict = ResolveObject(doc, RefKey(doc.encryptObject.Get()));
        EXPECT_EQ(StringKind(doc, DictGet(doc, dict.Get(), nm::O)), kHexString);
        o = OctalLiteral(DecodeStringBytes(doc, DictGet(doc, dict.Get(), nm::O)));
        u = OctalLiteral(DecodeStringBytes(doc, DictGet(doc, dict.Get(), nm::U)));
        permissions = PayloadOf(DictGet(doc, dict.Get(), nm::P));
        id = "<" + Hex(doc.documentId[0], 16) + "><" + Hex(doc.documentId[1], 16) + ">";
        contents = ContentsRef(doc);
        OwnedObject stream = ResolveObject(doc, contents);
        StreamReader reader(doc, contents, stream.Get(), false);
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        reader.ReadRawChunk(&bytes, &count);
        stored.assign(reinterpret_cast<const char*>(bytes), count);
    }
    ASSERT_GT(contents.number, 0u);
    PdfBuilder b;
    const uint32_t base = contents.number + 1;
    b.Object(base, "<< /Type /Catalog /Pages " + std::to_string(base + 1) + " 0 R >>");
    b.Object(base + 1, "<< /Type /Pages /Kids [" + std::to_string(base + 2) + " 0 R] /Count 1 >>");
    b.Object(base + 2, "<< /Type /Page /Parent " + std::to_string(base + 1) +
                           " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(contents.number) +
                           " 0 R >>");
    b.Stream(contents.number, "<< >>", stored, contents.generation);
    b.Object(base + 3, "<< /Filter /Standard /V 1 /R 2 /Length 40 /O " + o + " /U " + u + " /P " +
                           std::to_string(permissions) + " >>");
    b.Trailer("/Root " + std::to_string(base) + " 0 R /Encrypt " + std::to_string(base + 3) +
              " 0 R /ID [" + id + "]");
    MemoryPdf rebuilt(b.Build());
    ASSERT_EQ(rebuilt.result(), 0);
    EXPECT_EQ(DecodedContents(rebuilt.file()), kContent);
}

TEST(SecurityHandler, UnknownHandlersAreRefused) {
    test::TestDocument doc;
    const uint8_t id[16] = {};
    for (const char* missing : {"filter", "revision"}) {
        OwnedObject dict = MakeDictionary(doc, 3);
        DictSet(doc, dict.Get(), nm::Filter,
                MakeName(std::string(missing) == "filter" ? nm::Standard + 1 : nm::Standard));
        DictSet(doc, dict.Get(), nm::R, MakeInteger(std::string(missing) == "filter" ? 2 : 7));
        SecurityHandler handler(doc);
        EXPECT_EQ(handler.SetUpSecurity(dict.Get(), id, id, nullptr, 0), kErrUnknownSecurity) << missing;
        handler.ResetSecurity();
    }
}
