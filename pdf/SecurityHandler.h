#pragma once
// The standard security handler, revisions 2 to 6: RC4 with keys of 40 to
// 128 bits (revisions 2 to 4), crypt filters with AES-128 (revision 4) and
// AES-256 (revisions 5 and 6).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Status.h"
#include "pdf/ObjectDecryptor.h"
#include "pdf/PdfObject.h"
#include "pdf/Rc4.h"

namespace velpra {

class Document;

// Why a document did not open, beyond its code.
enum class SecurityRefusal : uint8_t {
    kNone,
    kOtherHandler,        // a handler other than Standard (-4091)
    kUnsupported,         // a revision or crypt filter method not known (-4091)
    kDamaged,             // entries of the wrong type or size (-4091)
    kWrongPassword,       // neither the user nor the owner password (-4068)
    kPrintingNeedsOwner,  // the user password, but printing is not permitted (-4068)
    kPermsMismatch,       // the encrypted permissions disagree with P (-4068)
};

class SecurityHandler {
public:
    explicit SecurityHandler(Document& doc);
    SecurityHandler(const SecurityHandler&) = delete;
    SecurityHandler& operator=(const SecurityHandler&) = delete;
    virtual ~SecurityHandler();

    // Checks the password and computes the file key. 0, -4091 or -4068
    // (recorded, with a detail that tells what is wrong).
    Status SetUpSecurity(PdfObject encryptObject, const uint8_t id0[16], const uint8_t id1[16],
                         const uint8_t* password, uint32_t passwordLength);
    void ResetSecurity();
    // The whole first value of the file's ID, which enters the key as it is:
    // writers make it longer or shorter than 16 bytes, or leave it out.
    void SetFullDocumentId(std::span<const uint8_t> id0) {
        fullId0_.assign(id0.begin(), id0.end());
        hasFullId0_ = true;
    }

    uint32_t Revision() const { return revision_; }
    SecurityRefusal Refusal() const { return refusal_; }
    // A sentence on why the document did not open; empty when it did.
    const std::string& RefusalDetail() const { return refusalDetail_; }

    // How strings are encrypted, and how the data of stream is (its own
    // Crypt filter, a metadata stream left in the clear, or the default).
    CryptMethod StringMethod() const { return stringMethod_; }
    CryptMethod StreamMethod(PdfObject stream) const;
    // A decryptor for the data of the object ref under method.
    ObjectDecryptor Decryptor(ObjectRef ref, CryptMethod method) const;
    // The bytes of a string of the object ref (escapes resolved), decrypted.
    // Strings of objects inside object streams were decrypted with their
    // stream and come back as they are; damaged AES strings come back empty.
    std::vector<uint8_t> DecryptString(ObjectRef ref, std::span<const uint8_t> bytes) const;

    // Decrypts, in place, every string in object, the indirect object ref
    // just parsed from the file (its dictionary, for a stream): each string
    // is replaced by one of the same kind holding the plain bytes. Nothing
    // happens before the password is checked, for the encryption
    // dictionary, cross-reference streams and when strings are in the clear.
    void DecryptObjectStrings(ObjectRef ref, PdfObject object);

    // RC4 strings piece by piece: restarts the cipher with the key of the
    // object ref; DecryptBytes continues its key stream over count bytes
    // (source may equal destination).
    void SetObjectKey(ObjectRef ref);
    void DecryptBytes(const uint8_t* source, uint32_t count, uint8_t* destination);
    // Resolves the escapes of a literal string's text and decrypts the bytes
    // into destination (room for textLength bytes); *outLength = bytes written.
    // The object is the one given to SetObjectKey last.
    void DecryptLiteralString(const uint8_t* text, uint32_t textLength, uint8_t* destination,
                              uint32_t* outLength);

private:
    static constexpr uint32_t kRevision2KeyLength = 5;
    static constexpr uint32_t kMaxFileKeyLength = 32;

    Status Refuse(int32_t code, SecurityRefusal refusal, std::string detail);
    Status ReadRc4Entries();
    Status ReadAes256Entries();
    Status ReadCryptFilters();
    Status ReadKeyLength();
    // The method of the crypt filter name (Identity or an entry of CF);
    // false when CF has no such entry or its method is unknown.
    bool CryptFilterMethod(NameId name, CryptMethod* method, int64_t* lengthBits) const;

    // Revisions 2 to 4.
    void ComputeFileKey(const uint8_t* password, uint32_t length);
    bool CheckUserPassword(const uint8_t* password, uint32_t length);
    bool CheckOwnerPassword(const uint8_t* password, uint32_t length);
    void PadPassword(const uint8_t* password, uint32_t length, uint8_t padded[32]) const;
    // Revisions 5 and 6: the password against O or U (entry), and on a
    // match the file key from OE or UE (encryptedKey). userData is U for the
    // owner check, empty for the user check.
    bool CheckAes256(std::span<const uint8_t> password, std::span<const uint8_t> entry,
                     std::span<const uint8_t> encryptedKey, std::span<const uint8_t> userData);
    bool PermsMatch() const;
    // The MD5-derived key of the object ref for RC4 or AES-128; its length.
    uint32_t ObjectKey(ObjectRef ref, CryptMethod method, uint8_t key[16]) const;

    Status Authenticate();
    // The string value decrypted as a new string of its kind; null when the
    // pool has no room.
    PdfObject DecryptedString(ObjectRef ref, PdfObject string);
    std::span<const uint8_t> PasswordBytes() const { return {password_.data(), password_.size()}; }

    Document& doc_;
    OwnedObject encryptDict_;
    uint8_t id0_[16] = {};
    std::vector<uint8_t> fullId0_;  // the whole first ID value (empty when the file has none)
    bool hasFullId0_ = false;
    uint8_t id1_[16] = {};
    std::vector<uint8_t> password_;  // the host's bytes, as many as any revision uses
    uint8_t padString_[32] = {};
    uint8_t ownerEntry_[32] = {};
    uint8_t userEntry_[32] = {};
    // O, U, OE, UE and Perms of revisions 5 and 6.
    std::vector<uint8_t> ownerHash_, userHash_, ownerKey_, userKey_, perms_;
    int32_t permissions_ = 0;
    uint32_t revision_ = 0;
    uint32_t version_ = 0;
    bool encryptMetadata_ = true;
    CryptMethod stringMethod_ = CryptMethod::kRc4;
    CryptMethod streamMethod_ = CryptMethod::kRc4;
    uint32_t fileKeyLength_ = kRevision2KeyLength;
    uint8_t fileKey_[kMaxFileKeyLength] = {};
    Rc4 cipher_;
    // Names looked up once: the crypt filter entries and their methods.
    NameId cfName_ = 0, cfmName_ = 0, cryptName_ = 0, metadataName_ = 0;
    NameId v2Name_ = 0, aesv2Name_ = 0, aesv3Name_ = 0, noneName_ = 0;
    ObjectRef encryptRef_;  // the encryption dictionary's object, when indirect
    bool ready_ = false;    // the password was accepted
    SecurityRefusal refusal_ = SecurityRefusal::kNone;
    std::string refusalDetail_;
    // Objects inside object streams were decrypted with their stream.
    bool passThrough_ = false;
};

}  // namespace velpra
