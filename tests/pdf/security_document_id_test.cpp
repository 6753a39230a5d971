// The first value of the file's ID enters the file key whole: writers make
// it longer than 16 bytes or leave it out, and such files must still open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf/Md5.h"
#include "pdf/MemoryPdf.h"
#include "pdf/Rc4.h"
#include "pdf/StreamReader.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

const uint8_t kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// A revision-2 document with the empty user password, printing allowed, the
// given ID text (empty: no ID) and one encrypted stream, object 4.
std::string EncryptedDocument(const std::vector<uint8_t>& id, const std::string& plain) {
    uint8_t owner[32];
    {
        Md5 md5;
        md5.Update(kPad, 32);  // owner password empty too
        uint8_t digest[16];
        md5.Finish(digest);
        Rc4 rc4;
        rc4.SetKey(digest, 5);
        rc4.Process(kPad, 32, owner);
    }
    const int32_t permissions = -4;
    uint8_t key[16];
    {
        Md5 md5;
        md5.Update(kPad, 32);
        md5.Update(owner, 32);
        uint8_t p[4] = {static_cast<uint8_t>(permissions), static_cast<uint8_t>(permissions >> 8),
                        static_cast<uint8_t>(permissions >> 16), static_cast<uint8_t>(permissions >> 24)};
        md5.Update(p, 4);
        md5.Update(id.data(), id.size());
        md5.Finish(key);
    }
    uint8_t user[32];
    Rc4 rc4;
    rc4.SetKey(key, 5);
    rc4.Process(kPad, 32, user);
    uint8_t objectKey[16];
    {
        uint8_t extra[5] = {4, 0, 0, 0, 0};
        Md5 md5;
        md5.Update(key, 5);
        md5.Update(extra, 5);
        md5.Finish(objectKey);
    }
    std::string data = plain;
    Rc4 streamCipher;
    streamCipher.SetKey(objectKey, 10);
    streamCipher.Process(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<uint32_t>(plain.size()),
                         reinterpret_cast<uint8_t*>(data.data()));
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] >>");
    b.Object(3, "<< /Filter /Standard /V 1 /R 2 /O <" + Hex(owner, 32) + "> /U <" + Hex(user, 32) +
                    "> /P " + std::to_string(permissions) + " >>");
    b.Stream(4, "<< >>", data);
    std::string idEntry = id.empty() ? "" : " /ID [<" + Hex(id.data(), id.size()) + "> <" + Hex(id.data(), id.size()) + ">]";
    b.Trailer("/Root 1 0 R /Encrypt 3 0 R" + idEntry);
    return b.Build();
}

}  // namespace

TEST(SecurityDocumentId, LongAndMissingIdsOpen) {
    const std::string plain = "0 0 m 100 100 l S";
    std::vector<uint8_t> longId(36);
    for (size_t i = 0; i < longId.size(); ++i) longId[i] = static_cast<uint8_t>(0x41 + i);
    for (const std::vector<uint8_t>& id : {longId, std::vector<uint8_t>{}, std::vector<uint8_t>(16, 7)}) {
        MemoryPdf pdf(EncryptedDocument(id, plain));
        ASSERT_EQ(pdf.result(), 0) << id.size();
        Resolved stream(pdf.file(), 4);
        StreamReader reader(pdf.file(), ObjectRef{4, 0}, stream.get());
        std::vector<uint8_t> out;
        ASSERT_EQ(reader.DecodeStream(out), 0);
        EXPECT_EQ(std::string(out.begin(), out.end()), plain) << id.size();
    }
}
