#include "pdf/SecurityHandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pdf/Document.h"
#include "pdf/Md5.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StringDecoding.h"

namespace velpra {

namespace {

// The padding that the standard security handler appends to passwords.
constexpr uint8_t kPasswordPad[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

// The first 32 bytes of an `O` or `U` entry, zero-filled. Hexadecimal
// strings (as some writers use for these binary values) are decoded as such.
void ReadEntry(const Document& doc, PdfObject dictionary, NameId key, uint8_t out[32]) {
    std::memset(out, 0, 32);
    PdfObject value = DictGet(doc, dictionary, key);
    if (!IsDirect(value, kString)) {
        return;
    }
    std::vector<uint8_t> bytes = DecodeStringBytes(doc, value);
    std::memcpy(out, bytes.data(), std::min<size_t>(bytes.size(), 32));
}

}  // namespace

SecurityHandler::SecurityHandler(Document& doc) : doc_(doc) {}

SecurityHandler::~SecurityHandler() {
    std::memset(password_, 0, sizeof password_);
    std::memset(fileKey_, 0, sizeof fileKey_);
}

Status SecurityHandler::SetUpSecurity(PdfObject encryptObject, const uint8_t id0[16],
                                      const uint8_t id1[16], const uint8_t* password,
                                      uint32_t passwordLength) {
    ResetSecurity();
    std::memcpy(id0_, id0, sizeof id0_);
    std::memcpy(id1_, id1, sizeof id1_);
    passwordLength_ = password != nullptr ? passwordLength : 0;
    std::memset(password_, 0, sizeof password_);
    if (passwordLength_ > 0) {
        std::memcpy(password_, password, std::min<uint32_t>(passwordLength_, sizeof password_));
    }

    Document& doc = doc_;
    encryptDict_ = IsReference(encryptObject) ? ResolveObject(doc, RefKey(encryptObject))
                                              : DeepCopy(doc, encryptObject);
    const PdfObject filter = DictGet(doc, encryptDict_.Get(), nm::Filter);
    const PdfObject revision = DictGet(doc, encryptDict_.Get(), nm::R);
    if (!IsDirect(filter, kName) || static_cast<NameId>(PayloadOf(filter)) != nm::Standard ||
        !IsDirect(revision, kInteger) || PayloadOf(revision) != 2) {
        RecordError(doc, kErrUnknownSecurity, MakeNull());
        return kErrUnknownSecurity;
    }

    std::memcpy(padString_, kPasswordPad, sizeof padString_);
    ReadEntry(doc, encryptDict_.Get(), nm::O, ownerEntry_);
    ReadEntry(doc, encryptDict_.Get(), nm::U, userEntry_);
    permissions_ = PayloadOf(DictGet(doc, encryptDict_.Get(), nm::P));

    const int32_t result = Authenticate();
    if (result != 0) {
        RecordError(doc, result, MakeNull());
    }
    return result;
}

void SecurityHandler::ResetSecurity() { encryptDict_.Reset(); }

void SecurityHandler::PadPassword(const uint8_t* password, uint32_t length,
                                  uint8_t padded[32]) const {
    const uint32_t taken = std::min<uint32_t>(length, 32);
    if (taken > 0) {
        std::memcpy(padded, password, taken);
    }
    std::memcpy(padded + taken, padString_, 32 - taken);
}

void SecurityHandler::ComputeFileKey(const uint8_t* password, uint32_t length) {
    uint8_t padded[32];
    PadPassword(password, length, padded);
    const uint32_t p = static_cast<uint32_t>(permissions_);
    const uint8_t permissionBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                        static_cast<uint8_t>(p >> 16),
                                        static_cast<uint8_t>(p >> 24)};
    Md5 md5;
    md5.Update(padded, sizeof padded);
    md5.Update(ownerEntry_, sizeof ownerEntry_);
    md5.Update(permissionBytes, sizeof permissionBytes);
    if (hasFullId0_) {
        md5.Update(fullId0_.data(), static_cast<uint32_t>(fullId0_.size()));
    } else {
        md5.Update(id0_, sizeof id0_);
    }
    uint8_t digest[Md5::kDigestSize];
    md5.Finish(digest);
    std::memcpy(fileKey_, digest, kFileKeyLength);
    fileKeyLength_ = kFileKeyLength;
}

bool SecurityHandler::CheckUserPassword(const uint8_t* password, uint32_t length) {
    ComputeFileKey(password, length);
    cipher_.SetKey(fileKey_, fileKeyLength_);
    uint8_t decrypted[32];
    cipher_.Process(userEntry_, sizeof userEntry_, decrypted);
    return std::memcmp(decrypted, padString_, sizeof decrypted) == 0;
}

bool SecurityHandler::CheckOwnerPassword(const uint8_t* password, uint32_t length) {
    uint8_t padded[32];
    PadPassword(password, length, padded);
    Md5 md5;
    md5.Update(padded, sizeof padded);
    uint8_t digest[Md5::kDigestSize];
    md5.Finish(digest);
    cipher_.SetKey(digest, kFileKeyLength);
    uint8_t candidate[32];
    cipher_.Process(ownerEntry_, sizeof ownerEntry_, candidate);
    return CheckUserPassword(candidate, sizeof candidate);
}

Status SecurityHandler::Authenticate() {
    constexpr int32_t kPrintingAllowed = 4;
    if (!CheckUserPassword(password_, passwordLength_)) {
        return CheckOwnerPassword(password_, passwordLength_) ? 0 : kErrPassword;
    }
    if ((permissions_ & kPrintingAllowed) != 0) {
        return 0;
    }
    return CheckOwnerPassword(password_, passwordLength_) ? 0 : kErrPassword;
}

void SecurityHandler::SetObjectKey(ObjectRef ref) {
    passThrough_ = doc_.xref.Lookup(ref).kind == XrefEntry::kCompressed;
    cipher_ = ObjectCipher(ref);
}

Rc4 SecurityHandler::ObjectCipher(ObjectRef ref) const {
    const uint8_t objectBytes[5] = {
        static_cast<uint8_t>(ref.number), static_cast<uint8_t>(ref.number >> 8),
        static_cast<uint8_t>(ref.number >> 16), static_cast<uint8_t>(ref.generation),
        static_cast<uint8_t>(ref.generation >> 8)};
    Md5 md5;
    md5.Update(fileKey_, fileKeyLength_);
    md5.Update(objectBytes, sizeof objectBytes);
    uint8_t digest[Md5::kDigestSize];
    md5.Finish(digest);
    Rc4 cipher;
    cipher.SetKey(digest, fileKeyLength_ + 5);
    return cipher;
}

void SecurityHandler::DecryptBytes(const uint8_t* source, uint32_t count, uint8_t* destination) {
    if (passThrough_) {
        std::memmove(destination, source, count);
        return;
    }
    cipher_.Process(source, count, destination);
}

void SecurityHandler::DecryptLiteralString(const uint8_t* text, uint32_t textLength,
                                           uint8_t* destination, uint32_t* outLength) {
    std::vector<uint8_t> resolved = Unescape(std::span<const uint8_t>(text, textLength));
    // Resolving escapes never lengthens the text.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(resolved.size(), textLength));
    if (passThrough_) {
        std::memcpy(destination, resolved.data(), count);
    } else {
        cipher_.Process(resolved.data(), count, destination);
    }
    *outLength = count;
}

}  // namespace velpra
