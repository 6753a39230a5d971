#pragma once
// The standard security handler, revision 2 (40-bit RC4 keys).
#include <cstdint>
#include <span>
#include <vector>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "pdf/Rc4.h"

namespace velpra {

class Document;

class SecurityHandler {
public:
    explicit SecurityHandler(Document& doc);
    SecurityHandler(const SecurityHandler&) = delete;
    SecurityHandler& operator=(const SecurityHandler&) = delete;
    virtual ~SecurityHandler();

    // Checks the password and computes the file key. 0, -4091 or -4068 (recorded).
    Status SetUpSecurity(PdfObject encryptObject, const uint8_t id0[16], const uint8_t id1[16],
                         const uint8_t* password, uint32_t passwordLength);
    void ResetSecurity();
    // The whole first value of the file's ID, which enters the key as it is:
    // writers make it longer or shorter than 16 bytes, or leave it out.
    void SetFullDocumentId(std::span<const uint8_t> id0) {
        fullId0_.assign(id0.begin(), id0.end());
        hasFullId0_ = true;
    }
    // Restarts the cipher with the key of the object ref.
    void SetObjectKey(ObjectRef ref);
    // A cipher of its own started with the key of the object ref, for readers
    // that decrypt piece by piece while other objects are decrypted too.
    Rc4 ObjectCipher(ObjectRef ref) const;
    // Continues the key stream over count bytes (source may equal destination).
    void DecryptBytes(const uint8_t* source, uint32_t count, uint8_t* destination);
    // Resolves the escapes of a literal string's text and decrypts the bytes
    // into destination (room for textLength bytes); *outLength = bytes written.
    void DecryptLiteralString(const uint8_t* text, uint32_t textLength, uint8_t* destination,
                              uint32_t* outLength);

private:
    static constexpr uint32_t kFileKeyLength = 5;

    void ComputeFileKey(const uint8_t* password, uint32_t length);
    bool CheckUserPassword(const uint8_t* password, uint32_t length);
    bool CheckOwnerPassword(const uint8_t* password, uint32_t length);
    Status Authenticate();
    void PadPassword(const uint8_t* password, uint32_t length, uint8_t padded[32]) const;

    Document& doc_;
    OwnedObject encryptDict_;
    uint8_t id0_[16] = {};
    std::vector<uint8_t> fullId0_;  // the whole first ID value (empty when the file has none)
    bool hasFullId0_ = false;
    uint8_t id1_[16] = {};
    uint8_t password_[32] = {};
    uint32_t passwordLength_ = 0;
    uint8_t padString_[32] = {};
    uint8_t ownerEntry_[32] = {};
    uint8_t userEntry_[32] = {};
    int32_t permissions_ = 0;
    uint32_t fileKeyLength_ = kFileKeyLength;
    uint8_t fileKey_[kFileKeyLength] = {};
    Rc4 cipher_;
    // Objects inside object streams were decrypted with their stream.
    bool passThrough_ = false;
};

}  // namespace velpra
