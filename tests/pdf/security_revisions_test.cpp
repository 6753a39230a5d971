// Revisions 3 to 6 of the standard security handler: AES and SHA-2 against
// published vectors, damaged AES data, documents encrypted by qpdf opened
// with each password (decrypted streams, strings and PostScript equal to
// the clear document's), Crypt filters named by streams, and encryption
// dictionaries that are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/Aes.h"
#include "pdf/AesKeyDerivation.h"
#include "pdf/Md5.h"
#include "pdf/MemoryPdf.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectDecryptor.h"
#include "pdf/QpdfEncryption.h"
#include "pdf/Rc4.h"
#include "pdf/SecurityHandler.h"
#include "pdf/Sha2.h"
#include "pdf/StreamReader.h"
#include "pdf/StringDecoding.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "velpra.hpp"

using namespace velpra;
using velpra::test::HaveQpdf;
using velpra::test::MemoryPdf;
using velpra::test::PdfBuilder;
using velpra::test::QpdfFile;

namespace {

std::string Hex(std::span<const uint8_t> bytes) { return test::HexText(bytes); }

std::vector<uint8_t> FromHex(const std::string& text) { return DecodeHexText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(Sha2, DigestsOfAbc) {
    EXPECT_EQ(Hex(Sha2Digest(Sha2Kind::k256, {Bytes("a"), Bytes("bc")})),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(Sha2Digest(Sha2Kind::k384, {Bytes("abc")})),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
              "8086072ba1e7cc2358baeca134c825a7");
    EXPECT_EQ(Hex(Sha2Digest(Sha2Kind::k512, {Bytes("abc")})).substr(0, 32), "ddaf35a193617abacc417349ae204131");
}

TEST(Aes, KnownBlocksAndChainsInPieces) {
    // FIPS-197 appendix C: one block is CBC with a zero IV.
    const uint8_t zeroIv[16] = {};
    const std::vector<uint8_t> plain = FromHex("00112233445566778899aabbccddeeff");
    const struct {
        std::string key, cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> key = FromHex(c.key);
        EXPECT_EQ(Hex(AesCbcEncryptBlocks(key, zeroIv, plain)), c.cipher);
        EXPECT_EQ(AesCbcDecryptBlocks(key, zeroIv, FromHex(c.cipher)), plain);
    }
    // A chain decrypted in two calls gives what one call gives.
    const std::vector<uint8_t> key = FromHex(cases[0].key);
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> encrypted = AesCbcEncryptBlocks(key, zeroIv, data);
    AesCbcDecryptor decryptor;
    ASSERT_TRUE(decryptor.Start(key, zeroIv));
    std::vector<uint8_t> out(64);
    ASSERT_TRUE(decryptor.Process(encrypted.data(), 16, out.data()));
    ASSERT_TRUE(decryptor.Process(encrypted.data() + 16, 48, out.data() + 16));
    EXPECT_EQ(out, data);
    EXPECT_FALSE(decryptor.Process(encrypted.data(), 15, out.data()));
    EXPECT_FALSE(AesCbcDecryptor().Start(std::vector<uint8_t>(24), zeroIv));
}

namespace {

// IV, then the text padded to whole blocks with PKCS#5 (pad byte value
// given, so that it can be made wrong).
std::vector<uint8_t> AesWrap(std::span<const uint8_t> key, const std::string& text, int padOverride = -1) {
    std::vector<uint8_t> iv(16);
    for (size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<uint8_t>(0xA0 + i);
    std::vector<uint8_t> plain(text.begin(), text.end());
    const size_t pad = 16 - plain.size() % 16;
    plain.insert(plain.end(), pad, static_cast<uint8_t>(padOverride >= 0 ? padOverride : static_cast<int>(pad)));
    std::vector<uint8_t> out = iv;
    const std::vector<uint8_t> encrypted = AesCbcEncryptBlocks(key, iv.data(), plain);
    out.insert(out.end(), encrypted.begin(), encrypted.end());
    return out;
}

}  // namespace

TEST(Aes, DamagedDataReadsAsNothing) {
    const std::vector<uint8_t> key(16, 0x42);
    const ObjectDecryptor decryptor(CryptMethod::kAesV2, key);
    const std::vector<uint8_t> good = AesWrap(key, "seventeen bytes!!");
    std::vector<uint8_t> out;
    ASSERT_TRUE(decryptor.DecryptWhole(good, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "seventeen bytes!!");
    EXPECT_EQ(decryptor.PlainLength(good), 17u);

    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    const std::vector<uint8_t> damaged[] = {
        std::vector<uint8_t>(15, 1),     // shorter than the IV
        std::vector<uint8_t>(40, 1),     // not whole blocks
        cut,                             // cut in its last block
        AesWrap(key, "abc", 0),          // pad byte 0
        AesWrap(key, "abc", 17),         // pad byte beyond a block
        AesWrap(key, "abcdefghijklmno", 2),  // one byte 2 where two are needed
    };
    for (const auto& data : damaged) {
        EXPECT_FALSE(decryptor.DecryptWhole(data, out)) << data.size();
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(decryptor.PlainLength(data).has_value()) << data.size();
    }
    // Nothing at all, or a lone IV, is empty data.
    EXPECT_EQ(decryptor.PlainLength({}), 0u);
    EXPECT_EQ(decryptor.PlainLength(std::vector<uint8_t>(16, 3)), 0u);
}

TEST(Aes256Password, PreparedAndCut) {
    // No-break space and soft hyphen (UTF-8) are mapped for revision 6 only.
    const std::string text = "pass\xC2\xA0word\xC2\xAD";
    const auto six = PrepareAes256Password(6, Bytes(text));
    EXPECT_EQ(std::string(six.begin(), six.end()), "pass word");
    const auto five = PrepareAes256Password(5, Bytes(text));
    EXPECT_EQ(std::string(five.begin(), five.end()), text);
    // Bytes that are not UTF-8 are kept; everything is cut at 127 bytes.
    const std::string latin1 = "caf\xE9";
    const auto kept = PrepareAes256Password(6, Bytes(latin1));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), latin1);
    EXPECT_EQ(PrepareAes256Password(6, Bytes(std::string(300, 'x'))).size(), 127u);
    // Normalised (NFKC) for revision 6: "e" with a combining acute composes,
    // and the ligature "fi" decomposes.
    const auto composed = PrepareAes256Password(6, Bytes("cafe\xCC\x81 \xEF\xAC\x81"));
    EXPECT_EQ(std::string(composed.begin(), composed.end()), "caf\xC3\xA9 fi");
}

namespace {

const std::string kContent = "0 0 1 rg 72 72 200 100 re f q 100 0 0 100 72 500 cm /Im1 Do Q\n";
const std::string kNote = "A literal (note) with \\ and bytes";
const std::string kMetadata = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
                              "<?xpacket end='r'?>";

// A page with a content stream, an image whose Indexed lookup is a string
// in the image's dictionary, a string in the page and document metadata.
std::string ClearDocument() {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /XObject << /Im1 5 0 R >> >> /Note (A literal \\(note\\) with \\\\ and bytes) >>");
    b.Stream(4, "<< >>", kContent);
    b.Stream(5, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                "/ColorSpace [/Indexed /DeviceRGB 2 (\\377\\000\\000\\000\\200\\000\\000\\000\\377)] >>",
             std::string("\x00\x01\x02\x01", 4));
    b.Stream(6, "<< /Type /Metadata /Subtype /XML >>", kMetadata);
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// The objects of the clear document, wherever qpdf numbered them.
struct Parts {
    ObjectRef page, contents, image, metadata;
};

Parts FindParts(Document& doc) {
    Parts parts;
    OwnedObject catalog = ResolveObject(doc, doc.rootRef);
    parts.metadata = RefKey(DictGet(doc, catalog.Get(), LookupOrAddName(doc, "Metadata")));
    OwnedObject pages = ResolveObject(doc, RefKey(DictGet(doc, catalog.Get(), nm::Pages)));
    parts.page = RefKey(ArrayAt(doc, DictGet(doc, pages.Get(), nm::Kids), 0));
    OwnedObject page = ResolveObject(doc, parts.page);
    parts.contents = RefKey(DictGet(doc, page.Get(), nm::Contents));
    ResolvedObject resources(doc, DictGet(doc, page.Get(), nm::Resources));
    ResolvedObject xobjects(doc, DictGet(doc, resources.Get(), nm::XObject));
    parts.image = RefKey(DictGet(doc, xobjects.Get(), LookupOrAddName(doc, "Im1")));
    return parts;
}

std::string Decoded(Document& doc, ObjectRef ref) {
    OwnedObject stream = ResolveObject(doc, ref);
    std::vector<uint8_t> out;
    StreamReader reader(doc, ref, stream.Get());
    return reader.DecodeStream(out) == 0 ? std::string(out.begin(), out.end()) : "<error>";
}

std::string Stored(Document& doc, ObjectRef ref) {
    OwnedObject stream = ResolveObject(doc, ref);
    StreamReader reader(doc, ref, stream.Get(), false);
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    reader.ReadRawChunk(&bytes, &count);
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

std::string Note(Document& doc) {
    OwnedObject page = ResolveObject(doc, FindParts(doc).page);
    const std::vector<uint8_t> bytes =
        DecodeStringBytes(doc, DictGet(doc, page.Get(), LookupOrAddName(doc, "Note")));
    return std::string(bytes.begin(), bytes.end());
}

struct Converted {
    int32_t result = 0;
    std::string postscript;
    ErrorRecord error;
};

// The whole document through the C++ interface, without the lines that
// name the file.
Converted Convert(const std::string& bytes, const std::string& password) {
    const std::string path = test::WriteTempFile(bytes);
    Converted out;
    Converter converter({.codecDirectory = test::CodecDirectory()});
    OpenOptions options;
    options.password = password;
    std::string text;
    out.result = converter.Open(path, [&text](const uint8_t* b, uint32_t n) {
        text.append(reinterpret_cast<const char*>(b), n);
        return 0;
    }, options);
    if (out.result == 0) {
        out.result = converter.WriteGlobalResources();
        for (uint32_t page = 1; out.result == 0 && page <= converter.PageCount(); ++page) {
            out.result = converter.WritePage(page);
        }
        converter.Close();
    }
    out.error = converter.FirstError();
    std::remove(path.c_str());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.rfind("%%Title", 0) != 0 && line.rfind("%%CreationDate", 0) != 0) out.postscript += line;
        start = end;
    }
    return out;
}

class QpdfRevisions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    }
};

}  // namespace

