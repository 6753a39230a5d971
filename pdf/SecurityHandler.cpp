/*
 * Checks a password against a PDF's standard encryption dictionary, derives the file key and
 * decrypts strings and streams with it. SetUpSecurity has to succeed first: it settles the ciphers
 * and the key length and ends in Authenticate, which leaves the key in fileKey_. After that
 * ObjectKey mixes this key with an object's number for RC4 and AESV2, while AESV3 uses it as it
 * is. The password checks and the SetObjectKey and DecryptBytes path share cipher_, so its state
 * belongs to whichever key was set last.
 */
#include "pdf/SecurityHandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pdf/AesKeyDerivation.h"
#include "pdf/Document.h"
#include "pdf/Md5.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StringDecoding.h"

namespace velpra {

namespace {

// The padding that the standard security handler appends to passwords.
constexpr uint8_t kPasswordPad[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

constexpr int32_t kPrintingAllowed = 4;
// Revisions 3 and 4 hash the key 50 more times and run RC4 20 times over U and O.
constexpr uint32_t kKeyHashRounds = 50;
constexpr uint32_t kRc4Passes = 20;
// O and U of revisions 5 and 6: a 32-byte hash, an 8-byte validation salt
// and an 8-byte key salt.
constexpr size_t kAes256HashEntry = 48;
constexpr size_t kSaltOffset = 32;
constexpr size_t kKeySaltOffset = 40;
constexpr size_t kSaltLength = 8;
constexpr size_t kPermsLength = 16;

// The bytes of a string entry (hexadecimal strings decoded as such); empty
// when the entry is not a direct string.
std::vector<uint8_t> EntryBytes(const Document& doc, PdfObject dictionary, NameId key) {
    PdfObject value = DictGet(doc, dictionary, key);
    if (!IsDirect(value, kString)) {
        return {};
    }
    return DecodeStringBytes(doc, value);
}

// The first 32 bytes of an `O` or `U` entry, zero-filled.
void ReadEntry(const Document& doc, PdfObject dictionary, NameId key, uint8_t out[32]) {
    // A shorter entry keeps its zero tail and goes on to the password check. Revision 2 reads its
    // entries this way, whereas ReadRc4Entries refuses any under 32 bytes.
    std::memset(out, 0, 32);
    std::vector<uint8_t> bytes = EntryBytes(doc, dictionary, key);
    std::memcpy(out, bytes.data(), std::min<size_t>(bytes.size(), 32));
}

std::string NameText(const Document& doc, PdfObject name) {
    if (!IsDirect(name, kName)) {
        return {};
    }
    std::string text(doc.Names().TextOf(static_cast<NameId>(PayloadOf(name))));
    // Only printable characters reach a message.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    }
    return text.size() > 64 ? text.substr(0, 64) + "..." : text;
}

void Wipe(std::vector<uint8_t>& bytes) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    bytes.clear();
}

}  // namespace

SecurityHandler::SecurityHandler(Document& doc) : doc_(doc) {}

SecurityHandler::~SecurityHandler() {
    Wipe(password_);
    std::memset(fileKey_, 0, sizeof fileKey_);
}

Status SecurityHandler::Refuse(int32_t code, SecurityRefusal refusal, std::string detail) {
    refusal_ = refusal;
    refusalDetail_ = std::move(detail);
    // Read before RecordError can change it: the detail text is attached when no error stood there
    // before and this code is the one recorded, so an earlier error keeps its own detail.
    const bool first = doc_.Errors().code == 0;
    RecordError(doc_, code, MakeNull());
    if (first && doc_.Errors().code == code) {
        doc_.Errors().detail = refusalDetail_;
    }
    return code;
}

// Runs in a fixed order, since later stages use fields set by earlier ones: dictionary, handler
// and revision, entries, ciphers, key length, password. A refused stage returns with ready_ still
// false.
Status SecurityHandler::SetUpSecurity(PdfObject encryptObject, const uint8_t id0[16],
                                      const uint8_t id1[16], const uint8_t* password,
                                      uint32_t passwordLength) {
    ResetSecurity();
    std::memcpy(id0_, id0, sizeof id0_);
    std::memcpy(id1_, id1, sizeof id1_);
    Wipe(password_);
    if (password != nullptr && passwordLength > 0) {
        password_.assign(password, password + std::min(passwordLength, kMaxPasswordBytes));
    }
    refusal_ = SecurityRefusal::kNone;
    refusalDetail_.clear();
    // Stays false until Authenticate succeeds, so DecryptObjectStrings leaves strings alone in the
    // meantime, among them those of the encryption dictionary itself.
    ready_ = false;
    encryptRef_ = IsReference(encryptObject) ? RefKey(encryptObject) : ObjectRef{};

    Document& doc = doc_;
    // The ids are looked up once here, which lets the const methods CryptFilterMethod and
    // StreamMethod compare names without adding to the name table.
    cfName_ = LookupOrAddName(doc, "CF");
    cfmName_ = LookupOrAddName(doc, "CFM");
    cryptName_ = LookupOrAddName(doc, "Crypt");
    metadataName_ = LookupOrAddName(doc, "Metadata");
    v2Name_ = LookupOrAddName(doc, "V2");
    aesv2Name_ = LookupOrAddName(doc, "AESV2");
    aesv3Name_ = LookupOrAddName(doc, "AESV3");
    noneName_ = LookupOrAddName(doc, "None");

    encryptDict_ = IsReference(encryptObject) ? ResolveObject(doc, RefKey(encryptObject))
                                              : DeepCopy(doc, encryptObject);
    const PdfObject dict = encryptDict_.Get();
    const PdfObject filter = DictGet(doc, dict, nm::Filter);
    if (!IsDirect(filter, kName) || static_cast<NameId>(PayloadOf(filter)) != nm::Standard) {
        const std::string name = NameText(doc, filter);
        return Refuse(kErrUnknownSecurity, SecurityRefusal::kOtherHandler,
                      name.empty() ? "the encryption dictionary names no security handler"
                                   : "the file uses the security handler /" + name +
                                         ", not the standard password handler");
    }
    const PdfObject revision = DictGet(doc, dict, nm::R);
    if (!IsDirect(revision, kInteger) || PayloadOf(revision) < 2 || PayloadOf(revision) > 6) {
        return Refuse(kErrUnknownSecurity, SecurityRefusal::kUnsupported,
                      IsDirect(revision, kInteger)
                          ? "standard security handler revision " + std::to_string(PayloadOf(revision)) +
                                " is not supported"
                          : "the encryption dictionary gives no revision");
    }
    revision_ = static_cast<uint32_t>(PayloadOf(revision));
    const PdfObject version = DictGet(doc, dict, nm::V);
    version_ = IsDirect(version, kInteger) && PayloadOf(version) > 0 ? static_cast<uint32_t>(PayloadOf(version)) : 0;
    std::memcpy(padString_, kPasswordPad, sizeof padString_);
    permissions_ = PayloadOf(DictGet(doc, dict, nm::P));
    const PdfObject encryptMetadata = DictGet(doc, dict, LookupOrAddName(doc, "EncryptMetadata"));
    // Only a direct boolean false turns this off; an absent entry or one of another type counts as
    // true.
    encryptMetadata_ = !(IsDirect(encryptMetadata, kBoolean) && PayloadOf(encryptMetadata) == 0);
    // RC4 is the starting point for both. It stays in force for revision 2 and for V below 4;
    // otherwise ReadCryptFilters overwrites both.
    stringMethod_ = streamMethod_ = CryptMethod::kRc4;

    if (revision_ == 2) {
        // Revision 2 as it always was: 40-bit keys, V and Length not looked at.
        ReadEntry(doc, dict, nm::O, ownerEntry_);
        ReadEntry(doc, dict, nm::U, userEntry_);
        fileKeyLength_ = kRevision2KeyLength;
        encryptMetadata_ = true;
    } else {
        const Status read = revision_ <= 4 ? ReadRc4Entries() : ReadAes256Entries();
        if (read != 0) {
            return read;
        }
        if (version_ >= 4) {
            if (Status filters = ReadCryptFilters(); filters != 0) {
                return filters;
            }
        } else if (revision_ >= 5) {
            return Refuse(kErrUnknownSecurity, SecurityRefusal::kDamaged,
                          "revision " + std::to_string(revision_) + " without crypt filters (V " +
                              std::to_string(version_) + ")");
        }
        // Has to follow ReadCryptFilters, since ReadKeyLength sets the key to 16 bytes when either
        // method is AESV2.
        if (revision_ <= 4) {
            if (Status length = ReadKeyLength(); length != 0) {
                return length;
            }
        } else {
            fileKeyLength_ = kAes256KeySize;
        }
        if (!encryptMetadata_ && revision_ < 4) {
            encryptMetadata_ = true;  // only crypt filter documents may leave metadata in the clear
        }
        // AES-256 needs the 32-byte key of revisions 5 and 6.
        if ((stringMethod_ == CryptMethod::kAesV3 || streamMethod_ == CryptMethod::kAesV3) &&
            revision_ < 5) {
            return Refuse(kErrUnknownSecurity, SecurityRefusal::kDamaged,
                          "AESV3 crypt filter in a revision " + std::to_string(revision_) + " document");
        }
    }
    const Status result = Authenticate();
    ready_ = result == 0;
    return result;
}

Status SecurityHandler::ReadRc4Entries() {
    const PdfObject dict = encryptDict_.Get();
    std::vector<uint8_t> owner = EntryBytes(doc_, dict, nm::O);
    std::vector<uint8_t> user = EntryBytes(doc_, dict, nm::U);
    if (owner.size() < 32 || user.size() < 32) {
        return Refuse(kErrUnknownSecurity, SecurityRefusal::kDamaged,
                      "the O or U entry of the encryption dictionary is not 32 bytes long");
    }
    std::memcpy(ownerEntry_, owner.data(), 32);
    std::memcpy(userEntry_, user.data(), 32);
    return 0;
}

// Checks the sizes before anything is cut, so later code can take fixed spans from these strings.
// Perms may be absent, in which case PermsMatch accepts the document, but a Perms under 16 bytes
// is refused.
Status SecurityHandler::ReadAes256Entries() {
    const PdfObject dict = encryptDict_.Get();
    ownerHash_ = EntryBytes(doc_, dict, nm::O);
    userHash_ = EntryBytes(doc_, dict, nm::U);
    ownerKey_ = EntryBytes(doc_, dict, LookupOrAddName(doc_, "OE"));
    userKey_ = EntryBytes(doc_, dict, LookupOrAddName(doc_, "UE"));
    perms_ = EntryBytes(doc_, dict, LookupOrAddName(doc_, "Perms"));
    // Some writers pad O and U beyond 48 bytes; only the first 48 count.
    if (ownerHash_.size() < kAes256HashEntry || userHash_.size() < kAes256HashEntry ||
        ownerKey_.size() < kAes256KeySize || userKey_.size() < kAes256KeySize ||
        (!perms_.empty() && perms_.size() < kPermsLength)) {
        return Refuse(kErrUnknownSecurity, SecurityRefusal::kDamaged,
                      "the O, U, OE, UE or Perms entry of the encryption dictionary has the wrong size");
    }
    // The exact size matters: CheckAes256 hashes the whole of userHash_ for the owner password, so
    // padding left on U would change the hash and reject a correct password.
    ownerHash_.resize(kAes256HashEntry);
    userHash_.resize(kAes256HashEntry);
    ownerKey_.resize(kAes256KeySize);
    userKey_.resize(kAes256KeySize);
    return 0;
}

// Finds the cipher behind a crypt filter name by following CF to the filter's dictionary and its
// CFM entry. False means that the name is not in CF or that the entry is malformed or unknown;
// method is then not written, so look at the result first.
bool SecurityHandler::CryptFilterMethod(NameId name, CryptMethod* method, int64_t* lengthBits) const {
    *lengthBits = 0;
    if (name == nm::Identity) {
        *method = CryptMethod::kNone;
        return true;
    }
    ResolvedObject filters(doc_, DictGet(doc_, encryptDict_.Get(), cfName_));
    if (!filters.Is(kDictionary) || !DictHas(doc_, filters.Get(), name)) {
        return false;
    }
    ResolvedObject filter(doc_, DictGet(doc_, filters.Get(), name));
    if (!filter.Is(kDictionary)) {
        return false;
    }
    const PdfObject length = DictGet(doc_, filter.Get(), nm::Length);
    // A Length of 16 is taken as bytes and gives 128 bits, while 128 is above 32 and is kept as
    // bits.
    if (IsDirect(length, kInteger)) {
        // Written in bytes by some, in bits by others.
        *lengthBits = PayloadOf(length) <= 32 ? int64_t{PayloadOf(length)} * 8 : PayloadOf(length);
    }
    const PdfObject cfm = DictGet(doc_, filter.Get(), cfmName_);
    // A filter without CFM leaves its data unencrypted; a CFM that is present but not a name is an
    // error.
    if (!DictHas(doc_, filter.Get(), cfmName_)) {
        *method = CryptMethod::kNone;
        return true;
    }
    if (!IsDirect(cfm, kName)) {
        return false;
    }
    const auto id = static_cast<NameId>(PayloadOf(cfm));
    if (id == noneName_) {
        *method = CryptMethod::kNone;
    } else if (id == v2Name_) {
        *method = CryptMethod::kRc4;
    } else if (id == aesv2Name_) {
        *method = CryptMethod::kAesV2;
    } else if (id == aesv3Name_) {
        *method = CryptMethod::kAesV3;
    } else {
        return false;
    }
    return true;
}

Status SecurityHandler::ReadCryptFilters() {
    const PdfObject dict = encryptDict_.Get();
    const NameId keys[2] = {LookupOrAddName(doc_, "StmF"), LookupOrAddName(doc_, "StrF")};
    CryptMethod* methods[2] = {&streamMethod_, &stringMethod_};
    for (int i = 0; i < 2; ++i) {
        const PdfObject name = DictGet(doc_, dict, keys[i]);
        // An absent entry means Identity, so that kind of data is read as stored.
        NameId filter = nm::Identity;
        if (IsDirect(name, kName)) {
            filter = static_cast<NameId>(PayloadOf(name));
        } else if (DictHas(doc_, dict, keys[i])) {
            return Refuse(kErrUnknownSecurity, SecurityRefusal::kDamaged,
                          "the StmF or StrF entry of the encryption dictionary is not a name");
        }
        int64_t lengthBits = 0;
        if (!CryptFilterMethod(filter, methods[i], &lengthBits)) {
            return Refuse(kErrUnknownSecurity, SecurityRefusal::kUnsupported,
                          "the crypt filter /" + std::string(doc_.Names().TextOf(filter)) +
                              " is missing from CF or uses an unknown method");
        }
    }
    return 0;
}

// Takes the length from the first source that gives one: 40 bits for V 1, then Length, then from V
// 4 on the stream filter's own length or 128, and at last 40. V 2 with Length 128 gives 16 bytes,
// and V 2 without Length gives 5.
Status SecurityHandler::ReadKeyLength() {
    const PdfObject dict = encryptDict_.Get();
    int64_t bits = version_ == 1 ? 40 : 0;
    const PdfObject length = DictGet(doc_, dict, nm::Length);
    if (bits == 0 && DictHas(doc_, dict, nm::Length)) {
        // A Length that is not an integer becomes -1 and fails the range check below, while a
        // Length of 0 falls through to the defaults.
        bits = IsDirect(length, kInteger) ? PayloadOf(length) : -1;
    }
    if (bits == 0 && version_ >= 4) {
        // The length of the stream filter's entry in CF, else 128 bits.
        CryptMethod method = CryptMethod::kNone;
        int64_t filterBits = 0;
        const PdfObject name = DictGet(doc_, dict, LookupOrAddName(doc_, "StmF"));
        if (IsDirect(name, kName) && CryptFilterMethod(static_cast<NameId>(PayloadOf(name)), &method, &filterBits)) {
            bits = filterBits;
        }
        if (bits == 0) bits = 128;
    }
    if (bits == 0) {
        bits = 40;
    }
    // The upper limit also protects the RC4 password checks, which build their pass keys in
    // 16-byte arrays and cut the file key from a 16-byte digest.
    if (bits < 40 || bits > 128 || bits % 8 != 0) {
        return Refuse(kErrUnknownSecurity, SecurityRefusal::kDamaged,
                      "key length " + std::to_string(bits) + " is not a multiple of 8 from 40 to 128 bits");
    }
    fileKeyLength_ = static_cast<uint32_t>(bits / 8);
    if ((streamMethod_ == CryptMethod::kAesV2 || stringMethod_ == CryptMethod::kAesV2) && fileKeyLength_ != 16) {
        // AES-128 keys are 128 bits whatever the dictionary says.
        fileKeyLength_ = 16;
    }
    return 0;
}

void SecurityHandler::ResetSecurity() { encryptDict_.Reset(); }

// Fills padded to exactly 32 bytes: a 3-byte password is followed by the first 29 pad bytes, an
// empty one gives the whole pad, and one of 32 bytes or more gets none. With length 0 the password
// pointer is not read and may be null.
void SecurityHandler::PadPassword(const uint8_t* password, uint32_t length,
                                  uint8_t padded[32]) const {
    const uint32_t taken = std::min<uint32_t>(length, 32);
    if (taken > 0) {
        std::memcpy(padded, password, taken);
    }
    std::memcpy(padded + taken, padString_, 32 - taken);
}

// Derives the file key of revisions 2 to 4 and stores it in fileKey_ whether or not the password
// is right. The order of the Update calls is set by the file format; changing it gives a different
// key.
void SecurityHandler::ComputeFileKey(const uint8_t* password, uint32_t length) {
    uint8_t padded[32];
    PadPassword(password, length, padded);
    const uint32_t p = static_cast<uint32_t>(permissions_);
    // Lowest byte first, whatever the machine's byte order: a P of -44 is hashed as D4 FF FF FF.
    const uint8_t permissionBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                        static_cast<uint8_t>(p >> 16),
                                        static_cast<uint8_t>(p >> 24)};
    Md5 md5;
    md5.Update(padded, sizeof padded);
    md5.Update(ownerEntry_, sizeof ownerEntry_);
    md5.Update(permissionBytes, sizeof permissionBytes);
    // The first ID string is hashed at its full length when that is held. id0_ has a fixed 16
    // bytes, so an ID of another length would give a different key.
    if (hasFullId0_) {
        md5.Update(fullId0_.data(), static_cast<uint32_t>(fullId0_.size()));
    } else {
        md5.Update(id0_, sizeof id0_);
    }
    if (revision_ >= 4 && !encryptMetadata_) {
        static constexpr uint8_t kMetadataInTheClear[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        md5.Update(kMetadataInTheClear, sizeof kMetadataInTheClear);
    }
    uint8_t digest[Md5::kDigestSize];
    md5.Finish(digest);
    if (revision_ >= 3) {
        // Each round hashes just the first fileKeyLength_ bytes of the last digest, so the key
        // length must be settled before this runs.
        for (uint32_t i = 0; i < kKeyHashRounds; ++i) {
            md5.Update(digest, fileKeyLength_);
            md5.Finish(digest);
        }
    }
    std::memcpy(fileKey_, digest, fileKeyLength_);
}

// Besides testing the password this replaces fileKey_, even on failure, so the last call decides
// which key remains.
bool SecurityHandler::CheckUserPassword(const uint8_t* password, uint32_t length) {
    ComputeFileKey(password, length);
    if (revision_ == 2) {
        cipher_.SetKey(fileKey_, fileKeyLength_);
        uint8_t decrypted[32];
        cipher_.Process(userEntry_, sizeof userEntry_, decrypted);
        // In revision 2, U is the pad encrypted with the file key, so the right password brings
        // the pad back.
        return std::memcmp(decrypted, padString_, sizeof decrypted) == 0;
    }
    // The MD5 of the pad and the ID, encrypted 20 times with the key varied
    // by the pass number, gives the first 16 bytes of U.
    Md5 md5;
    md5.Update(padString_, sizeof padString_);
    if (hasFullId0_) {
        md5.Update(fullId0_.data(), static_cast<uint32_t>(fullId0_.size()));
    } else {
        md5.Update(id0_, sizeof id0_);
    }
    uint8_t value[Md5::kDigestSize];
    md5.Finish(value);
    uint8_t key[16];
    for (uint32_t pass = 0; pass < kRc4Passes; ++pass) {
        // Pass 0 uses the file key unchanged, and pass 19 has every byte XORed with 19. The value
        // is encrypted in place, so each pass works on the result of the one before.
        for (uint32_t i = 0; i < fileKeyLength_; ++i) key[i] = static_cast<uint8_t>(fileKey_[i] ^ pass);
        cipher_.SetKey(key, fileKeyLength_);
        cipher_.Process(value, sizeof value, value);
    }
    // Only 16 bytes are compared, because the rest of U is arbitrary filler in these revisions.
    return std::memcmp(value, userEntry_, sizeof value) == 0;
}

// Opens O with a key made from the owner password, which yields the padded user password, and
// hands that to CheckUserPassword. Success therefore leaves the same file key as the user password
// would, and failure leaves the key of a wrong candidate in fileKey_.
bool SecurityHandler::CheckOwnerPassword(const uint8_t* password, uint32_t length) {
    uint8_t padded[32];
    PadPassword(password, length, padded);
    Md5 md5;
    md5.Update(padded, sizeof padded);
    uint8_t digest[Md5::kDigestSize];
    md5.Finish(digest);
    uint8_t candidate[32];
    if (revision_ == 2) {
        cipher_.SetKey(digest, kRevision2KeyLength);
        cipher_.Process(ownerEntry_, sizeof ownerEntry_, candidate);
        return CheckUserPassword(candidate, sizeof candidate);
    }
    // The whole 16-byte digest is hashed again here, unlike in ComputeFileKey; the cut to
    // fileKeyLength_ comes when the pass keys are built.
    for (uint32_t i = 0; i < kKeyHashRounds; ++i) {
        md5.Update(digest, sizeof digest);
        md5.Finish(digest);
    }
    std::memcpy(candidate, ownerEntry_, sizeof candidate);
    uint8_t key[16];
    // Runs with pass from 19 down to 0: the test compares the old value and then lowers it, so the
    // body also sees 0. Each pass strips one of the 20 RC4 layers from O.
    for (uint32_t pass = kRc4Passes; pass-- > 0;) {
        for (uint32_t i = 0; i < fileKeyLength_; ++i) key[i] = static_cast<uint8_t>(digest[i] ^ pass);
        cipher_.SetKey(key, fileKeyLength_);
        cipher_.Process(candidate, sizeof candidate, candidate);
    }
    return CheckUserPassword(candidate, sizeof candidate);
}

// Tests a password of revision 5 or 6 and, when it fits, unwraps the file key. The owner check
// passes O, OE and the whole of U as userData; the user check passes U, UE and no userData. Unlike
// CheckUserPassword, this changes fileKey_ on success only.
bool SecurityHandler::CheckAes256(std::span<const uint8_t> password, std::span<const uint8_t> entry,
                                  std::span<const uint8_t> encryptedKey, std::span<const uint8_t> userData) {
    // entry: the hash, its validation salt and its key salt.
    const auto hash = Aes256PasswordHash(revision_, password, entry.subspan(kSaltOffset, kSaltLength), userData);
    if (std::memcmp(hash.data(), entry.data(), hash.size()) != 0) {
        return false;
    }
    // The same hash with the key salt gives the key that unwraps OE or UE, distinct from the hash
    // stored in the entry.
    const auto intermediate =
        Aes256PasswordHash(revision_, password, entry.subspan(kKeySaltOffset, kSaltLength), userData);
    const uint8_t zeroIv[kAesBlockSize] = {};
    std::vector<uint8_t> key = AesCbcDecryptBlocks(intermediate, zeroIv, encryptedKey);
    if (key.size() != kAes256KeySize) {
        return false;
    }
    std::memcpy(fileKey_, key.data(), kAes256KeySize);
    Wipe(key);
    return true;
}

// Decrypts Perms with the key in fileKey_, so it has meaning once CheckAes256 has succeeded. Bytes
// 9 to 11 must read adb, which shows that the key fits, and bytes 0 to 3 must repeat P, lowest
// byte first.
bool SecurityHandler::PermsMatch() const {
    if (perms_.empty()) {
        return true;
    }
    // One block, encrypted with the file key alone (a chain with a zero IV).
    const uint8_t zeroIv[kAesBlockSize] = {};
    const std::vector<uint8_t> plain = AesCbcDecryptBlocks(
        std::span<const uint8_t>(fileKey_, kAes256KeySize), zeroIv, std::span<const uint8_t>(perms_).first(kPermsLength));
    if (plain.size() != kPermsLength || plain[9] != 'a' || plain[10] != 'd' || plain[11] != 'b') {
        return false;
    }
    const uint32_t p = static_cast<uint32_t>(permissions_);
    return plain[0] == static_cast<uint8_t>(p) && plain[1] == static_cast<uint8_t>(p >> 8) &&
           plain[2] == static_cast<uint8_t>(p >> 16) && plain[3] == static_cast<uint8_t>(p >> 24);
}

Status SecurityHandler::Authenticate() {
    bool userOk = false;
    bool ownerOk = false;
    if (revision_ <= 4) {
        // Passwords count by their first 32 bytes.
        const auto length = static_cast<uint32_t>(std::min<size_t>(password_.size(), 32));
        userOk = CheckUserPassword(password_.data(), length);
        // Printing needs the owner password when the permissions forbid it.
        if (!userOk || (permissions_ & kPrintingAllowed) == 0) {
            // Also reached after a user match: a P of -44 has the printing bit set and skips this,
            // while a P of -48 has it clear and needs the owner's answer.
            ownerOk = CheckOwnerPassword(password_.data(), length);
        }
        if (!ownerOk && userOk) {
            // The owner check leaves the key of its candidate: compute the
            // user password's key again.
            CheckUserPassword(password_.data(), length);
        }
    } else {
        // The owner password's key is the same file key, so either check
        // alone opens the document.
        std::vector<uint8_t> password = PrepareAes256Password(revision_, PasswordBytes());
        // Tried first so that a password which is both the owner's and the user's counts as the
        // owner's and is not refused below when P forbids printing.
        ownerOk = CheckAes256(password, ownerHash_, ownerKey_, userHash_);
        if (!ownerOk) {
            userOk = CheckAes256(password, userHash_, userKey_, {});
        }
        Wipe(password);
    }
    if (!userOk && !ownerOk) {
        return Refuse(kErrPassword, SecurityRefusal::kWrongPassword,
                      password_.empty() ? "wrong password (none was given)" : "wrong password");
    }
    // A right user password is not enough here: when P forbids printing, the whole document is
    // refused unless the owner password was given.
    if (!ownerOk && (permissions_ & kPrintingAllowed) == 0) {
        return Refuse(kErrPassword, SecurityRefusal::kPrintingNeedsOwner,
                      "printing not permitted without the owner password");
    }
    if (revision_ >= 5 && !PermsMatch()) {
        return Refuse(kErrPassword, SecurityRefusal::kPermsMismatch,
                      "the encrypted permissions (Perms) do not match P");
    }
    return 0;
}

// Chooses the cipher for one stream: a leading Crypt filter overrides the rest, then comes
// metadata left in the clear, then the document's stream method.
CryptMethod SecurityHandler::StreamMethod(PdfObject stream) const {
    const PdfObject dictionary = StreamDict(doc_, stream);
    // A Crypt filter first in the stream's filters names the filter to use.
    const PdfObject filter = DictGet(doc_, dictionary, nm::Filter);
    // Filter may be one name or an array, and DecodeParms runs parallel to it, so entry 0 of both
    // belongs together.
    const PdfObject first = IsDirect(filter, kArray) ? ArrayAt(doc_, filter, 0) : filter;
    if (version_ >= 4 && IsDirect(first, kName) && static_cast<NameId>(PayloadOf(first)) == cryptName_) {
        const PdfObject parms = DictGet(doc_, dictionary, nm::DecodeParms);
        ResolvedObject params(doc_, IsDirect(parms, kArray) ? ArrayAt(doc_, parms, 0) : parms);
        NameId name = nm::Identity;
        if (params.Is(kDictionary)) {
            const PdfObject named = DictGet(doc_, params.Get(), nm::Name);
            if (IsDirect(named, kName)) name = static_cast<NameId>(PayloadOf(named));
        }
        CryptMethod method = CryptMethod::kNone;
        int64_t bits = 0;
        // A name missing from CF: the data is read as stored.
        return CryptFilterMethod(name, &method, &bits) ? method : CryptMethod::kNone;
    }
    if (!encryptMetadata_) {
        const PdfObject type = DictGet(doc_, dictionary, nm::Type);
        if (IsDirect(type, kName) && static_cast<NameId>(PayloadOf(type)) == metadataName_) {
            return CryptMethod::kNone;
        }
    }
    return streamMethod_;
}

// Hashes the file key with the low 3 bytes of the object number and the low 2 of the generation,
// and returns how many digest bytes form the key. For RC4 a 5-byte file key gives 10, and one of
// 11 bytes or more gives 16.
uint32_t SecurityHandler::ObjectKey(ObjectRef ref, CryptMethod method, uint8_t key[Md5::kDigestSize]) const {
    const uint8_t objectBytes[5] = {
        static_cast<uint8_t>(ref.number), static_cast<uint8_t>(ref.number >> 8),
        static_cast<uint8_t>(ref.number >> 16), static_cast<uint8_t>(ref.generation),
        static_cast<uint8_t>(ref.generation >> 8)};
    static constexpr uint8_t kAesSalt[4] = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"
    Md5 md5;
    md5.Update(fileKey_, fileKeyLength_);
    md5.Update(objectBytes, sizeof objectBytes);
    if (method == CryptMethod::kAesV2) {
        md5.Update(kAesSalt, sizeof kAesSalt);
    }
    md5.Finish(key);
    return method == CryptMethod::kAesV2 ? 16 : std::min<uint32_t>(fileKeyLength_ + 5, 16);
}

// AESV3 ignores ref, as its objects share the file key. For the other ciphers ref must name the
// object that holds the data, since another number gives another key.
ObjectDecryptor SecurityHandler::Decryptor(ObjectRef ref, CryptMethod method) const {
    if (method == CryptMethod::kNone) {
        return {};
    }
    if (method == CryptMethod::kAesV3) {
        return ObjectDecryptor(method, std::span<const uint8_t>(fileKey_, kAes256KeySize));
    }
    uint8_t key[Md5::kDigestSize];
    const uint32_t length = ObjectKey(ref, method, key);
    return ObjectDecryptor(method, std::span<const uint8_t>(key, length));
}

// Objects from an object stream were decrypted along with that whole stream, so decrypting their
// strings again would garble them. Data that fails to decrypt gives an empty result.
std::vector<uint8_t> SecurityHandler::DecryptString(ObjectRef ref, std::span<const uint8_t> bytes) const {
    if (doc_.xref.Lookup(ref).kind == XrefEntry::kCompressed || stringMethod_ == CryptMethod::kNone) {
        return {bytes.begin(), bytes.end()};
    }
    std::vector<uint8_t> out;
    if (!Decryptor(ref, stringMethod_).DecryptWhole(bytes, out)) {
        out.clear();
    }
    return out;
}

// Encryption covers the raw bytes, so escapes or digits are decoded first and written again
// afterwards. Ownership of the new string passes to the caller through Take.
PdfObject SecurityHandler::DecryptedString(ObjectRef ref, PdfObject string) {
    const std::vector<uint8_t> plain = DecryptString(ref, DecodeStringBytes(doc_, string));
    // The source form again: hexadecimal digits, or literal text with the
    // three bytes that need it escaped. A string holds at most 65535 bytes of
    // text; a long hexadecimal one becomes literal text, which is shorter.
    constexpr size_t kMaxText = 0xFFFF;
    // 32767 bytes need 65534 digits and stay hexadecimal; 32768 would need 65536 and become
    // literal text.
    bool hex = StringKind(doc_, string) == kHexString && plain.size() * 2 <= kMaxText;
    std::vector<uint8_t> text;
    text.reserve(hex ? plain.size() * 2 : plain.size() + 16);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (uint8_t byte : plain) {
        if (hex) {
            text.push_back(static_cast<uint8_t>(kDigits[byte >> 4]));
            text.push_back(static_cast<uint8_t>(kDigits[byte & 15]));
        } else {
            if (byte == '\\' || byte == '(' || byte == ')') text.push_back('\\');
            text.push_back(byte);
        }
    }
    if (text.size() > kMaxText) {
        text.clear();  // more escapes than a string holds: read as empty
    }
    OwnedObject made = MakeString(doc_, text.data(), static_cast<uint32_t>(text.size()),
                                  hex ? kHexString : kLiteralString);
    return made.Take();
}

// Decrypts the strings inside one object in place. It must run once per object, because a second
// run would treat plain text as encrypted. References are not followed, as their targets are
// decrypted under their own numbers.
void SecurityHandler::DecryptObjectStrings(ObjectRef ref, PdfObject object) {
    if (!ready_ || stringMethod_ == CryptMethod::kNone || (encryptRef_.number != 0 && ref == encryptRef_)) {
        return;
    }
    PdfObject top = IsDirect(object, kStream) ? StreamDict(doc_, object) : object;
    if (IsDirect(object, kStream)) {
        // Cross-reference streams are not encrypted, so the strings in their dictionaries, such as
        // those of ID, stay as they are.
        const PdfObject type = DictGet(doc_, top, nm::Type);
        if (IsDirect(type, kName) && doc_.Names().TextOf(static_cast<NameId>(PayloadOf(type))) == "XRef") {
            return;
        }
    }
    // Containers to visit with their depth; bounded by the nesting limit.
    std::vector<std::pair<PdfObject, uint32_t>> pending{{top, 0}};
    for (uint32_t guard = 0; !pending.empty() && guard < 0x1000000; ++guard) {
        const auto [container, depth] = pending.back();
        pending.pop_back();
        const bool isDictionary = IsDirect(container, kDictionary);
        const uint32_t count = isDictionary ? DictCount(doc_, container) : ArrayCount(doc_, container);
        for (uint32_t i = 0; i < count; ++i) {
            const DictEntry entry = isDictionary ? DictEntryAt(doc_, container, i) : DictEntry{};
            const PdfObject value = isDictionary ? entry.value : ArrayAt(doc_, container, i);
            if (IsDirect(value, kString)) {
                const PdfObject plain = DecryptedString(ref, value);
                // Without a new string the old one stays in place.
                if (TypeOf(plain) != kString) continue;
                if (isDictionary) {
                    DictSetAt(doc_, container, i, entry.key, plain);
                } else {
                    ArraySet(doc_, container, i, plain);
                }
                // Released once the container holds the new string, so the container does not
                // refer to a freed one.
                Release(doc_, value);
            } else if ((IsDirect(value, kDictionary) || IsDirect(value, kArray)) && depth < doc_.limits.nesting) {
                // A container at the nesting limit still has its own strings decrypted, but the
                // containers inside it are not visited.
                pending.emplace_back(value, depth + 1);
            }
        }
    }
}

// Must precede each separate string or stream passed to the two methods below, as the key stream
// starts afresh here. For an object from an object stream they copy the bytes unchanged.
void SecurityHandler::SetObjectKey(ObjectRef ref) {
    passThrough_ = doc_.xref.Lookup(ref).kind == XrefEntry::kCompressed;
    uint8_t key[Md5::kDigestSize];
    const uint32_t length = ObjectKey(ref, CryptMethod::kRc4, key);
    cipher_.SetKey(key, length);
}

// Goes on in the key stream where the last call stopped, so one stream can be decrypted in
// consecutive pieces, given in order and without gaps.
void SecurityHandler::DecryptBytes(const uint8_t* source, uint32_t count, uint8_t* destination) {
    if (passThrough_) {
        std::memmove(destination, source, count);
        return;
    }
    cipher_.Process(source, count, destination);
}

// Escapes are resolved before decryption because several characters of text can stand for one
// encrypted byte. The destination needs room for up to textLength bytes, and outLength receives
// the number written.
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