TEST_F(QpdfRevisions, EachRevisionOpensWithItsPasswordsAndReadsLikeTheClearDocument) {
    // The clear document as qpdf writes it: the same objects, the same
    // compressed streams, no encryption.
    QpdfFile clear(ClearDocument(), "");
    ASSERT_FALSE(clear.bytes().empty());
    const Converted clearOutput = Convert(clear.bytes(), "");
    ASSERT_EQ(clearOutput.result, 0);
    std::string clearContent, clearImage;
    {
        MemoryPdf pdf(clear.bytes());
        ASSERT_EQ(pdf.result(), 0);
        if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
        const Parts parts = FindParts(pdf.file());
        clearContent = Decoded(pdf.file(), parts.contents);
        clearImage = Decoded(pdf.file(), parts.image);
        ASSERT_EQ(clearContent, kContent);
    }
    const struct Case {
        const char* name;
        std::string args;
        uint32_t revision;
        bool emptyUser;
        bool clearMetadata;
    } cases[] = {
        {"R3 128-bit RC4", "--encrypt USER OWNER 128 --use-aes=n --", 3, false, false},
        {"R4 RC4", "--encrypt USER OWNER 128 --use-aes=n --force-V4 --", 4, false, false},
        {"R4 AES", "--encrypt USER OWNER 128 --use-aes=y --", 4, false, false},
        {"R4 AES, empty user password", "--encrypt \"\" OWNER 128 --use-aes=y --", 4, true, false},
        {"R4 AES, metadata in the clear", "--encrypt USER OWNER 128 --use-aes=y --cleartext-metadata --", 4,
         false, true},
        {"R5", "--encrypt USER OWNER 256 --force-R5 --", 5, false, false},
        {"R6", "--encrypt USER OWNER 256 --", 6, false, false},
        {"R6, empty user password", "--encrypt \"\" OWNER 256 --", 6, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QpdfFile encrypted(ClearDocument(), c.args);
        ASSERT_FALSE(encrypted.bytes().empty());
        const std::string user = c.emptyUser ? "" : "USER";
        const std::string none, owner = "OWNER", wrong = "nope";
        EXPECT_EQ(MemoryPdf(encrypted.bytes(), &none).result(), c.emptyUser ? 0 : kErrPassword);
        // A password that is neither is wrong, even where the empty one would do.
        EXPECT_EQ(MemoryPdf(encrypted.bytes(), &wrong).result(), kErrPassword);
        for (const std::string* password : {&user, &owner}) {
            SCOPED_TRACE(*password);
            MemoryPdf pdf(encrypted.bytes(), password);
            ASSERT_EQ(pdf.result(), 0);
            Document& doc = pdf.file();
            ASSERT_TRUE(doc.encrypted);
            EXPECT_EQ(doc.securityHandler->Revision(), c.revision);
            const Parts parts = FindParts(doc);
            EXPECT_EQ(Decoded(doc, parts.contents), clearContent);
            EXPECT_EQ(Decoded(doc, parts.image), clearImage);
            EXPECT_EQ(Decoded(doc, parts.metadata), kMetadata);
            EXPECT_EQ(Stored(doc, parts.metadata) == kMetadata, c.clearMetadata);
            EXPECT_EQ(Note(doc), kNote);

            const Converted output = Convert(encrypted.bytes(), *password);
            ASSERT_EQ(output.result, 0) << output.error.message;
            EXPECT_EQ(output.postscript, clearOutput.postscript);
        }
    }
}

TEST_F(QpdfRevisions, RefusalsSayWhatIsMissing) {
    const struct Case {
        const char* args;
        const char* password;
        int32_t expected;
        const char* detail;
    } cases[] = {
        {"--encrypt USER OWNER 128 --use-aes=n --", "nope", kErrPassword, "wrong password"},
        {"--encrypt USER OWNER 256 --", "", kErrPassword, "wrong password (none was given)"},
        {"--encrypt USER OWNER 128 --use-aes=y --print=none --", "USER", kErrPassword,
         "printing not permitted without the owner password"},
        {"--encrypt \"\" OWNER 256 --print=none --", "", kErrPassword,
         "printing not permitted without the owner password"},
        // High-quality printing alone never blocks.
        {"--encrypt \"\" OWNER 256 --print=low --", "", 0, ""},
        {"--encrypt USER OWNER 256 --print=none --", "OWNER", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        QpdfFile encrypted(ClearDocument(), c.args);
        ASSERT_FALSE(encrypted.bytes().empty());
        const Converted output = Convert(encrypted.bytes(), c.password);
        EXPECT_EQ(output.result, c.expected);
        EXPECT_EQ(output.error.detail, c.detail);
        if (c.expected != 0) {
            // The code's own message stays as it is.
            EXPECT_EQ(output.error.message, "Invalid file access. Check your password, please.");
        }
    }
}

TEST_F(QpdfRevisions, PermsThatDisagreeWithPAreRefused) {
    QpdfFile encrypted(ClearDocument(), "--encrypt \"\" OWNER 256 --");
    ASSERT_FALSE(encrypted.bytes().empty());
    std::string bytes = encrypted.bytes();
    const size_t at = bytes.find("/P -4");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 5, "/P -2");  // printing still allowed; same length, so the offsets stay right
    MemoryPdf pdf(bytes);
    EXPECT_EQ(pdf.result(), kErrPassword);
    EXPECT_EQ(pdf.session().errorInfo.detail, "the encrypted permissions (Perms) do not match P");
}

TEST_F(QpdfRevisions, LongPasswordsCountByWhatTheirRevisionUses) {
    const std::string long128(127, 'q');
    QpdfFile r6(ClearDocument(), "--encrypt " + long128 + " OWNER 256 --");
    ASSERT_FALSE(r6.bytes().empty());
    // Through the C++ interface, beyond the 40 bytes of the C record.
    EXPECT_EQ(Convert(r6.bytes(), long128 + "tail").result, 0);
    EXPECT_EQ(Convert(r6.bytes(), long128.substr(0, 126)).result, kErrPassword);
    EXPECT_EQ(Convert(r6.bytes(), std::string(1025, 'q')).result, kErrPassword);
}

TEST_F(QpdfRevisions, StreamsUseTheCryptFilterTheyName) {
    QpdfFile encrypted(ClearDocument(), "--compress-streams=n --encrypt \"\" OWNER 128 --use-aes=y --");
    ASSERT_FALSE(encrypted.bytes().empty());
    std::string stored;
    test::EncryptionEntries entries;
    ObjectRef contents;
    {
        MemoryPdf pdf(encrypted.bytes());
        ASSERT_EQ(pdf.result(), 0);
        Document& doc = pdf.file();
        entries = test::ReadEncryptionEntries(doc);
        contents = FindParts(doc).contents;
        stored = Stored(doc, contents);
    }
    // The stored stream keeps its object number (its key); the rest is
    // numbered past it.
    ASSERT_EQ(contents.generation, 0u);
    const uint32_t n = contents.number;
    auto ref = [n](uint32_t offset) { return std::to_string(n + offset) + " 0 R"; };
    const std::string id = Hex(entries.id);
    const std::string encryption = "/Filter /Standard /V 4 /R 4 /Length 128 /O <" + Hex(entries.owner) +
                                   "> /U <" + Hex(entries.user) + "> /P " + std::to_string(entries.permissions) +
                                   " /CF << /StdCF << /CFM /AESV2 /Length 16 >> /Clear << /CFM /None >> >>"
                                   " /StmF /StdCF /StrF /StdCF";
    for (const char* filters : {"/Filter /Crypt /DecodeParms << /Name /StdCF >>",
                                "/Filter [/Crypt] /DecodeParms [<< /Name /StdCF >>]", ""}) {
        SCOPED_TRACE(filters);
        PdfBuilder b;
        b.Object(n + 1, "<< /Type /Catalog /Pages " + ref(2) + " >>");
        b.Object(n + 2, "<< /Type /Pages /Kids [" + ref(3) + "] /Count 1 >>");
        b.Object(n + 3, "<< /Type /Page /Parent " + ref(2) + " /MediaBox [0 0 612 792] /Contents [" +
                            std::to_string(n) + " 0 R " + ref(4) + " " + ref(5) + "] >>");
        b.Stream(n, std::string("<< ") + filters + " >>", stored);
        // Named filters that leave the data in the clear.
        b.Stream(n + 4, "<< /Filter /Crypt >>", "0 g\n");
        b.Stream(n + 5, "<< /Filter [/Crypt /ASCIIHexDecode] /DecodeParms [<< /Name /Clear >> null] >>",
                 "3120670a>");
        b.Object(n + 6, "<< " + encryption + " >>");
        // AES data that is no whole blocks, and a filter CF does not have.
        b.Stream(n + 7, "<< >>", std::string(20, 'x'));
        b.Stream(n + 8, "<< /Filter /Crypt /DecodeParms << /Name /Missing >> >>", "0 G\n");
        b.Trailer("/Root " + ref(1) + " /Encrypt " + ref(6) + " /ID [<" + id + "><" + id + ">]");
        MemoryPdf pdf(b.Build());
        ASSERT_EQ(pdf.result(), 0);
        if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
        EXPECT_EQ(Decoded(pdf.file(), ObjectRef{n, 0}), kContent);
        EXPECT_EQ(Decoded(pdf.file(), ObjectRef{n + 4, 0}), "0 g\n");
        EXPECT_EQ(Decoded(pdf.file(), ObjectRef{n + 5, 0}), "1 g\n");
        EXPECT_EQ(pdf.session().errorInfo.code, 0);
        // The damaged stream reads as empty, with a decode error on record.
        OwnedObject damaged = ResolveObject(pdf.file(), ObjectRef{n + 7, 0});
        StreamReader reader(pdf.file(), ObjectRef{n + 7, 0}, damaged.Get());
        EXPECT_EQ(reader.DataLength(), 0u);
        EXPECT_EQ(Decoded(pdf.file(), ObjectRef{n + 7, 0}), "");
        EXPECT_EQ(pdf.session().errorInfo.code, kErrDecode);
        EXPECT_EQ(Decoded(pdf.file(), ObjectRef{n + 8, 0}), "0 G\n");
    }
}

namespace {

// The writing side of revision 3 with 40-bit keys (which qpdf does not
// write), from the published steps: O from the owner password, the file
// key, U, and the object keys.
class Revision3Writer {
public:
    Revision3Writer(const std::string& user, const std::string& owner, int32_t permissions)
        : permissions_(permissions) {
        id_.assign(16, 0x5A);
        uint8_t digest[16];
        Md5Of({Padded(owner)}, digest);
        for (int i = 0; i < 50; ++i) Md5Of({{digest, digest + 16}}, digest);
        owner_ = Rc4Passes(std::vector<uint8_t>(digest, digest + 5), Padded(user));
        const uint32_t p = static_cast<uint32_t>(permissions);
        Md5Of({Padded(user), owner_, {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)}, id_}, digest);
        for (int i = 0; i < 50; ++i) Md5Of({{digest, digest + 5}}, digest);
        key_.assign(digest, digest + 5);
        Md5Of({Padded(""), id_}, digest);
        user_ = Rc4Passes(key_, {digest, digest + 16});
        user_.resize(32, 0);
    }

    std::string Encrypt(uint32_t number, const std::string& plain) const {
        uint8_t digest[16];
        Md5Of({key_, {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), 0, 0}}, digest);
        Rc4 rc4;
        rc4.SetKey(digest, 10);
        std::string out = plain;
        rc4.Process(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<uint32_t>(plain.size()),
                    reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }
    std::string Dictionary() const {
        return "<< /Filter /Standard /V 2 /R 3 /Length 40 /O <" + test::HexText(owner_) + "> /U <" +
               test::HexText(user_) + "> /P " + std::to_string(permissions_) + " >>";
    }
    std::string Id() const { return "<" + test::HexText(id_) + "><" + test::HexText(id_) + ">"; }

private:
    static std::vector<uint8_t> Padded(const std::string& password) {
        static const uint8_t kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                         0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                         0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
        std::vector<uint8_t> out(password.begin(), password.begin() + std::min<size_t>(password.size(), 32));
        out.insert(out.end(), kPad, kPad + (32 - out.size()));
        return out;
    }
    static void Md5Of(std::initializer_list<std::vector<uint8_t>> pieces, uint8_t digest[16]) {
        Md5 md5;
        for (const auto& piece : pieces) md5.Update(piece.data(), piece.size());
        md5.Finish(digest);
    }
    // RC4 with the key, then with the key XOR 1 to 19, as a writer does it.
    static std::vector<uint8_t> Rc4Passes(const std::vector<uint8_t>& key, std::vector<uint8_t> data) {
        for (uint8_t pass = 0; pass < 20; ++pass) {
            std::vector<uint8_t> varied = key;
            for (uint8_t& b : varied) b ^= pass;
            Rc4 rc4;
            rc4.SetKey(varied.data(), static_cast<uint32_t>(varied.size()));
            rc4.Process(data.data(), static_cast<uint32_t>(data.size()), data.data());
        }
        return data;
    }

    int32_t permissions_;
    std::vector<uint8_t> id_, owner_, user_, key_;
};

}  // namespace

TEST(SecurityHandlerRevisions, Revision3With40BitKeys) {
    const Revision3Writer writer("user", "owner", -4);
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Note <" +
                    test::HexText(Bytes(writer.Encrypt(3, kNote))) + "> >>");
    b.Stream(4, "<< >>", writer.Encrypt(4, kContent));
    b.Object(5, writer.Dictionary());
    b.Trailer("/Root 1 0 R /Encrypt 5 0 R /ID [" + writer.Id() + "]");
    const std::string bytes = b.Build();
    const std::string user = "user", owner = "owner", wrong = "users";
    EXPECT_EQ(MemoryPdf(bytes, &wrong).result(), kErrPassword);
    for (const std::string* password : {&user, &owner}) {
        MemoryPdf pdf(bytes, password);
        ASSERT_EQ(pdf.result(), 0) << *password;
        EXPECT_EQ(pdf.file().securityHandler->Revision(), 3u);
        EXPECT_EQ(Decoded(pdf.file(), ObjectRef{4, 0}), kContent);
        EXPECT_EQ(Note(pdf.file()), kNote);
    }
}

TEST(SecurityHandlerRevisions, DamagedEncryptionDictionariesAreRefused) {
    const std::string o32(64, 'a'), u32(64, 'b'), o48(96, 'c'), u48(96, 'd'), k32(64, 'e');
    const struct Case {
        const char* what;
        std::string entries;
        int32_t expected;
        SecurityRefusal refusal;
    } cases[] = {
        {"handler", "/Filter /Example.PubSec /R 2", kErrUnknownSecurity, SecurityRefusal::kOtherHandler},
        {"revision", "/Filter /Standard /R 7 /V 5", kErrUnknownSecurity, SecurityRefusal::kUnsupported},
        {"length not whole bytes", "/Filter /Standard /R 3 /V 2 /Length 44 /O <" + o32 + "> /U <" + u32 + ">",
         kErrUnknownSecurity, SecurityRefusal::kDamaged},
        {"length too long", "/Filter /Standard /R 3 /V 2 /Length 256 /O <" + o32 + "> /U <" + u32 + ">",
         kErrUnknownSecurity, SecurityRefusal::kDamaged},
        {"short O", "/Filter /Standard /R 3 /V 2 /Length 128 /O <" + o32.substr(2) + "> /U <" + u32 + ">",
         kErrUnknownSecurity, SecurityRefusal::kDamaged},
        {"short U of revision 6",
         "/Filter /Standard /R 6 /V 5 /O <" + o48 + "> /U <" + u32 + "> /OE <" + k32 + "> /UE <" + k32 + ">",
         kErrUnknownSecurity, SecurityRefusal::kDamaged},
        {"missing crypt filter",
         "/Filter /Standard /R 4 /V 4 /O <" + o32 + "> /U <" + u32 + "> /StmF /StdCF /StrF /StdCF",
         kErrUnknownSecurity, SecurityRefusal::kUnsupported},
        {"unknown method",
         "/Filter /Standard /R 4 /V 4 /O <" + o32 + "> /U <" + u32 +
             "> /CF << /StdCF << /CFM /Rot13 >> >> /StmF /StdCF /StrF /StdCF",
         kErrUnknownSecurity, SecurityRefusal::kUnsupported},
        {"AES-256 in revision 4",
         "/Filter /Standard /R 4 /V 4 /O <" + o32 + "> /U <" + u32 +
             "> /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF",
         kErrUnknownSecurity, SecurityRefusal::kDamaged},
        {"wrong revision 6 password",
         "/Filter /Standard /R 6 /V 5 /O <" + o48 + "> /U <" + u48 + "> /OE <" + k32 + "> /UE <" + k32 +
             "> /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF /P -4",
         kErrPassword, SecurityRefusal::kWrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        b.Object(3, "<< " + c.entries + " >>");
        b.Trailer("/Root 1 0 R /Encrypt 3 0 R /ID [<00112233445566778899aabbccddeeff><00>]");
        MemoryPdf pdf(b.Build());
        EXPECT_EQ(pdf.result(), c.expected);
        ASSERT_TRUE(pdf.file().securityHandler);
        EXPECT_EQ(pdf.file().securityHandler->Refusal(), c.refusal);
        EXPECT_FALSE(pdf.session().errorInfo.detail.empty());
    }
    // The handler the file names is told.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Object(3, "<< /Filter /Example.PubSec /R 2 >>");
    b.Trailer("/Root 1 0 R /Encrypt 3 0 R");
    MemoryPdf pdf(b.Build());
    EXPECT_EQ(pdf.session().errorInfo.message, "Unknown security handler.");
    EXPECT_NE(pdf.session().errorInfo.detail.find("/Example.PubSec"), std::string::npos);
}
